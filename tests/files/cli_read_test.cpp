// qzrare-cli info / recalc / cells on small packages.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "tests/files/read_fixtures.h"
#include "tests/support/cli_run.h"

using namespace qz::test;
namespace fs = std::filesystem;

namespace {

// Runs the command line with the given argument string and returns its exit status and standard
// output.
CliRun cli(const std::string& args) { return runCli(args); }

class CliRead : public ::testing::Test {
protected:
    // Builds a two-sheet package. B1's stored 5 matches A1*2, but A2's stored 99 differs from
    // SUM(A1:B1) = 2.5 + 5 = 7.5. C1 holds a literal tab, and C2 carries a style but no value.
    void SetUp() override {
        // The process id in the directory name keeps test processes running at the same time from
        // sharing files.
        dir = fs::temp_directory_path() / ("qz_cli_read_" + std::to_string(::getpid()));
        fs::create_directories(dir);
        // Style index 1 points at number format 164, "0.00", so cells marked s="1" show 2.5 as
        // 2.50 in the cells listing.
        std::string styles = std::string("<styleSheet xmlns=\"") + kMainNs +
                             "\"><numFmts><numFmt numFmtId=\"164\" formatCode=\"0.00\"/></numFmts><cellXfs>"
                             "<xf numFmtId=\"0\"/><xf numFmtId=\"164\"/></cellXfs></styleSheet>";
        std::string bytes = makePackage(
            {{"Data", sheetDataXml("<row r=\"1\"><c r=\"A1\" s=\"1\"><v>2.5</v></c><c r=\"B1\"><f>A1*2</f><v>5</v></c>"
                                   "<c r=\"C1\" t=\"inlineStr\"><is><t>a\tb</t></is></c><c r=\"D1\" t=\"b\"><v>1</v></c></row>"
                                   "<row r=\"2\"><c r=\"A2\"><f>SUM(A1:B1)</f><v>99</v></c><c r=\"B2\" t=\"e\"><v>#N/A</v></c>"
                                   "<c r=\"C2\" s=\"1\"/></row>")},
             {"Other", sheetDataXml("<row r=\"3\"><c r=\"E3\"><v>1</v></c></row>")}},
            {{"xl/styles.xml", styles}});
        file = (dir / "book.xlsx").string();
        std::ofstream(file, std::ios::binary) << bytes;
        // Bytes that are not a zip archive, for the failure case that expects exit status 1.
        std::ofstream(dir / "bad.xlsx", std::ios::binary) << "not a zip";
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
    std::string file;
};

}  // namespace

// info and recalc both print JSON; the match counts compare each formula's computed value with the
// value stored beside it.
TEST_F(CliRead, InfoAndRecalcReportAsJson) {
    CliRun info = cli("info " + file);
    ASSERT_EQ(info.status, 0);
    auto j = nlohmann::json::parse(info.out);
    EXPECT_EQ(j["formulas"], 2);
    ASSERT_EQ(j["sheets"].size(), 2u);
    EXPECT_EQ(j["sheets"][0]["name"], "Data");
    EXPECT_EQ(j["sheets"][0]["formulas"], 2);
    // The sheet reports 20 rows and 8 columns although its cells reach only row 2 and column D.
    EXPECT_EQ(j["sheets"][0]["rows"], 20);
    EXPECT_EQ(j["sheets"][0]["cols"], 8);
    EXPECT_EQ(j["match"]["total"], 2);
    EXPECT_EQ(j["match"]["mismatched"], 1);  // A2 was stored as 99

    CliRun recalc = cli("recalc " + file);
    ASSERT_EQ(recalc.status, 0);
    auto m = nlohmann::json::parse(recalc.out);
    EXPECT_EQ(m["total"], 2);
    EXPECT_TRUE(m["byFunction"].is_object());
    // Only A2 calls SUM, so that function's total is 1.
    EXPECT_EQ(m["byFunction"]["SUM"]["total"], 1);
}

TEST_F(CliRead, CellsListsEveryStoredCell) {
    CliRun cells = cli("cells " + file);
    ASSERT_EQ(cells.status, 0);
    // Each line has the address, type, value, formula and shown text. The tab in C1 is written as
    // a backslash and t, A1's text follows format 164, A2 shows its recomputed 7.5, and the empty
    // C2 is listed because it is stored.
    EXPECT_EQ(cells.out,
              "A1\tnumber\t2.5\t\t2.50\n"
              "B1\tnumber\t5\tA1*2\t5\n"
              "C1\ttext\ta\\tb\t\ta\\tb\n"
              "D1\tboolean\tTRUE\t\tTRUE\n"
              "A2\tnumber\t7.5\tSUM(A1:B1)\t7.5\n"
              "B2\terror\t#N/A\t\t#N/A\n"
              "C2\tempty\t\t\t\n");
    // A trailing sheet name lists that sheet instead of the first.
    CliRun other = cli("cells " + file + " Other");
    ASSERT_EQ(other.status, 0);
    EXPECT_EQ(other.out, "E3\tnumber\t1\t\t1\n");
}

// Exit status 2 marks a wrong number of arguments. Status 1 marks a missing or unreadable file or
// an unknown sheet name.
TEST_F(CliRead, BadArgumentsFailWithoutCrashing) {
    struct Case {
        std::string args;
        int code;
    } cases[] = {
        {"info", 2},
        {"info a b", 2},
        {"cells", 2},
        {"recalc " + (dir / "missing.xlsx").string(), 1},
        {"info " + (dir / "bad.xlsx").string(), 1},
        {"cells " + file + " Nope", 1},
    };
    for (const auto& c : cases) EXPECT_EQ(cli(c.args).status, c.code) << c.args;
}
