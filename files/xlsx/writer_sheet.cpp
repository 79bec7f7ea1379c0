// Patching one worksheet part, and building a new one.
#include "files/xlsx/writer_sheet.h"

#include "engine/model/address.h"
#include "files/xlsx/package.h"
#include "files/xlsx/writer_cf.h"
#include "files/xlsx/writer_sheetdata.h"
#include "files/xlsx/worksheet.h"
#include "files/xlsx/xml_patch.h"

namespace qz {

namespace xp = xmlpatch;

namespace {

const char* kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
const char* kOfficeRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

bool hasContent(const Cell& c) { return c.hasFormula() || c.styleId != 0 || !c.value.isBlank(); }

std::optional<std::string> modelCellXml(const Sheet& sheet, const CellWriteContext& ctx, int row, int col) {
    const Cell* c = sheet.cells.find(row, col);
    if (!c || !hasContent(*c)) return std::nullopt;
    return cellXml(*c, ctx);
}

std::string drawingXml(std::string_view part, const std::string& relId) {
    auto root = xp::rootElement(part);
    auto prefix = root ? xp::prefixFor(root->startTag(part), kOfficeRel) : std::nullopt;
    if (prefix && !prefix->empty()) return "<drawing " + *prefix + ":id=\"" + relId + "\"/>";
    return "<drawing xmlns:r=\"" + std::string(kOfficeRel) + "\" r:id=\"" + relId + "\"/>";
}

}  // namespace

Sheet readSheetSource(std::string_view partText, const std::vector<DxfStyle>& dxfs, const ThemeColors& theme) {
    // The cells are not needed: cut the sheet data out before parsing.
    std::string text;
    auto root = xp::rootElement(partText);
    auto sd = root ? xp::firstChild(partText, *root, "sheetData") : std::nullopt;
    if (sd) {
        text.reserve(partText.size() - (sd->end - sd->begin));
        text.append(partText.substr(0, sd->begin));
        text.append(partText.substr(sd->end));
    } else {
        text = std::string(partText);
    }
    Sheet sheet;
    try {
        readWorksheet(sheet, std::move(text), {}, dxfs, theme);
    } catch (const std::exception&) {
        // a part the reader could not read: compare against an empty sheet
    }
    return sheet;
}

std::string putWorksheetChild(std::string_view text, std::string_view name, const std::string& xml, bool prefixed) {
    auto root = xp::rootElement(text);
    if (!root) return std::string(text);
    const std::string content = prefixed ? xml : xp::withPrefix(xml, xp::prefixOf(root->qname));
    if (auto el = xp::firstChild(text, *root, name)) return xp::splice(text, el->begin, el->end, content);
    if (content.empty()) return std::string(text);
    return xp::insertChildInOrder(text, *root, name, xp::worksheetOrder(), content);
}

std::string patchSheet(std::string_view text, const Sheet& sheet, const StringIndex& strings,
                       SheetPatchOptions& options) {
    CellWriteContext ctx = options.cells;
    ctx.strings = &strings;
    std::optional<Sheet> ownSource;
    const Sheet* source = options.source;
    if (!source) {
        ownSource = readSheetSource(text, {}, defaultTheme());
        source = &*ownSource;
    }
    std::string out(text);

    if (sheet.dirtyStructure) {
        // Cells may have moved: a calculation chain naming them goes stale.
        options.formulaDropped = true;
        out = putWorksheetChild(out, "sheetData", sheetDataXml(sheet, ctx));
        out = putWorksheetChild(out, "cols", colsXml(sheet));
        out = putWorksheetChild(out, "mergeCells", mergeCellsXml(sheet));
        if (*sheet.validations != *source->validations)
            out = putWorksheetChild(out, "dataValidations", dataValidationsKeeping(*sheet.validations, out), true);
    } else {
        if (sheet.dirtyCells && !sheet.dirtyCells->get().empty()) {
            std::vector<CellEdit> edits;
            edits.reserve(sheet.dirtyCells->get().size());
            for (std::uint64_t k : sheet.dirtyCells->get()) {
                int row = packedRow(k), col = packedCol(k);
                edits.push_back({row, col, modelCellXml(sheet, ctx, row, col)});
            }
            CellEditOutcome outcome;
            out = applyCellEdits(out, edits, [&](int r, int c) { return modelCellXml(sheet, ctx, r, c); }, outcome);
            options.formulaDropped = options.formulaDropped || outcome.formulaDropped;
        }
        if (sheet.dirtyCols) out = putWorksheetChild(out, "cols", colsXml(sheet));
        if (sheet.dirtyRows) out = applyRowRecords(out, *sheet.rows, sheet.defaultRowHeight);
        if (sheet.dirtyMerges) out = putWorksheetChild(out, "mergeCells", mergeCellsXml(sheet));
        if (sheet.dirtyValidations && *sheet.validations != *source->validations)
            out = putWorksheetChild(out, "dataValidations", dataValidationsKeeping(*sheet.validations, out), true);
    }

    out = applySheetView(out, sheet, *source);
    out = applyTabColor(out, sheet, *source);
    out = applyAutoFilter(out, sheet, *source);
    out = applyPageSetup(out, sheet, *source);
    if (options.conditionalFormatting) out = replaceConditionalFormats(out, *options.conditionalFormatting);
    if (options.drawingRelId) {
        auto root = xp::rootElement(out);
        if (root && !xp::firstChild(out, *root, "drawing"))
            out = putWorksheetChild(out, "drawing", drawingXml(out, *options.drawingRelId));
    }
    return out;
}

std::string patchSheet(std::string_view text, const Sheet& sheet, const StringIndex& strings) {
    SheetPatchOptions options;
    return patchSheet(text, sheet, strings, options);
}

std::string newSheetXml(const Sheet& sheet, const CellWriteContext& ctx, const std::string& conditionalFormatting,
                        const std::optional<std::string>& drawingRelId) {
    std::string o = kDeclaration;
    o += "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" xmlns:r=\"";
    o += kOfficeRel;
    o += "\">";
    o += sheetPrXml(sheet);
    o += "<dimension ref=\"A1:" + cellKey(sheet.viewMaxRow, sheet.viewMaxCol) + "\"/>";
    o += sheetViewsXml(sheet);
    o += "<sheetFormatPr defaultRowHeight=\"" + numberToText(sheet.defaultRowHeight) + "\" defaultColWidth=\"" +
         numberToText(sheet.defaultColWidth) + "\"/>";
    o += colsXml(sheet);
    o += sheetDataXml(sheet, ctx);
    o += autoFilterXml(sheet);
    o += mergeCellsXml(sheet);
    o += conditionalFormatting;
    o += dataValidationsXml(*sheet.validations);
    o += printSettingsXml(sheet);
    if (drawingRelId) o += "<drawing r:id=\"" + *drawingRelId + "\"/>";
    o += "</worksheet>";
    return o;
}

}  // namespace qz
