// Find and replace.
#include <gtest/gtest.h>

#include "engine/edits/find.h"
#include "tests/engine/edit_fixture.h"

using namespace qz;
using qz::testing::Book;

TEST(FindNext, SearchesFormulasAndValuesInReadingOrderAndWraps) {
    Book b;
    b.put("C1", "=SUM(A1:A3)");
    b.put("A2", "Summary");
    b.put("B5", "12");
    // The error is set directly as the cell's value, with no input text.
    b.s().cells.ensure(4, 1).value = CellValue::errorCode("#N/A");
    // The search starts after the given cell and runs in reading order. The last argument turns on
    // case matching, so lowercase "sum" finds "SUM" only when it is false.
    auto f = findNext(b.sheet(), {1, 1}, "sum", false);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->col, 3);
    EXPECT_EQ(f->text, "=SUM(A1:A3)");
    f = findNext(b.sheet(), {1, 3}, "sum", false);
    EXPECT_EQ(f->row, 2);
    // After A2 there are no more matches (B5's 12 has no "sum", and the A4 error is skipped), so
    // the search wraps to C1.
    f = findNext(b.sheet(), {2, 1}, "sum", false);  // wraps round to C1
    EXPECT_EQ(f->row, 1);
    EXPECT_FALSE(findNext(b.sheet(), {1, 1}, "sum", true));
    EXPECT_FALSE(findNext(b.sheet(), {1, 1}, "N/A", false));  // errors are not searched
    EXPECT_FALSE(findNext(b.sheet(), {1, 1}, "", false));
    // From beyond all cells it wraps to the start. C1's formula contains "1" and comes first in
    // row 1.
    EXPECT_EQ(findNext(b.sheet(), {9, 9}, "1", false)->row, 1);
}

TEST(Replace, FormulasAndTextsChangeNumbersDoNot) {
    Book b;
    b.put("A1", "1");
    b.put("A2", "=A1+1");
    b.put("A3", "item 1, 1");
    b.put("A4", "=\"x\"");
    b.s().cells.findMut(4, 1)->value = CellValue::text("contains 1");  // a formula's result is not replaced
    // The count is of changed cells. A2's formula and A3's text change, while the number in A1 is
    // left alone. A4's formula has no "1", and its stored result is not searched.
    EXPECT_EQ(replaceAll(b.s(), "1", "2", false), 2);
    EXPECT_EQ(b.at("A1"), "1");
    EXPECT_EQ(b.at("A2"), "=A2+2");
    EXPECT_EQ(b.at("A3"), "item 2, 2");
    // The edited formula cell is marked dirty so it is recalculated.
    EXPECT_TRUE(b.sheet().isCellDirty(2, 1));
    EXPECT_EQ(replaceAll(b.s(), "", "x", false), 0);
}

TEST(Replace, CaseAndLiteralText) {
    struct Case {
        const char* subject;
        const char* text;
        const char* with;
        bool matchCase;
        const char* expected;  // nullptr: unchanged
    };
    // The search text is literal, so ".", "*" and "$1" carry no pattern meaning. Case-insensitive
    // matching also folds the accented letters. Matches do not overlap: "aaa" holds one "aa" and
    // becomes "ba". Nullopt means nothing was found.
    const Case cases[] = {
        {"Apple apple APPLE", "apple", "pear", false, "pear pear pear"},
        {"Apple apple APPLE", "apple", "pear", true, "Apple pear APPLE"},
        {"a.b*c", ".b*", "$1", false, "a$1c"},
        {"\xC3\x89T\xC3\x89 \xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9", "x", false, "x x"},
        {"aaa", "aa", "b", false, "ba"},
        {"abc", "x", "y", false, nullptr},
    };
    for (const auto& c : cases) {
        auto r = replaceOccurrences(c.subject, c.text, c.with, c.matchCase);
        if (c.expected) EXPECT_EQ(r.value_or("<none>"), c.expected) << c.subject;
        else EXPECT_FALSE(r) << c.subject;
    }
    Book b;
    b.put("A1", "Total");
    b.put("A2", "5");
    // True when the cell changed; a text cell's cached value follows its new text.
    EXPECT_TRUE(replaceInCell(b.s(), 1, 1, "TOTAL", "Sum", false));
    EXPECT_EQ(b.at("A1"), "Sum");
    EXPECT_EQ(b.cell("A1")->cached->asText(), "Sum");
    // A number cell and a missing cell (A3) both give false.
    EXPECT_FALSE(replaceInCell(b.s(), 2, 1, "5", "6", false));
    EXPECT_FALSE(replaceInCell(b.s(), 3, 1, "5", "6", false));
}
