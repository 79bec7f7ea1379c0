// Titles, the selection summary, the badge and zoom texts.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tests/window/qt_app.h"
#include "window/controller/labels.h"

namespace qz {
namespace {

TEST(Labels, DocumentAndWindowTitles) {
    EXPECT_EQ(windowTitleFor(std::nullopt), "Untitled - QZ Rare");
    // The name is trimmed; a blank name falls back to "Untitled".
    EXPECT_EQ(windowTitleFor(std::string("  Plan.xlsx ")), "Plan.xlsx - QZ Rare");
    EXPECT_EQ(windowTitleFor(std::string("   ")), "Untitled - QZ Rare");
    // Only the last path component is named in the question.
    EXPECT_EQ(unsavedQuestion(std::string("/books/Q3 plan.xlsx")), "Do you want to save changes to Q3 plan.xlsx?");
    EXPECT_EQ(unsavedQuestion(std::string("")), "Do you want to save changes to Untitled?");
}

TEST(Labels, SummaryNumbersRoundToTwoDecimals) {
    struct Case {
        double x;
        const char* text;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // Two decimals with ".00" dropped: 1.5 gives "1.50", 2.004 gives "2", 2.005 gives "2.01" and
    // -0.125 gives "-0.12". Infinity and NaN give empty text.
    for (const Case& c : {Case{42, "42"}, Case{1.5, "1.50"}, Case{2.004, "2"}, Case{2.005, "2.01"},
                          Case{-0.125, "-0.12"}, Case{123456789, "123456789"}, Case{inf, ""}, Case{std::nan(""), ""}})
        EXPECT_EQ(summaryNumber(c.x), c.text) << c.x;
}

TEST(Labels, SummaryText) {
    // With all zeros the text is empty. With 0 as the fourth argument only Count shows; with 2,
    // Sum and Average come first, separated by two spaces.
    EXPECT_EQ(selectionSummary(0, 0, 0, 0), "");
    EXPECT_EQ(selectionSummary(0, 0, 3, 0), "Count 3");
    EXPECT_EQ(selectionSummary(3, 1.5, 3, 2), "Sum 3  Average 1.50  Count 3");
}

TEST(Labels, BadgeAndZoom) {
    EXPECT_EQ(matchBadgeText(97.5), "97.5% formulas match");
    EXPECT_EQ(matchBadgeText(100), "100% formulas match");
    // The factor times 100, rounded to a whole number: 1.2000000000000002 still gives "120%".
    EXPECT_EQ(zoomLabel(1.1), "110%");
    EXPECT_EQ(zoomLabel(0.25), "25%");
    EXPECT_EQ(zoomLabel(1.2000000000000002), "120%");
}

}  // namespace
}  // namespace qz
