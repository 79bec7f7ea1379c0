// qzrare-cli template and csv, run as a user would.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "files/xlsx/reader.h"
#include "tests/support/cli_run.h"

namespace fs = std::filesystem;

namespace {

using qz::test::CliRun;
// Runs the CLI with one argument string and returns its exit status and standard output.
CliRun cli(const std::string& args) { return qz::test::runCli(args); }

// One folder per process id, created if absent, so tests running at once in separate processes do
// not share files.
fs::path tempDir() {
    fs::path dir = fs::temp_directory_path() / ("qz-edit-cli-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    return dir;
}

}  // namespace

TEST(EditCli, TemplateWritesAPackageAndCsvPrintsIt) {
    fs::path dir = tempDir();
    std::string out = (dir / "goals.xlsx").string();
    // Paths are single-quoted so each stays one argument.
    ASSERT_EQ(cli("template goals '" + out + "'").status, 0);
    std::ifstream in(out, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    qz::Workbook wb = qz::readXlsx(bytes.str(), "goals.xlsx");
    EXPECT_EQ(wb.sheet(0).name, "Goals");

    CliRun csv = cli("csv '" + out + "'");
    EXPECT_EQ(csv.status, 0);
    // The first 45 characters are the header row, its CRLF ending, and the first letter of the
    // next row.
    EXPECT_EQ(csv.out.substr(0, 45), "Month,Goal,Actual,Variance,% of goal,Notes\r\nJ");
    EXPECT_NE(csv.out.find("Year to date,270000,120500,-149500,0.44629"), std::string::npos);
    // Naming the sheet or giving its 1-based index prints the same as giving no sheet; an unknown
    // sheet name exits with 2.
    EXPECT_EQ(cli("csv '" + out + "' Goals").out, csv.out);
    EXPECT_EQ(cli("csv '" + out + "' 1").out, csv.out);
    EXPECT_EQ(cli("csv '" + out + "' Nope").status, 2);
    fs::remove_all(dir);
}

TEST(EditCli, SaveTurnsCsvIntoAPackage) {
    fs::path dir = tempDir();
    std::string in = (dir / "orders.csv").string(), out = (dir / "orders.xlsx").string();
    // Semicolon-separated input with a formula in B3.
    std::ofstream(in, std::ios::binary) << "item;qty\r\nwidget;2\r\ngear;=B2*3\r\n";
    ASSERT_EQ(cli("save '" + in + "' '" + out + "' 'orders!B2=5'").status, 0);
    // After B2 is set to 5, the formula in B3 gives 5*3 = 15, and the output uses commas.
    EXPECT_EQ(cli("csv '" + out + "'").out, "item,qty\r\nwidget,5\r\ngear,15\r\n");
    fs::remove_all(dir);
}

TEST(EditCli, RefusesUnknownTemplatesAndUnreadableFiles) {
    fs::path dir = tempDir();
    // Status 2 is expected for an unknown template or a missing argument, 1 for a path that cannot
    // be written or read.
    EXPECT_EQ(cli("template bogus '" + (dir / "x.xlsx").string() + "'").status, 2);
    // A refused template leaves no file behind.
    EXPECT_FALSE(fs::exists(dir / "x.xlsx"));
    EXPECT_EQ(cli("template placement").status, 2);
    EXPECT_EQ(cli("template placement '" + (dir / "missing" / "x.xlsx").string() + "'").status, 1);
    EXPECT_EQ(cli("csv '" + (dir / "none.xlsx").string() + "'").status, 1);
    fs::remove_all(dir);
}
