// Pivot summaries: keys, figures per summary kind, order, headers, insertion.
#include <gtest/gtest.h>

#include "engine/edits/pivot.h"
#include "tests/engine/edit_fixture.h"

using namespace qz;
using qz::testing::Book;

namespace {

using Rows = std::vector<std::vector<std::string>>;

// Name | Fee over A1:B?, one row per pair.
Book table(const std::vector<std::pair<std::string, std::string>>& rows, const std::string& group = "Name",
           const std::string& value = "Fee") {
    Book b;
    b.put("A1", group);
    b.put("B1", value);
    int r = 2;
    for (const auto& [k, v] : rows) {
        b.put("A" + std::to_string(r), k);
        b.put("B" + std::to_string(r), v);
        ++r;
    }
    return b;
}

}  // namespace

TEST(Pivot, EachSummaryOverAmountsTextAndGaps) {
    // 100, the text $1,200 and the text n/a for one key; the other key has no numbers.
    Book b = table({{"Ann", "100"}, {"Bo", "n/a"}, {"Ann", "$1,200"}, {"Ann", "n/a"}});
    const CellRange t{1, 1, 5, 2};
    const struct {
        PivotKind kind;
        const char* header;
        const char* ann;
        const char* bo;
    } cases[] = {
        {PivotKind::Sum, "Sum of Fee", "1300", "0"},       {PivotKind::Count, "Count of Fee", "3", "1"},
        {PivotKind::Average, "Average of Fee", "650", "0"}, {PivotKind::Min, "Min of Fee", "100", "0"},
        {PivotKind::Max, "Max of Fee", "1200", "0"},
    };
    for (const auto& k : cases)
        EXPECT_EQ(pivotSummary(b.sheet(), t, {1, 2, k.kind}), (Rows{{"Name", k.header}, {"Ann", k.ann}, {"Bo", k.bo}}))
            << k.header;
}

TEST(Pivot, KeysAreTrimmedSkippedWhenEmptyAndOrderedByCollation) {
    Book b = table({{"beta", "1"}, {" Alpha ", "2"}, {"", "50"}, {"   ", "60"}, {"alpha", "4"}, {"Gamma", "TRUE"}});
    b.put("A8", "Gamma");
    ensureCell(b.s(), 8, 2).value = CellValue::boolean(true);  // a boolean counts 1
    const Rows got = pivotSummary(b.sheet(), {1, 1, 8, 2}, {1, 2, PivotKind::Sum});
    // Letter case decides nothing in the order but keeps the keys apart.
    ASSERT_EQ(got.size(), 5u);
    EXPECT_EQ(got[0], (std::vector<std::string>{"Name", "Sum of Fee"}));
    EXPECT_EQ(got[3], (std::vector<std::string>{"beta", "1"}));
    EXPECT_EQ(got[4], (std::vector<std::string>{"Gamma", "1"}));  // the text TRUE is no number; the boolean is
    Rows alphas{got[1], got[2]};
    std::sort(alphas.begin(), alphas.end());
    EXPECT_EQ(alphas, (Rows{{"Alpha", "2"}, {"alpha", "4"}}));
}

TEST(Pivot, HeadersFallBackAndATableWithoutDataGivesItsHeaderAlone) {
    Book b = table({{"x", "1"}}, "", "");
    EXPECT_EQ(pivotSummary(b.sheet(), {1, 1, 2, 2}, {1, 2, PivotKind::Count}), (Rows{{"Row", "Count of Value"}, {"x", "1"}}));
    EXPECT_EQ(pivotColumnNames(b.sheet(), {1, 1, 2, 2}), (std::vector<std::string>{"A1", "B1"}));
    Book only = table({});
    EXPECT_EQ(pivotSummary(only.sheet(), {1, 1, 1, 2}, {1, 2, PivotKind::Sum}), (Rows{{"Name", "Sum of Fee"}}));
}

TEST(Pivot, InsertedTwoRowsBelowTheTableAsTypedText) {
    Book b = table({{"2024", "5"}, {"2023", "7"}, {"2024", "1.5"}});
    b.put("C1", "Other");
    const CellRange t{1, 2, 4, 1};  // given corner to corner the other way round
    const Rows summary = pivotSummary(b.sheet(), t, {1, 2, PivotKind::Sum});
    insertPivotSummary(b.s(), t, summary);
    EXPECT_EQ(b.cell("A5"), nullptr);  // one empty row between
    EXPECT_EQ(b.at("A6"), "Name");
    EXPECT_EQ(b.at("B6"), "Sum of Fee");
    ASSERT_TRUE(b.cell("A7")->value.isNumber());  // keys that read as numbers become numbers
    EXPECT_EQ(b.at("A7"), "2023");
    EXPECT_EQ(b.at("B7"), "7");
    EXPECT_EQ(b.at("A8"), "2024");
    EXPECT_EQ(b.at("B8"), "6.5");
    EXPECT_TRUE(b.cell("B8")->value.isNumber());
}

TEST(Pivot, RowsPastTheSheetEdgeAreNotStored) {
    Book b = table({{"k", "1"}});
    b.put("A1048575", "Name");  // a table ending at the last row
    insertPivotSummary(b.s(), {1048575, 1, 1048576, 2}, {{"Name", "Sum of Fee"}, {"k", "1"}});
    for (const Cell& c : b.sheet().cells) EXPECT_LE(c.row, kMaxSheetRow);
}

TEST(Pivot, AWholeColumnTableReadsUpToItsLastCell) {
    Book b = table({{"a", "1"}, {"b", "2"}, {"a", "3"}});
    const CellRange columns{1, 1, kMaxSheetRow, 2};
    EXPECT_EQ(pivotSummary(b.sheet(), columns, {1, 2, PivotKind::Sum}), (Rows{{"Name", "Sum of Fee"}, {"a", "4"}, {"b", "2"}}));
}
