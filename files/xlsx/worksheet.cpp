/*
 * Reads a worksheet part into a Sheet. Cell data goes through SheetDataStream chunk by chunk. The
 * text it leaves, or the whole part read again, is checked for well-formedness and searched for
 * list validations. It is then parsed with pugixml for format defaults, view, columns, merges,
 * conditional formats and extras. Shared strings are read the same way: a fast scan first, and a
 * full parse when the scan does not succeed.
 */
#include "files/xlsx/worksheet.h"

#include <algorithm>
#include <climits>

#include "files/xlsx/conditional.h"
#include "files/xlsx/package.h"
#include "files/xlsx/plain_scan.h"
#include "files/xlsx/sheet_data.h"
#include "files/xlsx/sheet_extras.h"
#include "files/xlsx/validation.h"
#include "files/csv/text_encoding.h"
#include "files/xlsx/xml_patch.h"
#include "files/xlsx/xmlread.h"

namespace qz {

namespace {

bool isPcdata(pugi::xml_node n) { return n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata; }

// Values outside the int range give the fallback instead of an overflowing cast.
int intAttr(pugi::xml_node n, std::string_view name, int fallback) {
    auto v = xml::attrNumber(n, name);
    if (!v || *v < INT_MIN || *v > INT_MAX) return fallback;
    return static_cast<int>(*v);
}

std::optional<int> optIntAttr(pugi::xml_node n, std::string_view name) {
    auto v = xml::attrNumber(n, name);
    if (!v || *v < INT_MIN || *v > INT_MAX) return std::nullopt;
    return static_cast<int>(*v);
}

double numberAttr(pugi::xml_node n, std::string_view name, double fallback) {
    auto v = xml::attrValue(n, name);
    if (!v || v->empty()) return fallback;
    return xml::parseNumber(*v).value_or(fallback);
}

void readMerges(pugi::xml_node root, Sheet& sh) {
    auto& merges = sh.merges.mut();
    xml::forEachChild(xml::child(root, "mergeCells"), "mergeCell", [&](pugi::xml_node m) {
        if (auto r = parseRangeRef(xml::attrOr(m, "ref"))) merges.push_back(*r);
    });
    // rebuildMergeMaster runs only when the part listed merges.
    if (!merges.empty()) rebuildMergeMaster(sh);
}

}  // namespace

// Pure ASCII text and text that detectEncoding judges UTF-8 come back as they are; anything else
// is passed through decodeText as UTF-8.
std::string wellFormedText(std::string text) {
    if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) return text;
    if (detectEncoding(text) == TextEncoding::Utf8) return text;
    return decodeText(text, TextEncoding::Utf8);
}

std::string textItemText(std::string_view tText) { return wellFormedText(xmlpatch::decodeXstring(tText)); }

std::string sharedStringText(pugi::xml_node element) {
    pugi::xml_node only = element.first_child();
    // Text items spell characters XML cannot carry as _xHHHH_.
    if (only && !only.next_sibling() && xml::isElement(only, "t")) return textItemText(xml::rawText(only));
    // Otherwise a depth-first walk without recursion. Text of t elements is decoded and kept, bare
    // text is kept only when it sits directly in the item, and rPh runs are skipped with their
    // content.
    std::string out;
    pugi::xml_node n = element.first_child();
    while (n) {
        bool descend = true;
        if (isPcdata(n)) {
            if (n.parent() == element) out += n.value();
        } else if (xml::isElement(n, "t")) {
            out += xmlpatch::decodeXstring(xml::rawText(n));
            descend = false;
        } else if (xml::isElement(n, "rPh")) {
            // Phonetic runs annotate the text (furigana); they are not part of it.
            descend = false;
        }
        pugi::xml_node next = descend ? n.first_child() : pugi::xml_node();
        // With no child to descend into, climb until an ancestor has a next sibling; reaching the
        // item itself ends the walk.
        while (!next && n && n != element) {
            next = n.next_sibling();
            if (!next) n = n.parent();
        }
        if (n == element) break;
        n = next;
    }
    return wellFormedText(std::move(out));
}

std::vector<TextPtr> readSharedStrings(std::string text) {
    std::vector<TextPtr> out;
    // When scanSharedStrings reports success its result is used and no document is built.
    if (scanSharedStrings(text, out)) return out;
    pugi::xml_document doc;
    xml::parseInPlace(doc, text);
    pugi::xml_node root = doc.document_element();
    // Packages of the 2006 beta format name each item sstItem.
    for (pugi::xml_node n = root.first_child(); n; n = n.next_sibling())
        if (xml::isElement(n, "si") || xml::isElement(n, "sstItem"))
            out.push_back(makeText(sharedStringText(n)));
    return out;
}

std::size_t readWorksheet(Sheet& sh, std::string text, const std::vector<TextPtr>& sharedStrings,
                          const std::vector<DxfStyle>& dxfs, const ThemeColors& theme, const CellStyling& styling) {
    // The whole text is handed to the chunked reader as a single chunk.
    return readWorksheet(sh, [&](const ChunkSink& sink) { sink(text); }, sharedStrings, dxfs, theme, styling);
}

