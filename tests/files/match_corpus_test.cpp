// qzrare-cli match-corpus over a small folder tree of packages.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "tests/files/read_fixtures.h"
#include "tests/support/cli_run.h"

using namespace qz::test;
namespace fs = std::filesystem;

namespace {

class MatchCorpus : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::path(::testing::TempDir()) / ("qz_match_corpus_" + std::to_string(::getpid()));
        fs::create_directories(dir / "alpha");
        fs::create_directories(dir / "beta" / "deeper");
        // A1 = 2.5; B1 matches, A2 differs, C2 calls an unknown function,
        // D2 is volatile, E2 has no stored result, F2 matches an error.
        write("alpha/one.xlsx",
              oneSheet("<row r=\"1\"><c r=\"A1\"><v>2.5</v></c><c r=\"B1\"><f>A1*2</f><v>5</v></c></row>"
                       "<row r=\"2\"><c r=\"A2\"><f>SUM(A1:B1)</f><v>99</v></c>"
                       "<c r=\"C2\"><f>NOSUCHFN(1)</f><v>3</v></c>"
                       "<c r=\"D2\"><f>TODAY()+1</f><v>45000</v></c>"
                       "<c r=\"E2\"><f>A1+1</f></c>"
                       "<c r=\"F2\" t=\"e\"><f>1/0</f><v>#DIV/0!</v></c></row>"));
        write("beta/deeper/two.xlsx",
              oneSheet("<row r=\"1\"><c r=\"A1\"><f>1+1</f><v>2</v></c><c r=\"B1\"><f>SUM(1,2)</f><v>4</v></c></row>"));
        write("beta/broken.xlsx", "not a zip");
        write("beta/notes.txt", "ignored");
    }
    void TearDown() override { fs::remove_all(dir); }
    void write(const std::string& rel, const std::string& bytes) {
        std::ofstream(dir / rel, std::ios::binary) << bytes;
    }
    fs::path dir;
};

}  // namespace

TEST_F(MatchCorpus, CountsPerFolderAndNamesCausesWithAnExample) {
    CliRun r = runCli("match-corpus '" + dir.string() + "' --jobs 2");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(r.crashed);
    // alpha: B1, A2, C2, F2 compared (D2 volatile, E2 without a result); beta: two, one matching.
    EXPECT_NE(r.out.find("alpha                     1      1          4         2   50.00%         1\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("beta                      2      1          2         1   50.00%         0\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("total                     3      2          6         3   50.00%         1\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("unreadable 1, timed out 0, crashed 0\n"), std::string::npos) << r.out;
    // Both SUM differences count under one cause, the first file's cell as the example.
    EXPECT_NE(r.out.find("      2  SUM: value differs  alpha/one.xlsx!Sheet1!A2\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("      1  #NAME? NOSUCHFN  alpha/one.xlsx!Sheet1!C2\n"), std::string::npos) << r.out;
}

TEST_F(MatchCorpus, RefusesBadArguments) {
    for (const std::string& args : {std::string("match-corpus"), "match-corpus '" + dir.string() + "' --jobs 0",
                                   "match-corpus '" + dir.string() + "' --timeout x",
                                   "match-corpus '" + dir.string() + "' --bogus"}) {
        CliRun r = runCli(args);
        EXPECT_EQ(r.status, 2) << args;
    }
    CliRun missing = runCli("match-corpus '" + (dir / "absent").string() + "'");
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("is not a folder"), std::string::npos);
}
