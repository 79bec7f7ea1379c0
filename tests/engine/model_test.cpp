#include <gtest/gtest.h>

#include "engine/model/address.h"
#include "engine/model/selection.h"
#include "engine/model/workbook.h"

using namespace qz;

TEST(Addressing, ColumnLettersRoundTrip) {
    struct Case { long long n; const char* letters; };
    for (auto c : {Case{1, "A"}, Case{26, "Z"}, Case{27, "AA"}, Case{52, "AZ"}, Case{53, "BA"}, Case{702, "ZZ"},
                   Case{703, "AAA"}, Case{18278, "ZZZ"}}) {
        EXPECT_EQ(columnLetters(c.n), c.letters);
        EXPECT_EQ(columnNumber(c.letters), c.n);
    }
    EXPECT_EQ(columnLetters(0), "");
    EXPECT_EQ(columnNumber("xfd"), 16384);
    EXPECT_EQ(columnNumber(""), 0);
    try {
        columnNumber("A1");
        FAIL();
    } catch (const AddressError& e) {
        EXPECT_STREQ(e.what(), "Bad column A1");
    }
}
