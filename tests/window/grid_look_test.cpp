// How cells look: alignment, display colours in both themes, banded rows,
// the view colour scale, and the spill of unwrapped text.
#include <gtest/gtest.h>

#include "window/grid/cell_look.h"

using namespace qz;
using namespace qz::grid;

namespace {

struct Book {
    Workbook wb = newWorkbook();
    Sheet& sheet() { return wb.mutSheet(0); }
    // A cell holding `input` with a style built from the default by `change`.
    template <class Fn>
    void put(int row, int col, const std::string& input, Fn change) {
        CellStyle style = defaultCellStyle();
        change(style);
        setCellInput(sheet(), row, col, input, internStyle(wb, style));
    }
    void put(int row, int col, const std::string& input) { setCellInput(sheet(), row, col, input); }
};

LookContext darkContext() {
    LookContext c;
    c.dark = true;
    c.headerText = "#D0D0D0";
    c.gridBackground = "#1C1E22";
    c.bandColor = "#26282E";
    return c;
}

}  // namespace

TEST(GridLook, GeneralAlignmentFollowsTheValue) {
    Book b;
    b.put(1, 1, "12");
    b.put(1, 2, "text");
    b.put(1, 3, "=1/0");
    b.put(1, 4, "5", [](CellStyle& s) { s.hAlign = HorizontalAlign::Center; s.vAlign = VerticalAlign::Top; });
    b.wb.rebuildSheetIndex();
    const LookContext ctx;
    EXPECT_EQ(cellLook(b.wb, b.sheet(), 1, 1, ctx, false).hAlign, HAlign::Right);
    EXPECT_EQ(cellLook(b.wb, b.sheet(), 1, 2, ctx, false).hAlign, HAlign::Left);
    b.sheet().cells.findMut(1, 3)->value = CellValue::errorCode("#DIV/0!");
    EXPECT_EQ(cellLook(b.wb, b.sheet(), 1, 3, ctx, false).hAlign, HAlign::Right);
    const CellLook centred = cellLook(b.wb, b.sheet(), 1, 4, ctx, false);
    EXPECT_EQ(centred.hAlign, HAlign::Center);
    EXPECT_EQ(centred.vAlign, VAlign::Top);
}

TEST(GridLook, NumberFormatTextAndColourTag) {
    Book b;
    b.put(1, 1, "0.25", [](CellStyle& s) { s.numFmt = "0%"; s.numFmtId = 9; });
    b.put(1, 2, "-5", [](CellStyle& s) { s.numFmt = "0;[Red]0"; s.numFmtId = 164; });
    const LookContext ctx;
    EXPECT_EQ(cellLook(b.wb, b.sheet(), 1, 1, ctx, false).text, "25%");
    const CellLook negative = cellLook(b.wb, b.sheet(), 1, 2, ctx, false);
    EXPECT_EQ(negative.text, "-5");  // a section without parentheses keeps the sign
    EXPECT_EQ(negative.textColor, "#FF0000");
    b.put(1, 3, "43830", [](CellStyle& s) { s.numFmt = "m/d/yy"; s.numFmtId = 14; });
    EXPECT_EQ(cellLook(b.wb, b.sheet(), 1, 3, ctx, false).text, "12/31/19");
    b.wb.date1904 = true;  // the same serial in a workbook counting days from 1904
    EXPECT_EQ(cellLook(b.wb, b.sheet(), 1, 3, ctx, false).text, "1/1/24");
}

TEST(GridLook, DarkThemeColours) {
    Book b;
    b.put(1, 1, "white fill", [](CellStyle& s) { s.fill = "#ffffff"; });  // the theme's lt1, other letter case
    b.put(1, 2, "yellow", [](CellStyle& s) { s.fill = "#FFFF00"; });
    b.put(1, 3, "red text", [](CellStyle& s) { s.fontColor = "#FF0000"; });
    b.put(1, 4, "short black", [](CellStyle& s) { s.fontColor = "000"; });
    b.put(1, 5, "navy on white", [](CellStyle& s) {
        s.fill = "#FFFFFF";
        s.fontColor = "#1F3864";
    });
    b.put(1, 6, "navy on sky", [](CellStyle& s) {
        s.fill = "#DDEBF7";
        s.fontColor = "#1F3864";
    });
    const LookContext dark = darkContext();
    struct Case {
        int col;
        std::optional<std::string> text, background;
    } cases[] = {
        {1, "#D0D0D0", std::nullopt},
        {2, "#000000", "#FFFF00"},  // black on the author's yellow stays black
        {3, "#FF0000", std::nullopt},
        {4, "#D0D0D0", std::nullopt},
        {6, "#1F3864", "#DDEBF7"},
    };
    for (const auto& c : cases) {
        const CellLook look = cellLook(b.wb, b.sheet(), 1, c.col, dark, false);
        EXPECT_EQ(look.textColor, c.text) << c.col;
        EXPECT_EQ(look.background, c.background) << c.col;
    }
    // A white fill shows the window's dark background, and the navy on it is made readable.
    const CellLook navy = cellLook(b.wb, b.sheet(), 1, 5, dark, false);
    EXPECT_EQ(navy.background, std::nullopt);
    ASSERT_TRUE(navy.textColor);
    EXPECT_GE(contrastRatio(*navy.textColor, dark.gridBackground), 4.5);
    // The light theme draws colours as stored.
    EXPECT_EQ(cellLook(b.wb, b.sheet(), 1, 1, LookContext{}, false).textColor, "#000000");
}

