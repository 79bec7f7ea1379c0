/*
 * Turns the bytes of a workbook package into a Workbook. readPackage rejects an encrypted compound
 * file, finds the workbook part and its relationships, and reads the theme, the styles and (unless
 * counting) the shared strings. It then takes the sheet list, active tab, 1904 flag and defined
 * names, and reads every chart part up front. Each listed worksheet that exists is streamed
 * through readWorksheet, and its charts and tables are attached. A last pass rewrites formulas
 * that refer to external books. readXlsx and readXlsxCounting differ only in whether a cellCounts
 * vector is passed, which makes sheets keep counts instead of cells.
 */
#include "files/xlsx/reader.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>
#include <string_view>

#include "engine/format/numfmt.h"
#include "engine/formula/shared_formula.h"
#include "engine/model/address.h"
#include "engine/recalc/recalc.h"
#include "files/xlsx/charts.h"
#include "files/xlsx/conditional.h"
#include "files/xlsx/links_read.h"
#include "files/xlsx/package.h"
#include "files/xlsx/styles.h"
#include "files/xlsx/tables_read.h"
#include "files/xlsx/worksheet.h"
#include "files/xlsx/xml_patch.h"
#include "files/xlsx/xmlread.h"

namespace qz {

namespace {

std::string lower(std::string_view s) {
    std::string o(s);
    // The cast to unsigned char keeps tolower defined for bytes above 127.
    for (auto& c : o) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return o;
}

// "chart3" for an entry ending in xl/charts/chart3.xml (any letter case).
std::optional<std::string> chartPartKey(std::string_view name) {
    // Traced: "XL/Charts/Chart3.XML" lowers to "xl/charts/chart3.xml", loses ".xml", keeps digits
    // "3" after "xl/charts/chart", and gives "chart3".
    std::string n = lower(name);
    if (!n.ends_with(".xml")) return std::nullopt;
    n.resize(n.size() - 4);
    std::size_t d = n.size();
    while (d > 0 && std::isdigit(static_cast<unsigned char>(n[d - 1]))) --d;
    // A name with no trailing digits, such as "chart.xml", has no key.
    if (d == n.size()) return std::nullopt;
    std::string_view head = std::string_view(n).substr(0, d);
    if (!head.ends_with("xl/charts/chart")) return std::nullopt;
    return "chart" + n.substr(d);
}

bool isDrawingTarget(std::string_view target) {
    std::string t = lower(target);
    if (!t.ends_with(".xml")) return false;
    t.resize(t.size() - 4);
    std::size_t d = t.size();
    while (d > 0 && std::isdigit(static_cast<unsigned char>(t[d - 1]))) --d;
    // "../drawings/drawing1.xml" passes; "drawing.xml" fails because it has no digits before
    // ".xml".
    return d < t.size() && std::string_view(t).substr(0, d).ends_with("drawings/drawing");
}

void readSheetCharts(const Package& pkg, const std::string& sheetPath, const std::map<std::string, SheetChart>& charts,
                     Sheet& sheet) {
    // A sheet without a relationships part has no drawings, so it has no charts.
    auto rels = pkg.readPart(relationshipsPathFor(sheetPath));
    if (!rels) return;
    for (const Relationship& rel : readRelationshipList(*rels)) {
        if (!isDrawingTarget(rel.target)) continue;
        std::string drawingPath = resolveRelativeTarget(sheetPath, rel.target);
        auto drawing = pkg.readPart(drawingPath);
        if (!drawing) continue;
        // A drawing without its own relationships part reads as empty text, so its anchors resolve
        // no chart.
        auto drawingRels = readRelationships(pkg.readPart(relationshipsPathFor(drawingPath)).value_or(""));
        sheet.charts.set(readDrawingAnchors(*drawing, drawingRels, charts, drawingPath));
    }
}

// The workbook part's defined names; a name local to a sheet position no
// sheet has is left out (nothing can see it). Found in the text as the
// saving patcher finds them, so a part damaged before them (a garbled sheet
// list stops the parser) reads with the names a save keeps.
DefinedNamesPtr readDefinedNames(std::string_view text, const std::vector<ListedSheet>& listed) {
    namespace xp = xmlpatch;
    std::vector<DefinedName> names;
    // The names are found by text search rather than a tree parse. The root must contain a
    // definedNames child, or there are no names.
    const auto root = xp::rootElement(text);
    const auto list = root ? xp::firstChild(text, *root, "definedNames") : std::nullopt;
    if (!list) return nullptr;
    for (const xp::Element& el : xp::childrenNamed(text, *list, "definedName")) {
        const std::string_view tag = el.startTag(text);
        auto name = xp::attrLocal(tag, "name");
        if (!name || name->empty()) continue;
        DefinedName dn;
        dn.name = xp::decodeXml(*name);
        if (auto local = xp::attrLocal(tag, "localSheetId")) {
            const std::string digits = xp::decodeXml(*local);
            char* end = nullptr;
            // With 3 listed sheets, "2" scopes the name to listed[2]. "5", a negative value or
            // text that is not a number drops the name. "1.7" truncates to 1.
            const double at = std::strtod(digits.c_str(), &end);
            if (end == digits.c_str() || at < 0 || at >= static_cast<double>(listed.size())) continue;
            dn.sheet = listed[static_cast<std::size_t>(at)].name;
        }
        // A self-closing definedName keeps an empty formula.
        if (!el.selfClosing) dn.formula = xp::decodeXml(el.inner(text));
        // A leading '=' is stripped before the written copy is taken, so both hold the same text.
        if (dn.formula.starts_with('=')) dn.formula.erase(0, 1);
        dn.written = dn.formula;
        names.push_back(std::move(dn));
    }
    // No usable names gives null, not an empty list.
    if (names.empty()) return nullptr;
    return std::make_shared<const DefinedNames>(std::move(names));
}

}  // namespace

std::optional<std::vector<ListedSheet>> listSheets(std::string_view workbookText,
                                                   const std::map<std::string, std::string>& rels,
                                                   std::string_view workbookPath) {
    std::string buf(workbookText);
    pugi::xml_document doc;
    // parseInPlace writes into its buffer, so it parses a copy of the text.
    xml::parseInPlace(doc, buf);
    pugi::xml_node sheetsEl = xml::child(doc.document_element(), "sheets");
    if (!sheetsEl) return std::nullopt;
    std::vector<ListedSheet> out;
    for (pugi::xml_node el : xml::children(sheetsEl, "sheet")) {
        // The position is 1-based and counts the sheets listed so far. A third sheet with no name
        // and no relationship becomes "Sheet3" at xl/worksheets/sheet3.xml.
        const std::string position = std::to_string(out.size() + 1);
        ListedSheet s;
        auto name = xml::attrValue(el, "name");
        s.name = name ? wellFormedText(std::string(*name)) : "Sheet" + position;
        s.path = "xl/worksheets/sheet" + position + ".xml";
        // An id that names no relationship keeps the default path.
        if (auto id = xml::attrValue(el, "id"))
            if (auto rel = rels.find(std::string(*id)); rel != rels.end())
                s.path = resolveFromWorkbook(workbookPath, rel->second);
        out.push_back(std::move(s));
    }
    return out;
}

Workbook readXlsx(const std::string& bytes, const std::string& name) {
    // The bytes are copied once into shared storage, which the workbook then keeps as sourceBytes.
    return readXlsx(std::make_shared<const std::string>(bytes), name);
}

namespace {

Workbook readPackage(std::shared_ptr<const std::string> bytes, const std::string& name,
                     std::vector<std::size_t>* cellCounts, std::set<std::string>* judged);

}  // namespace

Workbook readXlsx(std::shared_ptr<const std::string> bytes, const std::string& name) {
    return readPackage(std::move(bytes), name, nullptr, nullptr);
}

Workbook readXlsxCounting(std::shared_ptr<const std::string> bytes, const std::string& name,
                          std::vector<std::size_t>& cellCounts, std::set<std::string>* judged) {
    // The vector is cleared so each count lines up with a sheet read in this call.
    cellCounts.clear();
    return readPackage(std::move(bytes), name, &cellCounts, judged);
}

namespace {

Workbook readPackage(std::shared_ptr<const std::string> bytes, const std::string& name,
                     std::vector<std::size_t>* cellCounts, std::set<std::string>* judged) {
    // Encrypting a workbook wraps its package in an OLE compound file.
    static constexpr std::string_view kCompoundFileSignature("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    // This check runs before the zip reader sees the bytes, so an encrypted file gets its own
    // message.
    if (bytes && bytes->starts_with(kCompoundFileSignature)) throw XlsxError(kEncryptedMessage);
    Package pkg(bytes);

    // The workbook part as the package names it, and the parts its
    // relationships name; the usual paths where they name none.
    const std::string workbookPath = workbookPartPath(pkg);
    auto workbookText = pkg.readPart(workbookPath);
    if (!workbookText) throw XlsxError(kNotAWorkbookMessage);
    // A missing relationships part reads as empty text. The part lookups then fall back to the
    // usual file names.
    const std::string relsText = pkg.readPart(relationshipsPathFor(workbookPath)).value_or("");
    auto rels = readRelationships(relsText);
    auto partOf = [&](std::string_view type, std::string_view fileName) {
        return workbookRelatedPart(pkg, workbookPath, relsText, type, fileName);
    };

    ThemeColors theme = defaultTheme();
    // The theme is read first because the styles and the chart parts are read against it.
    if (auto t = pkg.readPart(partOf("/theme", "theme/theme1.xml"))) theme = readTheme(*t);
    StylesRead styles;
    if (auto s = pkg.readPart(partOf("/styles", "styles.xml"))) styles = readStyles(*s, theme);
    else styles.styles = {defaultCellStyle()};
    std::vector<TextPtr> sharedStrings;
    // Counting needs no texts: a cell is one whatever its string index says.
    if (!cellCounts)
        if (auto ss = pkg.readPart(partOf("/sharedStrings", "sharedStrings.xml"))) sharedStrings = readSharedStrings(std::move(*ss));

    auto listed = listSheets(*workbookText, rels, workbookPath);
    if (!listed) throw XlsxError(kNoSheetsMessage);
    double activeTab = 0;
    bool date1904 = false;
    DefinedNamesPtr definedNames;
    {
        // The text is copied here because parseInPlace changes its buffer, and readDefinedNames
        // needs the unchanged text.
        std::string wbBuf = *workbookText;
        pugi::xml_document wbDoc;
        xml::parseInPlace(wbDoc, wbBuf);
        const pugi::xml_node wbRoot = wbDoc.document_element();
        // A missing bookViews or activeTab gives tab 0.
        activeTab = xml::attrNumber(xml::child(xml::child(wbRoot, "bookViews"), "workbookView"), "activeTab").value_or(0);
        date1904 = xml::attrTrue(xml::child(wbRoot, "workbookPr"), "date1904");
        definedNames = readDefinedNames(*workbookText, *listed);
    }

    std::map<std::string, SheetChart> charts;
    // Every chart part is read up front, keyed like "chart3", so any sheet's drawing can find its
    // charts by key.
    for (const std::string& entry : pkg.names())
        if (auto key = chartPartKey(entry))
            if (auto text = pkg.readPart(entry)) charts[*key] = readChartPart(*text, *key, theme);

    // Cells typed as ISO dates showing General take a date format, one style per style and form.
    std::map<std::pair<int, DateForm>, int> dateStyles;
    CellStyling styling;
    styling.styleOfXf = styles.styleOfXf.empty() ? nullptr : &styles.styleOfXf;
    styling.date1904 = date1904;
    // The result is memoized per (style, form), and each entry starts as the style itself. Styles
    // not showing General map to themselves. A style id out of range takes style 0 as its base.
    styling.dateStyle = [&](int styleId, DateForm form) {
        auto [it, added] = dateStyles.try_emplace({styleId, form}, styleId);
        if (!added) return it->second;
        const std::size_t base = styleId >= 0 && static_cast<std::size_t>(styleId) < styles.styles.size() ? styleId : 0;
        CellStyle style = styles.styles[base];
        if (style.numFmt != "General") return it->second;
        // Example: style 4 showing General, typed Date, becomes a copy with format id 14. If an
        // equal style already sits at index 7, cells get 7. Otherwise the copy is appended and
        // cells get the old size.
        style.numFmtId = form == DateForm::Date ? 14 : form == DateForm::DateTime ? 22 : 21;
        style.numFmt = builtinFormat(style.numFmtId).value_or("General");
        auto same = std::find(styles.styles.begin(), styles.styles.end(), style);
        it->second = static_cast<int>(same - styles.styles.begin());
        if (same == styles.styles.end()) styles.styles.push_back(std::move(style));
        return it->second;
    };

    Workbook wb;
    wb.date1904 = date1904;
    wb.definedNames = std::move(definedNames);
    // The sheet list is cleared so it holds only the sheets read below.
    wb.sheets.clear();
    int position = 0;
    std::size_t skippedCells = 0;
    std::vector<TableDef> tables;
    for (const ListedSheet& entry : *listed) {
        // The position advances even when a part is missing, so sheet.index stays the sheet's
        // place in the listed order.
        int i = position++;
        const std::string& path = entry.path;
        if (!pkg.contains(path)) continue;
        Sheet sheet;
        sheet.name = entry.name;
        sheet.index = i;
        sheet.sourcePart = path;
        // The part is read as it is inflated, never held whole.
        const bool judge = judged && judged->erase(*pkg.entryFor(path)) > 0;
        const PartSource source = [&](const ChunkSink& sink) { pkg.readChunksAhead(path, sink, judge); };
        std::size_t counted = 0;
        // counted is passed only when counting, so a normal read keeps its cells.
        skippedCells += readWorksheet(sheet, source, sharedStrings, styles.dxfs, theme, styling,
                                      cellCounts ? &counted : nullptr, judge);
        if (cellCounts) cellCounts->push_back(counted);
        readSheetCharts(pkg, path, charts, sheet);
        for (TableDef& t : readSheetTables(pkg, path, entry.name)) tables.push_back(std::move(t));
        sheetExtent(sheet);
        wb.sheets.emplace_back(std::move(sheet));
    }
    // This is reached only when every listed part was missing.
    if (wb.sheets.empty()) throw XlsxError(kNoWorksheetsMessage);

    auto readPart = [&pkg](std::string_view p) { return pkg.readPart(p); };
    // The links are collected from the workbook's external-link parts, together with the sheets.
    auto links = collectExternalLinks(wb.sheets, readExternalLinks(readPart, *workbookText, rels));
    if (!links.empty())
        for (auto& sheet : wb.sheets) {
            Sheet& sh = sheet.mut();
            bool rewritten = false;
            for (std::size_t slot = 0; slot < sh.cells.slotCount(); ++slot) {
                const Cell* c = sh.cells.atSlot(slot);
                // The cheap text check skips formulas that cannot name another book before each is
                // rewritten.
                if (!c || !c->hasFormula() || !mayHaveExternalRef(c->formulaText())) continue;
                std::string moved = linkFormulaToPaths(c->formulaText(), links);
                if (moved == c->formulaText()) continue;
                sh.cells.mutAtSlot(slot)->setFormula(std::move(moved));
                rewritten = true;
            }
            // The formulas were grouped by the texts as read: the sharer
            // groups them again by the texts they now hold.
            if (rewritten) unshareFormulas(sh.cells);
        }

    wb.name = name;
    wb.styles = std::move(styles.styles);
    // A style-part index is kept only when the styles reader produced an xf mapping.
    if (!styles.xfOfStyle.empty())
        wb.stylePart = std::make_shared<const StylePartIndex>(
            StylePartIndex{std::move(styles.xfOfStyle), static_cast<int>(styles.styleOfXf.size())});
    wb.theme = theme;
    wb.filenameForCellFn = [](const std::string& sheetName) { return "/[workbook.xlsm]" + sheetName; };
    int last = static_cast<int>(wb.sheets.size()) - 1;
    // The range test keeps the cast to int defined (it also rejects NaN). Then 7 with three sheets
    // clamps to 2, and -1 becomes 0.
    wb.activeIndex = std::clamp(activeTab >= 0 && activeTab <= 1e9 ? static_cast<int>(activeTab) : 0, 0, std::max(last, 0));
    wb.sourceBytes = pkg.source();
    wb.skippedCells = skippedCells;
    if (!tables.empty()) wb.tables = std::make_shared<const std::vector<TableDef>>(std::move(tables));
    // Workbooks with external links start "pending"; those without start "live".
    wb.externalMode = links.empty() ? "live" : "pending";
    wb.externalLinks = std::move(links);
    wb.externalBooks.emplace();
    // The sheet index is rebuilt after the sheet list is final.
    wb.rebuildSheetIndex();
    return wb;
}

}  // namespace

}  // namespace qz
