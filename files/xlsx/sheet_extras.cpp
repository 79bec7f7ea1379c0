/*
 * Reads the worksheet settings the grid does not use (tab colour, auto-filter range, page setup)
 * into the Sheet. paperSizeOf turns a numeric paperSize code into one of the model's sizes.
 * readSheetExtras uses it while filling a PageSetup that starts from its defaults. The PageSetup
 * is assigned only when at least one of the five page-related elements is present.
 */
#include "files/xlsx/sheet_extras.h"

#include "files/xlsx/conditional.h"
#include "files/xlsx/styles.h"
#include "files/xlsx/xmlread.h"

namespace qz {

std::optional<PaperSize> paperSizeOf(std::string_view code) {
    auto n = xml::parseNumber(code);
    // A code that does not parse as a number gives no size, so the PageSetup keeps its default
    // paper size.
    if (!n) return std::nullopt;
    if (*n == 1) return PaperSize::Letter;
    if (*n == 5) return PaperSize::Legal;
    if (*n == 9) return PaperSize::A4;
    // Codes other than these three also give no size.
    return std::nullopt;
}


void readSheetExtras(pugi::xml_node root, Sheet& sheet, const ThemeColors& theme) {
    pugi::xml_node sheetPr = xml::child(root, "sheetPr");
    if (pugi::xml_node tab = xml::child(sheetPr, "tabColor")) sheet.tabColor = readColor(tab, theme, std::nullopt);
    if (pugi::xml_node filter = xml::child(root, "autoFilter"))
        if (auto r = parseRangeRef(xml::attrOr(filter, "ref"))) sheet.autoFilter = r;

    pugi::xml_node fitPr = xml::child(sheetPr, "pageSetUpPr");
    pugi::xml_node setup = xml::child(root, "pageSetup");
    pugi::xml_node margins = xml::child(root, "pageMargins");
    pugi::xml_node print = xml::child(root, "printOptions");
    pugi::xml_node hf = xml::child(root, "headerFooter");
    // With none of them present, sheet.pageSetup is left as it was rather than set to defaults.
    if (!fitPr && !setup && !margins && !print && !hf) return;

    PageSetup ps;
    if (auto size = paperSizeOf(xml::attrOr(setup, "paperSize"))) ps.size = *size;
    if (xml::attrOr(setup, "orientation") == "landscape") ps.orientation = PageOrientation::Landscape;
    // A margin that is absent or does not parse keeps PageSetup's default.
    ps.margins.left = xml::attrNumber(margins, "left").value_or(ps.margins.left);
    ps.margins.right = xml::attrNumber(margins, "right").value_or(ps.margins.right);
    ps.margins.top = xml::attrNumber(margins, "top").value_or(ps.margins.top);
    ps.margins.bottom = xml::attrNumber(margins, "bottom").value_or(ps.margins.bottom);
    // Fit to page only counts when pageSetUpPr turns it on; then a height of 0
    // pages means "as many as needed", i.e. fit to width.
    if (xml::attrTrue(fitPr, "fitToPage")) {
        // An absent fitToHeight counts as 1, so fitToPage alone fits to a page; fitToHeight="0"
        // gives Width.
        double tall = xml::attrNumber(setup, "fitToHeight").value_or(1);
        ps.fit = tall == 0 ? PrintFit::Width : PrintFit::Page;
    } else {
        ps.fit = PrintFit::Actual;
    }
    ps.printGridlines = xml::attrTrue(print, "gridLines");
    // Only the odd-page header and footer are read.
    ps.header = xml::rawText(xml::child(hf, "oddHeader"));
    ps.footer = xml::rawText(xml::child(hf, "oddFooter"));
    sheet.pageSetup = ps;
}

}  // namespace qz