TEST(GridLook, BandedRowsAndFrozenPanesPaintUnfilledCells) {
    Book b;
    b.put(2, 1, "x");
    b.put(2, 2, "y", [](CellStyle& s) { s.fill = "#00FF00"; });
    LookContext ctx = darkContext();
    ctx.bandedRows = true;
    EXPECT_EQ(cellLook(b.wb, b.sheet(), 2, 1, ctx, false).background, "#26282E");
    EXPECT_EQ(cellLook(b.wb, b.sheet(), 2, 2, ctx, false).background, "#00FF00");
    EXPECT_EQ(cellLook(b.wb, b.sheet(), 3, 1, ctx, false).background, std::nullopt);  // odd row
    EXPECT_EQ(cellLook(b.wb, b.sheet(), 3, 1, ctx, true).background, "#1C1E22");      // frozen
}

TEST(GridLook, ColourScaleOverEqualValuesUsesTheSecondColour) {
    Book b;
    for (int r = 1; r <= 3; ++r) b.put(r, 1, "5");
    b.put(4, 1, "text");
    for (int stops : {2, 3}) {
        const auto scale = prepareScale(b.sheet(), CellRange{1, 1, 4, 1}, stops);
        ASSERT_TRUE(scale);
        const std::string second = stops == 2 ? "#63BE7B" : "#FFEB84";
        LookContext ctx;
        ctx.scale = &*scale;
        for (int r = 1; r <= 3; ++r) EXPECT_EQ(cellLook(b.wb, b.sheet(), r, 1, ctx, false).background, second);
        EXPECT_EQ(cellLook(b.wb, b.sheet(), 4, 1, ctx, false).background, std::nullopt);
        EXPECT_EQ(cellLook(b.wb, b.sheet(), 5, 1, ctx, false).background, std::nullopt);  // outside the rectangle
    }
}

TEST(GridLook, ColourScaleEnds) {
    Book b;
    b.put(1, 1, "10");
    b.put(2, 1, "20");
    b.put(3, 1, "30");
    const auto scale = prepareScale(b.sheet(), CellRange{1, 1, 3, 1}, 3);
    EXPECT_EQ(scaleColorAt(*scale, b.sheet(), 1, 1), "#F8696B");
    EXPECT_EQ(scaleColorAt(*scale, b.sheet(), 2, 1), "#FFEB84");
    EXPECT_EQ(scaleColorAt(*scale, b.sheet(), 3, 1), "#63BE7B");
}

TEST(GridSpill, CoversEmptyNeighboursInTheTextsDirection) {
    Book b;
    b.sheet().viewMaxCol = 10;
    b.put(1, 5, "x");
    b.put(1, 8, "y");
    const Axis cols(std::vector<int>(10, 70));
    struct Case {
        int col;
        double width;
        HAlign align;
        Spill spill;
    } cases[] = {
        {6, 71, HAlign::Left, {}},             // fits within width + 1
        {6, 150, HAlign::Left, {0, 70}},       // one empty neighbour is enough
        {6, 400, HAlign::Left, {0, 70}},       // G1 is empty, H1 has data: stops there
        {4, 400, HAlign::Right, {210, 0}},     // leftwards across C1, B1, A1, then the sheet's edge
        {6, 400, HAlign::Right, {0, 0}},       // E1 has data right away
        {9, 400, HAlign::Center, {0, 70}},     // centred text goes right; the extent ends at J
    };
    for (const auto& c : cases) EXPECT_EQ(spillOf(b.sheet(), cols, 1, c.col, c.col, c.width, c.align), c.spill) << c.col;
}

TEST(GridSpill, MergedCellsStopTheText) {
    Book b;
    b.sheet().viewMaxCol = 10;
    mergeCells(b.sheet(), CellRange{1, 3, 2, 4});  // C1:D2, empty
    const Axis cols(std::vector<int>(10, 70));
    EXPECT_EQ(spillOf(b.sheet(), cols, 1, 1, 1, 400, HAlign::Left), (Spill{0, 70}));
    EXPECT_GT(estimatedTextWidth("abcdefghij", 11, 1), estimatedTextWidth("abcdefghij", 11, 0.25));
    EXPECT_DOUBLE_EQ(estimatedTextWidth("ab", 12, 1), 2 * 16 * 0.62 + 10);
}
