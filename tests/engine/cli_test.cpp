// The command-line tool's calc and format contract, run as a process.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/cli_run.h"

namespace {

using qz::test::CliRun;
using qz::test::runCli;

TEST(CliCalc, PrintsFormulaCellsInRecalculationOrderAndTheReport) {
    // Each input line is an address, a tab and the cell's content; an address with no sheet prefix
    // belongs to Sheet1.
    CliRun r = runCli("calc",
                   "A1\t2\n"
                   "Data!B1\t=Sheet1!A2&\"x\"\n"
                   "A2\t=A1*21\n"
                   "A3\t=1/0\n"
                   "A4\t\n"
                   "A5\t=A4\n"
                   "A6\t=A1>1\n");
    EXPECT_EQ(r.status, 0);
    // Only formula cells are printed, with their type and value, and Sheet1's cells come before
    // Data!B1. A5 refers to the empty A4 and reads 0. The report counts the five formula cells as
    // skipped, with a total of 0.
    EXPECT_EQ(r.out,
              "A2\tnumber\t42\n"
              "A3\terror\t#DIV/0!\n"
              "A5\tnumber\t0\n"
              "A6\tboolean\tTRUE\n"
              "Data!B1\ttext\t42x\n"
              "match total=0 matched=0 mismatched=0 errors=0 skipped=5 percent=100\n");
}

TEST(CliCalc, FirstMentionedSheetComesFirst) {
    CliRun r = runCli("calc", "Plan!A1\t=1+1\nA1\t=Plan!A1*2\n");
    // Plan is mentioned first, so it prints before Sheet1.
    EXPECT_EQ(r.out, "Plan!A1\tnumber\t2\nA1\tnumber\t4\nmatch total=0 matched=0 mismatched=0 errors=0 skipped=2 percent=100\n");
}

TEST(CliCalc, EmptyInputReportsFullMatch) {
    EXPECT_EQ(runCli("calc").out, "match total=0 matched=0 mismatched=0 errors=0 skipped=0 percent=100\n");
}

TEST(CliCalc, BadInputFailsWithoutCrashing) {
    // Input with no tab, a column beyond the sheet, row 0 or an empty address must exit non-zero
    // without crashing.
    for (const char* input : {"no tab here\n", "ZZZZ1\t1\n", "A0\t1\n", "'Q'!\t1\n"}) {
        CliRun r = runCli("calc", input);
        EXPECT_NE(r.status, 0) << input;
        EXPECT_FALSE(r.crashed) << input;
    }
    // Hostile formulas are values, not crashes.
    std::string deep(5000, '(');
    CliRun r = runCli("calc", "A1\t=" + deep + "1\nA2\t=SUM(\nA3\t=\"\n");
    // 5000 nested parentheses yield a #VALUE! cell while the run still succeeds.
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("A1\terror\t#VALUE!"), std::string::npos);
}

TEST(CliFormat, FormatsNumbersAndText) {
    struct Case { const char* args; const char* want; };
    // format takes a value and a number-format pattern; text that is not a number passes through
    // unchanged.
    for (auto c : {Case{"format 1234.5 '#,##0.00'", "1,234.50\n"}, Case{"format 0.25 0%", "25%\n"},
                   Case{"format abc 0.00", "abc\n"}, Case{"format 45292 yyyy-mm-dd", "2024-01-01\n"}}) {
        EXPECT_EQ(runCli(c.args).out, c.want) << c.args;
    }
    // A missing pattern or an unknown command exits non-zero.
    EXPECT_NE(runCli("format 1").status, 0);
    EXPECT_NE(runCli("nonsense").status, 0);
}

}  // namespace
