/*
 * Checks how stored colours, fills and alignment become what the grid shows. Colour text is parsed
 * into RGB channels, and relative luminance and contrast ratios follow from them; readableColors
 * and the dark-appearance text colour are checked against those measures. Colour scales mix
 * between stops by a value's place in a range, and numericRange finds that range among a
 * rectangle's finite numbers. Fill and text choices take the theme's dk1 and lt1 plus a FillPlace
 * for the cell's position, and whether the text sits over the window's own background.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/format/alignment.h"
#include "engine/format/display_colors.h"
#include "engine/model/workbook.h"

using namespace qz;

namespace qz {
// googletest calls these to print the values when an expectation fails.
void PrintTo(const ReadableColors& c, std::ostream* os) { *os << c.text << " on " << c.background; }
void PrintTo(const Rgb& c, std::ostream* os) { *os << "rgb(" << c.r << ", " << c.g << ", " << c.b << ")"; }
}  // namespace qz

TEST(ParseColor, AcceptedAndRejectedTexts) {
    struct Case {
        const char* text;
        std::optional<Rgb> expected;
    };
    // Three hex digits are each doubled (a1b becomes AA11BB), eight digits drop the leading alpha
    // pair, and surrounding whitespace is trimmed. rgb() and rgba() keep fractional channels such
    // as 12.5. Other digit counts, non-hex digits and colour names give nothing.
    for (const Case& c : std::vector<Case>{
             {"#FFF", Rgb{255, 255, 255}},
             {"#a1b", Rgb{0xAA, 0x11, 0xBB}},
             {"#0a0B0c", Rgb{10, 11, 12}},
             {"0A0B0C", Rgb{10, 11, 12}},
             {"FF112233", Rgb{0x11, 0x22, 0x33}},  // ARGB: alpha dropped
             {"  #102030\t", Rgb{16, 32, 48}},
             {"rgb(1, 2, 3)", Rgb{1, 2, 3}},
             {" rgba(10,20,30,0.5) ", Rgb{10, 20, 30}},
             {"rgb(12.5, 0, 255)", Rgb{12.5, 0, 255}},
             {"rgb(1, 2)", std::nullopt},
             {"#12345", std::nullopt},
             {"#1234567", std::nullopt},
             {"#GGGGGG", std::nullopt},
             {"red", std::nullopt},
             {"", std::nullopt},
             {"#", std::nullopt},
         }) {
        EXPECT_EQ(parseColor(c.text), c.expected) << '"' << c.text << '"';
    }
}

TEST(Contrast, LuminanceAndRatio) {
    EXPECT_DOUBLE_EQ(relativeLuminance("#FFFFFF"), 1.0);
    EXPECT_DOUBLE_EQ(relativeLuminance("#000000"), 0.0);
    // Mid-grey comes out near 0.2159 rather than half, and pure red at 0.2126, so luminance does
    // not scale with the plain channel values.
    EXPECT_NEAR(relativeLuminance("#808080"), 0.2158605, 1e-6);
    EXPECT_NEAR(relativeLuminance("#FF0000"), 0.2126, 1e-9);
    EXPECT_DOUBLE_EQ(relativeLuminance("not a colour"), 1.0);  // counts as white
    EXPECT_DOUBLE_EQ(contrastRatio("#000", "#fff"), 21.0);
    EXPECT_DOUBLE_EQ(contrastRatio("#fff", "#000"), 21.0);
    EXPECT_DOUBLE_EQ(contrastRatio("#123456", "#123456"), 1.0);
    EXPECT_DOUBLE_EQ(contrastRatio("junk", "#FFFFFF"), 1.0);
}

TEST(ReadableColors, EditorTextAndBackground) {
    struct Case {
        std::optional<std::string_view> text, background;
        ReadableColors expected;
    };
    // With neither colour given, the result is #111111 on white. Text that would vanish on its
    // background is replaced: white on white by #111111, black on black by white. A light
    // non-white background such as #FFFFE0 becomes white. Readable pairs such as yellow on #203040
    // stay.
    for (const Case& c : std::vector<Case>{
             {std::nullopt, std::nullopt, {"#111111", "#FFFFFF"}},
             {"#0000FF", "#FFFFFF", {"#0000FF", "#FFFFFF"}},
             {"#FFFFFF", "#FFFFFF", {"#111111", "#FFFFFF"}},
             {"#000000", "#000000", {"#FFFFFF", "#000000"}},
             {"#FF0000", "#FFFFE0", {"#111111", "#FFFFFF"}},  // light background → white; red on white is 4.0
             {"#FFFF00", "#203040", {"#FFFF00", "#203040"}},
             {std::nullopt, "#1E1E1E", {"#FFFFFF", "#1E1E1E"}},
             {"#777777", "#A0A0A0", {"#FFFFFF", "#A0A0A0"}},  // background luminance 0.35: white text
             {"#BBBBBB", "#C8C8C8", {"#111111", "#C8C8C8"}},  // background luminance 0.58: near-black text
         }) {
        EXPECT_EQ(readableColors(c.text, c.background), c.expected)
            << c.text.value_or("(none)") << " on " << c.background.value_or("(none)");
    }
}

TEST(ColorScale, MixAndScale) {
    // Output is upper-case hex, 0.5 between 0 and 255 rounds 127.5 up to 128 (0x80), and a mix
    // fraction outside 0 to 1 is clamped. At 0.25 from F8696B to 63BE7B, red goes 248 + 0.25 × (99
    // − 248) = 210.75, which rounds to 211, or D3.
    EXPECT_EQ(mixColors("#000000", "#FFFFFF", 0.5), "#808080");
    EXPECT_EQ(mixColors("#000000", "#ffffff", -1), "#000000");
    EXPECT_EQ(mixColors("#000000", "#ffffff", 2), "#FFFFFF");
    EXPECT_EQ(mixColors("#f8696b", "#63be7b", 0), "#F8696B");
    EXPECT_EQ(mixColors("#F8696B", "#63BE7B", 0.25), "#D37E6F");
    // Unreadable input gives nothing rather than a colour.
    EXPECT_EQ(mixColors("junk", "#FFFFFF", 0.5), std::nullopt);

    const auto& two = kTwoColorScale;
    const auto& three = kThreeColorScale;
    // The arguments are value, low bound, high bound and stops. The ends of the range give the
    // first and last stops, and with three stops the midpoint gives the middle one. Values between
    // stops mix their two neighbours by the fraction covered, so 12.5 is halfway from the first
    // stop to the middle one.
    EXPECT_EQ(scaleColor(10, 10, 20, two), "#F8696B");
    EXPECT_EQ(scaleColor(20, 10, 20, two), "#63BE7B");
    EXPECT_EQ(scaleColor(15, 10, 20, two), mixColors("#F8696B", "#63BE7B", 0.5));
    EXPECT_EQ(scaleColor(10, 10, 20, three), "#F8696B");
    EXPECT_EQ(scaleColor(15, 10, 20, three), "#FFEB84");
    EXPECT_EQ(scaleColor(20, 10, 20, three), "#63BE7B");
    EXPECT_EQ(scaleColor(12.5, 10, 20, three), mixColors("#F8696B", "#FFEB84", 0.5));
    EXPECT_EQ(scaleColor(17.5, 10, 20, three), mixColors("#FFEB84", "#63BE7B", 0.5));
    EXPECT_EQ(scaleColor(99, 10, 20, two), "#63BE7B");  // outside the range: clamped
    EXPECT_EQ(scaleColor(5, 5, 5, two), "#63BE7B");     // equal bounds: middle colour
    EXPECT_EQ(scaleColor(5, 5, 5, three), "#FFEB84");
    // A non-finite value, or a stop list of a single colour, gives nothing.
    EXPECT_EQ(scaleColor(std::nan(""), 0, 1, two), std::nullopt);
    EXPECT_EQ(scaleColor(std::numeric_limits<double>::infinity(), 0, 1, two), std::nullopt);
    EXPECT_EQ(scaleColor(0.5, 0, 1, {"#000000"}), std::nullopt);
}

TEST(ColorScale, NumericRangeOfRectangle) {
    Sheet sheet = newSheet();
    // The value is written straight into the sheet's cell store, creating the cell.
    auto put = [&](int r, int c, CellValue v) { sheet.cells.ensure(r, c).value = std::move(v); };
    put(1, 1, CellValue::number(5));
    put(2, 1, CellValue::number(-3));
    put(3, 1, CellValue::text("100"));
    put(4, 1, CellValue::number(std::numeric_limits<double>::infinity()));
    put(1, 2, CellValue::number(7.5));
    put(9, 9, CellValue::number(1000));  // outside
    put(5, 1, CellValue::boolean(true));
    // Only finite numbers count. The text "100", TRUE and infinity are skipped, leaving −3 to 7.5,
    // and the cell at row 9, column 9 lies outside.
    EXPECT_EQ(numericRange(sheet, CellRange{1, 1, 5, 2}), (NumericRange{-3, 7.5}));
    EXPECT_EQ(numericRange(sheet, CellRange{5, 2, 1, 1}), (NumericRange{-3, 7.5}));  // corners either way
    // Widening to 1000 by 1000 takes in the 1000 at row 9, column 9.
    EXPECT_EQ(numericRange(sheet, CellRange{1, 1, 1000, 1000}), (NumericRange{-3, 1000}));
    // Rows 3 to 5 of column A hold only text, infinity and TRUE, so there is no range.
    EXPECT_EQ(numericRange(sheet, CellRange{3, 1, 5, 1}), std::nullopt);
    EXPECT_EQ(numericRange(sheet, CellRange{20, 20, 30, 30}), std::nullopt);
}

TEST(DarkAppearance, DefaultColorsAndFills) {
    ThemeColors theme;
    theme.dk1 = "#1F1F1F";
    theme.lt1 = "#FAFAFA";
    // Absent text, black in three- or six-digit form with or without "#", and the theme's dk1 in
    // any letter case count as default; the four-digit "#0000" does not.
    for (std::optional<std::string_view> c : {std::optional<std::string_view>{}, {"#000"}, {"#000000"}, {"000000"},
                                              {"000"}, {"#1f1f1f"}})
        EXPECT_TRUE(isDefaultTextColor(c, theme)) << c.value_or("(none)");
    for (std::string_view c : {"#111111", "#0000", "#FF0000", "#FFFFFF"}) EXPECT_FALSE(isDefaultTextColor(c, theme)) << c;

    // A fill counts as background when absent or equal to the theme's lt1 in any case; plain white
    // does not.
    EXPECT_TRUE(isBackgroundFill(std::nullopt, theme));
    EXPECT_TRUE(isBackgroundFill("#fafafa", theme));
    EXPECT_FALSE(isBackgroundFill("#FFFFFF", theme));


    FillPlace plain;
    // FillPlace is built positionally: banded sets the first flag, frozen the second, and scaled
    // sets both plus a scale colour.
    FillPlace banded{true, false, "#F0F4FF", "#FFFFFF", std::nullopt};
    FillPlace frozen{false, true, "#F0F4FF", "#202020", std::nullopt};
    FillPlace scaled{true, true, "#F0F4FF", "#202020", "#63BE7B"};
    // With plain, a background fill shows nothing. Banded shows its band colour where no fill is
    // set, and frozen shows its fourth field over the lt1 fill. An author's fill such as #FFC000
    // survives banding, while a scale colour overrides both that fill and a missing one.
    EXPECT_EQ(displayFill(std::nullopt, theme, plain), std::nullopt);
    EXPECT_EQ(displayFill("#FAFAFA", theme, plain), std::nullopt);
    EXPECT_EQ(displayFill(std::nullopt, theme, banded), "#F0F4FF");
    EXPECT_EQ(displayFill("#FAFAFA", theme, frozen), "#202020");
    EXPECT_EQ(displayFill("#FFC000", theme, banded), "#FFC000");
    EXPECT_EQ(displayFill("#FFC000", theme, scaled), "#63BE7B");
    EXPECT_EQ(displayFill(std::nullopt, theme, scaled), "#63BE7B");
}

// Text colours adapt only over the window's own background; a fill the author
// chose keeps the colour the author chose with it.
TEST(DarkAppearance, TextColoursAdaptOnlyOverTheWindowsBackground) {
    ThemeColors theme;
    const std::string grid = "#1C1E22", header = "#D0D0D0";
    struct Case {
        std::optional<std::string_view> color;
        bool dark;
        bool overWindow;
        std::optional<std::string> want;
    };
    for (const Case& c : std::vector<Case>{
             {"#000000", true, true, header}, {std::nullopt, true, true, header}, {"#FF0000", true, true, "#FF0000"},
             {"#000000", true, false, "#000000"},  // black on a yellow fill stays black
             {std::nullopt, true, false, std::nullopt}, {"#1F3864", true, false, "#1F3864"},
             {"#000000", false, true, "#000000"}, {std::nullopt, false, true, std::nullopt},
             {"#1F3864", false, true, "#1F3864"},
         }) {
        // Over the window the grid colour is passed as what lies behind the text; over an author's
        // fill nothing is passed.
        auto behind = c.overWindow ? std::optional<std::string_view>(grid) : std::nullopt;
        EXPECT_EQ(displayTextColor(c.color, theme, c.dark, header, behind), c.want)
            << c.color.value_or("(none)") << (c.dark ? " dark" : " light") << (c.overWindow ? " over the window" : "");
    }
    // Dark navy over the window's background is lightened just enough to read, keeping its tint.
    auto navy = displayTextColor("#1F3864", theme, true, header, grid);
    ASSERT_TRUE(navy);
    // The lightened navy must reach a contrast of at least 4.5 against the grid and must differ
    // from the header colour.
    EXPECT_GE(contrastRatio(*navy, grid), 4.5);
    EXPECT_NE(*navy, header);

    theme.lt1 = "#FAFAFA";
    FillPlace plain{false, false, "#26282E", grid, std::nullopt};
    FillPlace banded{true, false, "#26282E", grid, std::nullopt};
    FillPlace scaled{false, false, "#26282E", grid, "#63BE7B"};
    // The grid shows through for no fill or for the theme's lt1 fill, and banding shows its band
    // colour. An author's fill or a scale colour leaves no theme background, so nothing is
    // returned.
    EXPECT_EQ(themeBackgroundShown(std::nullopt, theme, plain), grid);
    EXPECT_EQ(themeBackgroundShown("#fafafa", theme, plain), grid);  // the theme's own background fill
    EXPECT_EQ(themeBackgroundShown(std::nullopt, theme, banded), "#26282E");
    EXPECT_EQ(themeBackgroundShown("#FFFF00", theme, banded), std::nullopt);
    EXPECT_EQ(themeBackgroundShown(std::nullopt, theme, scaled), std::nullopt);
}

TEST(DefaultAlignment, GeneralFollowsTheValue) {
    // General alignment puts numbers and errors on the right, and text (even "1"), booleans and
    // empty cells on the left; an explicit alignment is returned as it is.
    EXPECT_EQ(displayAlignment(CellValue::number(1), HorizontalAlign::General), HorizontalAlign::Right);
    EXPECT_EQ(displayAlignment(CellValue::errorCode("#N/A"), HorizontalAlign::General), HorizontalAlign::Right);
    EXPECT_EQ(displayAlignment(CellValue::text("1"), HorizontalAlign::General), HorizontalAlign::Left);
    EXPECT_EQ(displayAlignment(CellValue::boolean(true), HorizontalAlign::General), HorizontalAlign::Left);
    EXPECT_EQ(displayAlignment(CellValue::null(), HorizontalAlign::General), HorizontalAlign::Left);
    EXPECT_EQ(displayAlignment(CellValue::number(1), HorizontalAlign::Center), HorizontalAlign::Center);
    EXPECT_EQ(displayAlignment(CellValue::text("a"), HorizontalAlign::Right), HorizontalAlign::Right);
}