std::size_t readWorksheet(Sheet& sh, const PartSource& source, const std::vector<TextPtr>& sharedStrings,
                          const std::vector<DxfStyle>& dxfs, const ThemeColors& theme, const CellStyling& styling,
                          std::size_t* countedCells, bool wellFormed) {
    SheetStreamResult streamed;
    {
        StreamLimits limits;
        limits.wellFormed = wellFormed;
        SheetDataStream stream(sh, sharedStrings, limits, countedCells, styling);
        source([&](std::string_view chunk) { stream.feed(chunk); });
        streamed = stream.finish();
    }
    std::string text = std::move(streamed.text);
    // Read in pieces, each piece of the sheet data parsed on its own: the
    // rest of the part is judged here. Read whole: all of it.
    // An empty part is what some programs write; the reader skips it.
    auto judge = [&] {
        if (wellFormed && !text.empty() && !xml::wellFormed(text))
            throw XlsxError("A worksheet part of this workbook is not well-formed XML.");
    };
    auto readWhole = [&] {
        text.clear();
        source([&](std::string_view chunk) { text.append(chunk); });
        if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);
    };
    // Unless the stream skipped the sheet data or kept the whole part, the part is read again in
    // full, dropping a UTF-8 byte order mark.
    if (!streamed.skipped && !streamed.whole) readWhole();
    judge();

    // Validations come from the part's text, so before any in-place parse;
    // they never stand inside the sheet data.
    sh.validations.set(readListValidations(text));
    // holdsCells is true only when the root's local name is worksheet, whatever its prefix.
    if (auto root = xmlpatch::rootElement(text)) sh.holdsCells = xmlpatch::localName(root->qname) == "worksheet";
    pugi::xml_document doc;
    xml::parseInPlace(doc, text);
    pugi::xml_node root = xml::child(doc, "worksheet");
    pugi::xml_node sheetData = xml::child(root, "sheetData");
    if (streamed.skipped && (!sheetData || sheetData.first_child())) {
        // The sheet data read in pieces was not the sheet's own: read the
        // whole part after all.
        sh.cells = CellStore();
        // Cells and rows from the streamed pass are discarded so the full read starts from an
        // empty sheet.
        sh.rows.set({});
        streamed.skipped.reset();
        doc.reset();
        readWhole();
        judge();
        xml::parseInPlace(doc, text);
        root = xml::child(doc, "worksheet");
        sheetData = xml::child(root, "sheetData");
    }

    pugi::xml_node fmt = xml::child(root, "sheetFormatPr");
    // Missing or empty attributes give 8.43 and 15.
    sh.defaultColWidth = numberAttr(fmt, "defaultColWidth", 8.43);
    sh.defaultRowHeight = numberAttr(fmt, "defaultRowHeight", 15);

    pugi::xml_node views = xml::child(root, "sheetViews");
    // A sheetView standing directly under the root is accepted when sheetViews is missing.
    pugi::xml_node view = xml::child(views ? views : root, "sheetView");
    // Grid lines show unless the attribute is exactly 0.
    sh.showGridLines = xml::attrOr(view, "showGridLines") != "0";
    sh.zoom = numberAttr(view, "zoomScale", 100);
    pugi::xml_node pane = xml::child(view, "pane");
    // The pane's split counts become the frozen rows and columns; with no pane both are 0.
    sh.freezeRow = intAttr(pane, "ySplit", 0);
    sh.freezeCol = intAttr(pane, "xSplit", 0);

    std::vector<ColumnFormat> cols;
    xml::forEachChild(xml::child(root, "cols"), "col", [&](pugi::xml_node c) {
        ColumnFormat cf;
        // min and max default to 1, and width to the sheet default read above, so that default
        // must be set first.
        cf.min = intAttr(c, "min", 1);
        cf.max = intAttr(c, "max", 1);
        cf.width = numberAttr(c, "width", sh.defaultColWidth);
        cf.hidden = xml::attrTrue(c, "hidden");
        // A style attribute is an xf index, mapped to a style id through styling.
        if (auto xf = optIntAttr(c, "style")) cf.styleId = styling.styleOf(*xf);
        cols.push_back(cf);
    });
    sh.columns.set(std::move(cols));

    // The count comes from the stream when it handled the sheet data, otherwise from parsing the
    // sheetData node; it is what the function returns.
    const std::size_t skipped = streamed.skipped ? *streamed.skipped : readSheetDataNode(sheetData, sh, sharedStrings, styling, countedCells);
    readMerges(root, sh);
    sh.cf.set(readConditionalFormats(root, dxfs));
    readSheetExtras(root, sh, theme);
    // Every read clears the charts and resets the view extents to 1.
    sh.charts.set({});
    sh.viewMaxRow = 1;
    sh.viewMaxCol = 1;
    return skipped;
}

}  // namespace qz
