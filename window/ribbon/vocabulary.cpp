/*
 * Holds the ribbon's fixed choice lists: fonts, sizes, colours, borders, number formats, cell
 * styles, functions, conditional rules and clear actions. Every list except the font sizes is a
 * function-local static, built on first call and returned by reference, so all callers share one
 * copy. fontSizesFor builds a new vector on each call. The border ids, number format ids, cell
 * style names and conditional ids are the strings FormatCommands matches in applyBorder,
 * setNumberFormat, applyCellStyle and conditionalFormat, so changing one here changes what that
 * command does.
 */
#include "window/ribbon/vocabulary.h"

#include <algorithm>

namespace qz {

const QStringList& fontList() {
    static const QStringList list{"Verdana",     "Arial",     "Calibri",      "Cambria",  "Georgia",  "Times New Roman",
                                  "Avenir Next", "Helvetica", "Courier New", "Trebuchet MS", "Consolas", "Palatino"};
    return list;
}

// A size missing from the standard list is inserted at the front, so the active size is always
// offered. 13 gives 13, 8, 9 and so on, while 12 leaves the list as it is. The match is an exact
// double comparison.
std::vector<double> fontSizesFor(double activeSize) {
    std::vector<double> sizes{8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72};
    if (std::find(sizes.begin(), sizes.end(), activeSize) == sizes.end()) sizes.insert(sizes.begin(), activeSize);
    return sizes;
}

const QStringList& fontColors() {
    static const QStringList list{"#000000", "#FFFFFF", "#FF0000", "#00B050", "#0070C0", "#FFC000", "#7030A0",
                                  "#594B3A", "#212121", "#C00000", "#548235", "#2F5496", "#C45911", "#833C0C"};
    return list;
}

const QStringList& fillColors() {
    static const QStringList list{"",        "#FFFFFF", "#FFFF00", "#FFC000", "#FF0000", "#92D050", "#00B050",
                                  "#00B0F0", "#0070C0", "#002060", "#7030A0", "#FCE4D6", "#FFF2CC", "#E2EFDA",
                                  "#DDEBF7", "#F8CBAD", "#8FAD4B", "#5CB1AB", "#FFD84A", "#F7825C"};
    return list;
}

const std::vector<BorderChoice>& borderChoices() {
    static const std::vector<BorderChoice> list{
        {"none", "No Border"}, {"all", "All Borders"}, {"outside", "Outside"}, {"bottom", "Bottom"},
        {"top", "Top"},        {"left", "Left"},       {"right", "Right"},     {"thick-bottom", "Thick Bottom"}};
    return list;
}

// "number" and "comma" share the same code, so numberFormatFor returns "number" for it because
// that entry comes first.
const std::vector<NumberFormatChoice>& numberFormats() {
    static const std::vector<NumberFormatChoice> list{
        {"general", "General", "General", 0}, {"number", "Number", "#,##0.00", 4},
        {"currency", "Currency", "\"$\"#,##0.00", 164}, {"comma", "Comma", "#,##0.00", 4},
        {"percent", "Percent", "0%", 9},      {"date", "Date", "m/d/yy", 14},
        {"text", "Text", "@", 49}};
    return list;
}

// A linear search on the exact format code, returning nullopt when no entry matches.
std::optional<NumberFormatChoice> numberFormatFor(const std::string& code) {
    for (const auto& f : numberFormats())
        if (f.code == code) return f;
    return std::nullopt;
}

namespace {
// Sets only fill and font colour and leaves every other field of the patch unset.
StylePatch colors(std::optional<std::string> fill, std::string font) {
    StylePatch p;
    p.fill = std::move(fill);
    p.fontColor = std::move(font);
    return p;
}
StylePatch heading(double size, std::string font) {
    StylePatch p;
    p.fontSize = size;
    p.bold = true;
    p.fontColor = std::move(font);
    return p;
}
}  // namespace

const std::vector<CellStyleChoice>& cellStyles() {
    // The list is built once by an immediately invoked lambda, so the styles that need extra
    // fields can be assembled step by step.
    static const std::vector<CellStyleChoice> list = [] {
        std::vector<CellStyleChoice> l;
        StylePatch normal = colors(std::nullopt, "#000000");
        normal.fill = std::optional<std::string>();  // no fill
        // Normal sets bold and italic to false, so applying it turns them off as well as resetting
        // the colours.
        normal.bold = false;
        normal.italic = false;
        l.push_back({"Normal", normal});
        l.push_back({"Good", colors("#C6EFCE", "#006100")});
        l.push_back({"Bad", colors("#FFC7CE", "#9C0006")});
        l.push_back({"Neutral", colors("#FFEB9C", "#9C5700")});
        StylePatch calc = colors("#F2F2F2", "#FA7D00");
        calc.bold = true;
        l.push_back({"Calculation", calc});
        StylePatch check = colors("#A5A5A5", "#FFFFFF");
        check.bold = true;
        l.push_back({"Check Cell", check});
        l.push_back({"Heading 1", heading(16, "#1F4E79")});
        l.push_back({"Heading 2", heading(14, "#2F5496")});
        l.push_back({"Title", heading(18, "#1F4E79")});
        // Total carries no colours: it sets bold and a border with a thin top and a double bottom.
        StylePatch total;
        total.bold = true;
        Border b;
        b.set(BorderEdge::Top, {BorderLine::Thin, "#000000"});
        b.set(BorderEdge::Bottom, {BorderLine::Double, "#000000"});
        total.border = b;
        l.push_back({"Total", total});
        l.push_back({"Input", colors("#FFF2CC", "#000000")});
        return l;
    }();
    return list;
}

const QStringList& ribbonFunctions() {
    static const QStringList list{"SUM", "AVERAGE", "COUNT", "COUNTA", "MAX", "MIN", "IF", "SUMIF", "COUNTIF", "IFERROR"};
    return list;
}

const std::vector<ConditionalChoice>& conditionalChoices() {
    static const std::vector<ConditionalChoice> list{{"greater", "Highlight greater than…"},
                                                     {"less", "Highlight less than…"},
                                                     {"equal", "Highlight equal to…"},
                                                     {"top10", "Top 10"},
                                                     {"clear", "Clear rules in selection"}};
    return list;
}

const std::vector<ClearChoice>& clearChoices() {
    // Here the display label comes first in each entry and the short word second.
    static const std::vector<ClearChoice> list{
        {"Clear Contents", "contents"}, {"Clear Formats", "formats"}, {"Clear All", "all"}};
    return list;
}

}  // namespace qz
