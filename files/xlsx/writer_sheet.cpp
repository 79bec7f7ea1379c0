// Patching one worksheet part, and building a new one.
#include "files/xlsx/writer_sheet.h"

#include "engine/model/address.h"
#include "engine/model/numeric_text.h"
#include "files/xlsx/package.h"
#include "files/xlsx/writer_cf.h"
#include "files/xlsx/writer_sheetdata.h"
#include "files/xlsx/worksheet.h"
#include "files/xlsx/xml_patch.h"

namespace qz {

namespace xp = xmlpatch;

namespace {

const char* kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
// The relationship namespace used for r:id on the drawing element.
const char* kOfficeRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// A cell counts when it has a formula, a style other than 0 or a value; any other cell is written
// as absent.
bool hasContent(const Cell& c) { return c.hasFormula() || c.styleId != 0 || !c.value.isBlank(); }

// nullopt when the model holds nothing worth writing at that position, whether the cell is missing
// or empty.
std::optional<std::string> modelCellXml(const Sheet& sheet, const CellWriteContext& ctx, int row, int col) {
    const Cell* c = sheet.cells.find(row, col);
    if (!c || !hasContent(*c)) return std::nullopt;
    return cellXml(*c, ctx);
}

std::string drawingXml(std::string_view part, const std::string& relId) {
    auto root = xp::rootElement(part);
    // Reuses whatever prefix the root binds to the relationship namespace; when it binds none, or
    // only as the default, the element declares xmlns:r itself.
    auto prefix = root ? xp::prefixFor(root->startTag(part), kOfficeRel) : std::nullopt;
    if (prefix && !prefix->empty()) return "<drawing " + *prefix + ":id=\"" + relId + "\"/>";
    return "<drawing xmlns:r=\"" + std::string(kOfficeRel) + "\" r:id=\"" + relId + "\"/>";
}

}  // namespace

SplitSheet splitSheet(std::string_view text) {
    SplitSheet split;
    auto root = xp::rootElement(text);
    // The search starts after the root's start tag; a sheetData found at or after the root's
    // closing tag does not count, and the whole text becomes the skeleton.
    auto start = root ? xp::findStartTag(text, "sheetData", root->openEnd) : std::nullopt;
    if (!start || *start >= root->closeBegin) {
        split.skeleton = std::string(text);
        return split;
    }
    std::size_t nameEnd = *start + 1;
    while (nameEnd < text.size() && std::string_view(" \t\r\n/>").find(text[nameEnd]) == std::string_view::npos) ++nameEnd;
    const std::string_view qname = text.substr(*start + 1, nameEnd - *start - 1);
    const std::size_t tagEndAt = text.find('>', *start);
    std::size_t end;
    // A self-closing start tag is the whole element, which ends just after its '>'.
    if (tagEndAt != std::string_view::npos && text[tagEndAt - 1] == '/') {
        end = tagEndAt + 1;
    } else {
        // A worksheet holds one sheetData: its end is the last closing tag of
        // that name, found from the end of the part.
        std::size_t close = text.rfind("</" + std::string(qname), root->closeBegin);
        std::size_t gt = close == std::string_view::npos ? close : text.find('>', close);
        // No closing tag, or one before the start tag: the part is left unsplit.
        if (close == std::string_view::npos || close < *start || gt == std::string_view::npos) {
            split.skeleton = std::string(text);
            return split;
        }
        end = gt + 1;
    }
    split.sourceData = text.substr(*start, end - *start);
    // The skeleton is the text minus the element plus "<" + qname + "/>", which is qname + 3
    // characters ("sheetData" gives 12).
    split.skeleton.reserve(text.size() - split.sourceData.size() + qname.size() + 3);
    split.skeleton.append(text.substr(0, *start));
    split.skeleton += "<" + std::string(qname) + "/>";
    split.skeleton.append(text.substr(end));
    return split;
}

void writeJoinedSheet(const SplitSheet& split, const ChunkSink& sink) {
    const std::string_view data = split.sheetData();
    // Empty data skips the search, so the skeleton, placeholder included, is written as it is.
    auto root = data.empty() ? std::nullopt : xp::rootElement(split.skeleton);
    auto sd = root ? xp::firstChild(split.skeleton, *root, "sheetData") : std::nullopt;
    // The part had no sheetData but the data is now non-empty: it is inserted at its place in the
    // worksheet's child order, as one piece.
    if (root && !sd) {
        sink(xp::insertChildInOrder(split.skeleton, *root, "sheetData", xp::worksheetOrder(), data));
        return;
    }
    if (!sd) {
        sink(split.skeleton);
        return;
    }
    const std::string_view skeleton = split.skeleton;
    // Three pieces: the skeleton up to the placeholder, the data, then the skeleton after the
    // placeholder's end.
    sink(skeleton.substr(0, sd->begin));
    if (split.newData) sink(data);
    else writeSpliced(data, split.dataSplices, sink);
    sink(skeleton.substr(sd->end));
}

std::string joinSheet(const SplitSheet& split) {
    std::string out;
    writeJoinedSheet(split, [&](std::string_view piece) { out += piece; });
    return out;
}

bool joinsTo(const SplitSheet& split, std::string_view text) {
    std::size_t at = 0;
    bool same = true;
    // at is the offset in text the next piece must match; the size check comes first, so substr
    // never reads past the end, and after the first mismatch no more comparing is done.
    writeJoinedSheet(split, [&](std::string_view piece) {
        // The sheet data kept as it was is a view into `text` itself: found
        // the same without comparing megabytes.
        same = same && text.size() - at >= piece.size() &&
               (piece.data() == text.data() + at || text.substr(at, piece.size()) == piece);
        at += piece.size();
    });
    // Every byte of text must also be consumed, so a join that is only a prefix of text gives
    // false.
    return same && at == text.size();
}

Sheet readSheetSource(std::string_view partText, const std::vector<DxfStyle>& dxfs, const ThemeColors& theme) {
    // The cells are not needed: only the rest of the part is parsed.
    Sheet sheet;
    try {
        // Only the skeleton is parsed, so sheetData is never read, whatever its size.
        readWorksheet(sheet, splitSheet(partText).skeleton, {}, dxfs, theme);
    } catch (const std::exception&) {
        // a part the reader could not read: compare against an empty sheet
    }
    return sheet;
}

std::string putWorksheetChild(std::string_view text, std::string_view name, const std::string& xml, bool prefixed) {
    auto root = xp::rootElement(text);
    if (!root) return std::string(text);
    const std::string content = prefixed ? xml : xp::withPrefix(xml, xp::prefixOf(root->qname));
    // Only the root's first child of that name is replaced; an empty content removes it.
    if (auto el = xp::firstChild(text, *root, name)) return xp::splice(text, el->begin, el->end, content);
    // An absent child with empty content stays absent, so callers pass "" to delete.
    if (content.empty()) return std::string(text);
    return xp::insertChildInOrder(text, *root, name, xp::worksheetOrder(), content);
}

std::string patchSheet(SplitSheet split, const Sheet& sheet, const StringIndex& strings, SheetPatchOptions& options) {
    return joinSheet(patchSheetPieces(std::move(split), sheet, strings, options));
}

SplitSheet patchSheetPieces(SplitSheet split, const Sheet& sheet, const StringIndex& strings, SheetPatchOptions& options) {
    // A copy of the caller's context, with the string index of this save attached.
    CellWriteContext ctx = options.cells;
    ctx.strings = &strings;
    std::optional<Sheet> ownSource;
    const Sheet* source = options.source;
    // Without a source from the caller, the skeleton is parsed with no differential styles and the
    // default theme, and settings are compared against that.
    if (!source) {
        ownSource = readSheetSource(split.skeleton, {}, defaultTheme());
        source = &*ownSource;
    }
    std::string& skel = split.skeleton;
    std::string prefix;
    if (auto root = xp::rootElement(skel)) prefix = std::string(xp::prefixOf(root->qname));

    if (sheet.dirtyStructure) {
        // Cells may have moved: a calculation chain naming them goes stale.
        options.formulaDropped = true;
        // The whole sheetData is regenerated from the model and replaces the source element; cols
        // and mergeCells are rewritten along with it.
        split.newData = xp::withPrefix(sheetDataXml(sheet, ctx), prefix);
        skel = putWorksheetChild(skel, "cols", colsXml(sheet, ctx));
        skel = putWorksheetChild(skel, "mergeCells", mergeCellsXml(sheet));
    } else {
        if (sheet.dirtyCells && !sheet.dirtyCells->get().empty()) {
            std::vector<CellEdit> edits;
            edits.reserve(sheet.dirtyCells->get().size());
            // Each dirty key is unpacked into row and column; the edit carries the model's XML, or
            // nullopt where the cell is to be absent.
            for (std::uint64_t k : sheet.dirtyCells->get()) {
                int row = packedRow(k), col = packedCol(k);
                edits.push_back({row, col, modelCellXml(sheet, ctx, row, col)});
            }
            CellEditOutcome outcome;
            const ModelCellXml model = [&](int r, int c) { return modelCellXml(sheet, ctx, r, c); };
            // With no source element to point splices into, the edits are applied at once to the
            // current text; otherwise they are recorded as splices over sourceData and applied
            // only when the part is written.
            if (split.sourceData.empty())
                split.newData = applyCellEdits(split.sheetData(), edits, model, prefix, outcome);
            else
                split.dataSplices = cellEditSplices(split.sourceData, edits, model, prefix, outcome);
            // Stays true once set, whether by the caller or by an earlier step.
            options.formulaDropped = options.formulaDropped || outcome.formulaDropped;
        }
        if (sheet.dirtyCols) skel = putWorksheetChild(skel, "cols", colsXml(sheet, ctx));
        // settle must come first: applyRowRecords reads sheetData(), which without it would return
        // sourceData and lose the pending cell edits.
        if (sheet.dirtyRows) split.settle();
        if (sheet.dirtyRows)
            split.newData =
                applyRowRecords(split.sheetData(), *sheet.rows, sheet.defaultRowHeight, prefix, ctx.styleIds);
        if (sheet.dirtyMerges) skel = putWorksheetChild(skel, "mergeCells", mergeCellsXml(sheet));
    }
    // The model's validations when they changed, with the rest moved along;
    // else every validation as written, moved in place.
    if ((sheet.dirtyStructure || sheet.dirtyValidations) && *sheet.validations != *source->validations)
        skel = putWorksheetChild(skel, "dataValidations",
                                 dataValidationsKeeping(*sheet.validations, skel, options.shifts), true);
    else
        skel = shiftDataValidations(skel, options.shifts);
    // Extension validations and hyperlinks are shifted on every path, since the model does not
    // rewrite them.
    skel = shiftExtensionValidations(skel, options.shifts);
    skel = shiftHyperlinks(skel, options.shifts);

    // Each setting compares the model with the source and leaves the text alone when they agree,
    // so unchanged settings keep their source form.
    skel = applySheetView(skel, sheet, *source);
    skel = applyTabColor(skel, sheet, *source);
    skel = applyAutoFilter(skel, sheet, *source);
    skel = applyPageSetup(skel, sheet, *source);
    // Conditional formats are touched only when the caller supplies a replacement.
    if (options.conditionalFormatting) skel = replaceConditionalFormats(skel, *options.conditionalFormatting);
    if (options.drawingRelId) {
        auto root = xp::rootElement(skel);
        // A drawing already in the part is kept, and no second one is added.
        if (root && !xp::firstChild(skel, *root, "drawing"))
            skel = putWorksheetChild(skel, "drawing", drawingXml(skel, *options.drawingRelId));
    }
    return split;
}

std::string patchSheet(std::string_view text, const Sheet& sheet, const StringIndex& strings) {
    // Default options: no source given, so it is read from the part, and no shifts, formats or
    // drawing.
    SheetPatchOptions options;
    return patchSheet(splitSheet(text), sheet, strings, options);
}

std::string newSheetXml(const Sheet& sheet, const CellWriteContext& ctx, const std::string& conditionalFormatting,
                        const std::optional<std::string>& drawingRelId, const std::optional<std::string>& validations) {
    std::string o;
    writeNewSheet(sheet, ctx, conditionalFormatting, drawingRelId, validations, [&](std::string_view piece) { o += piece; });
    return o;
}

void writeNewSheet(const Sheet& sheet, const CellWriteContext& ctx, const std::string& conditionalFormatting,
                   const std::optional<std::string>& drawingRelId, const std::optional<std::string>& validations,
                   const ChunkSink& sink) {
    // The children are written in this fixed order: sheetPr, dimension, sheetViews, sheetFormatPr,
    // cols, sheetData, autoFilter, mergeCells, conditional formats, validations, print settings,
    // drawing.
    std::string o = kDeclaration;
    o += "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" xmlns:r=\"";
    o += kOfficeRel;
    o += "\">";
    o += sheetPrXml(sheet);
    // The dimension always starts at A1 and runs to the sheet's view maximum.
    o += "<dimension ref=\"A1:" + cellKey(sheet.viewMaxRow, sheet.viewMaxCol) + "\"/>";
    o += sheetViewsXml(sheet);
    o += "<sheetFormatPr defaultRowHeight=\"" + numberToText(sheet.defaultRowHeight) + "\" defaultColWidth=\"" +
         numberToText(sheet.defaultColWidth) + "\"/>";
    o += colsXml(sheet, ctx);
    // Everything before sheetData goes out as one piece, so the rows can be streamed after it
    // without the part ever being held whole.
    sink(o);
    writeSheetData(sheet, ctx, sink);
    o = autoFilterXml(sheet);
    o += mergeCellsXml(sheet);
    o += conditionalFormatting;
    // Validations supplied by the caller replace the ones built from the model's list.
    o += validations ? *validations : dataValidationsXml(*sheet.validations);
    o += printSettingsXml(sheet);
    // The r prefix is the one declared on the root above.
    if (drawingRelId) o += "<drawing r:id=\"" + *drawingRelId + "\"/>";
    o += "</worksheet>";
    sink(o);
}

}  // namespace qz
