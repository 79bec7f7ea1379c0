// Patching a source package: macros, shared strings, styles, the sheet
// list, sheet parts, charts, links; then repackaging with every untouched
// entry copied as it was.
#include "files/xlsx/writer_package.h"

#include <algorithm>
#include <cctype>
#include <future>

#include "files/csv/text_encoding.h"
#include "files/xlsx/links_read.h"
#include "files/xlsx/links_write.h"
#include "files/xlsx/sheet_data.h"
#include "files/xlsx/strict_namespaces.h"
#include "files/xlsx/styles.h"
#include "files/xlsx/styles_write.h"
#include "files/xlsx/worksheet.h"
#include "files/xlsx/writer_xml.h"
#include "files/xlsx/writer_cf.h"
#include "files/xlsx/writer_rels.h"
#include "files/xlsx/writer_sheet.h"
#include "files/xlsx/xml_patch.h"
#include "files/xlsx/xmlread.h"

namespace qz {

namespace xp = xmlpatch;

// ---- context -------------------------------------------------------------------

PatchContext::PatchContext(Package& p, ReplacementSet& s)
    : pkg(p), set(s), workbookPath(workbookPartPath(p)), workbookRelsPath(relationshipsPathFor(workbookPath)) {
    if (auto t = read("[Content_Types].xml")) contentTypes = *t, hasContentTypes = true;
    if (auto t = read(workbookRelsPath)) workbookRels = *t, hasWorkbookRels = true;
    // A damaged relationships part is patched as the reader saw it; written
    // only when the save changes a relationship.
    if (hasWorkbookRels && !xml::wellFormed(workbookRels)) workbookRels = rels::fromList(readRelationshipList(workbookRels));
    if (auto t = read(workbookPath)) workbook = *t, hasWorkbook = true;
    sharedStringsPath = workbookRelatedPart(pkg, workbookPath, workbookRels, "/sharedStrings", "sharedStrings.xml");
    stylesPath = workbookRelatedPart(pkg, workbookPath, workbookRels, "/styles", "styles.xml");
    ct0_ = contentTypes;
    rels0_ = workbookRels;
    wb0_ = workbook;
}

namespace {

// UTF-16 is told by its byte-order mark alone (no scan of a large part).
bool isUtf16(std::string_view bytes) { return bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF"); }

// A part written in UTF-16 is patched as UTF-8 text (its declaration saying
// so); unchanged, it keeps its bytes, as every untouched part does.
std::string patchableText(std::string bytes) {
    if (!isUtf16(bytes)) return bytes;
    const bool little = bytes.starts_with("\xFF\xFE");
    std::string text = decodeText(bytes, little ? TextEncoding::Utf16LE : TextEncoding::Utf16BE);
    if (text.starts_with("<?xml")) {
        const std::size_t end = text.find("?>");
        const std::size_t at = text.find("encoding", 0);
        if (end != std::string::npos && at != std::string::npos && at < end) {
            const std::size_t q = text.find_first_of("\"'", at);
            const std::size_t q2 = q == std::string::npos ? q : text.find(text[q], q + 1);
            if (q2 != std::string::npos && q2 < end) text.replace(q + 1, q2 - q - 1, "UTF-8");
        }
    }
    return text;
}

}  // namespace

std::optional<std::string> PatchContext::read(const std::string& path, DeflateBlocks* blocks) const {
    if (set.isDeleted(path)) return std::nullopt;
    if (const std::string* t = set.text(path)) return *t;
    auto bytes = pkg.readBytes(path, blocks);
    if (bytes && isUtf16(*bytes)) {
        if (blocks) *blocks = DeflateBlocks{};
        *bytes = patchableText(std::move(*bytes));
    }
    return bytes;
}

bool PatchContext::exists(const std::string& path) const {
    if (set.contains(path)) return !set.isDeleted(path);
    return pkg.contains(path);
}

std::string PatchContext::freePath(const std::string& prefix, const std::string& suffix) const {
    for (int n = 1;; ++n) {
        std::string p = prefix + std::to_string(n) + suffix;
        if (!exists(p) && !set.contains(p)) return p;
    }
}

void PatchContext::commitShared(bool forceContentTypes) {
    // Forced, an unchanged part is written again only where that gives its
    // own bytes back (not for one read from UTF-16).
    const bool same = contentTypes == ct0_;
    if (hasContentTypes && (!same || (forceContentTypes && pkg.readBytes("[Content_Types].xml") == ct0_)))
        set.put("[Content_Types].xml", contentTypes);
    if (workbookRels != rels0_) set.put(workbookRelsPath, workbookRels);
    if (hasWorkbook && workbook != wb0_) set.put(workbookPath, workbook);
}

void PatchContext::declare(const std::string& part, const std::string& type) {
    if (!hasContentTypes || rels::declaresPart(contentTypes, part)) return;
    contentTypes = rels::addOverride(contentTypes, part, type);
}

std::string PatchContext::addWorkbookRel(const std::string& type, const std::string& target) {
    std::string id = rels::nextId(workbookRels);
    workbookRels = rels::add(workbookRels, id, type, target);
    hasWorkbookRels = true;
    return id;
}

namespace {

std::string lower(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string normalised(std::string p) {
    std::replace(p.begin(), p.end(), '\\', '/');
    if (!p.empty() && p[0] == '/') p.erase(0, 1);
    return p;
}

// Unless macros are kept: the VBA parts, their override and relationship go,
// and the main part gets the plain workbook content type. A package holding
// no VBA part has nothing to drop and stays as it came.
void dropMacros(PatchContext& ctx) {
    bool any = false;
    for (const auto& name : ctx.pkg.names())
        if (lower(name).find("vbaproject") != std::string::npos) {
            ctx.set.remove(normalised(name));
            any = true;
        }
    if (!any) return;
    auto dropMentioning = [](std::string text, std::string_view local) {
        std::size_t pos = 0;
        while (auto el = xp::findElement(text, local, pos)) {
            if (lower(std::string(el->whole(text))).find("vbaproject") != std::string::npos) {
                std::size_t end = el->end;
                if (end < text.size() && text[end] == '\n' && el->begin > 0 && text[el->begin - 1] == '\n') ++end;
                text = xp::splice(text, el->begin, end, "");
                pos = el->begin;
            } else {
                pos = el->end;
            }
        }
        return text;
    };
    ctx.contentTypes = dropMentioning(ctx.contentTypes, "Override");
    if (auto type = rels::overrideType(ctx.contentTypes, "/xl/workbook.xml");
        type && lower(*type).find("macroenabled") != std::string::npos) {
        ctx.contentTypes = rels::removeOverride(ctx.contentTypes, "/xl/workbook.xml");
        ctx.contentTypes = rels::addOverride(ctx.contentTypes, "/xl/workbook.xml", kMainType);
    }
    ctx.workbookRels = dropMentioning(ctx.workbookRels, "Relationship");
}

// The string index, built only when some written cell holds text.
void indexSharedStrings(const Workbook& wb, const std::vector<SheetPlacement>& places, PatchContext& ctx,
                        StringIndex& strings) {
    std::vector<const Cell*> candidates;
    for (std::size_t i = 0; i < wb.sheetCount(); ++i) {
        const Sheet& sh = wb.sheet(i);
        auto take = [&](const Cell* c) {
            if (c && !c->hasFormula() && c->value.isText() && !c->value.asText().empty()) candidates.push_back(c);
        };
        if (sh.dirtyStructure || places[i].isNew) {
            for (const Cell& c : sh.cells) take(&c);
        } else if (sh.dirtyCells) {
            // the set has no order of its own: rows, then columns
            std::vector<std::uint64_t> keys(sh.dirtyCells->get().begin(), sh.dirtyCells->get().end());
            std::sort(keys.begin(), keys.end());
            for (std::uint64_t k : keys) take(sh.cells.find(packedRow(k), packedCol(k)));
        }
    }
    if (candidates.empty()) return;
    auto sst = ctx.read(ctx.sharedStringsPath);
    if (sst)
        for (const auto& t : readSharedStrings(*sst)) strings.addExisting(*t);
    for (const Cell* c : candidates) strings.add(c->value.asText());
    if (strings.added.empty()) return;

    if (sst && !xml::wellFormed(*sst)) {
        // A damaged part is written whole from the items as read (the indexes
        // the cells use) and the new ones: patching its text would carry the
        // damage into the new items.
        std::vector<std::string> all;
        for (const auto& t : readSharedStrings(*sst)) all.push_back(*t);
        all.insert(all.end(), strings.added.begin(), strings.added.end());
        ctx.set.put(ctx.sharedStringsPath, sharedStringsXml(all));
        return;
    }

    if (!sst) {
        ctx.set.put(ctx.sharedStringsPath, sharedStringsXml(strings.added));
        ctx.declare("/" + ctx.sharedStringsPath, kSharedStringsType);
        if (lower(ctx.workbookRels).find("sharedstrings") == std::string::npos)
            ctx.addWorkbookRel(rels::relType("sharedStrings"), "sharedStrings.xml");
        return;
    }
    auto root = xp::rootElement(*sst);
    if (!root) return;
    // Items are added under the name the part's own items have.
    const std::string item = !xp::findElement(*sst, "si") && xp::findElement(*sst, "sstItem") ? "sstItem" : "si";
    std::string items;
    for (const auto& t : strings.added) {
        items += "<" + item + "><t xml:space=\"preserve\">";
        xp::appendEscapedText(items, t);
        items += "</t></" + item + ">";
    }
    items = xp::withPrefix(items, xp::prefixOf(root->qname));
    std::string tag(root->startTag(*sst));
    const auto n = static_cast<long long>(strings.added.size());
    for (const char* attr : {"count", "uniqueCount"}) {
        long long v = 0;
        if (auto a = xp::attr(tag, attr)) {
            try {
                v = std::stoll(std::string(*a));
            } catch (...) {
            }
        }
        tag = xp::setAttr(tag, attr, std::to_string(v + n));
    }
    std::string text;
    if (root->selfClosing) {
        tag = tag.substr(0, tag.rfind('/'));
        text = xp::splice(*sst, root->begin, root->end, tag + ">" + items + "</" + std::string(root->qname) + ">");
    } else {
        text = sst->substr(0, root->begin) + tag + sst->substr(root->openEnd, root->closeBegin - root->openEnd) +
               items + sst->substr(root->closeBegin);
    }
    ctx.set.put(ctx.sharedStringsPath, std::move(text));
}

// Formulas of the package depending on changed cells keep the results the
// file stored; ask spreadsheet programs to recalculate when they open it.
void requestFullCalculation(PatchContext& ctx) {
    auto root = xp::rootElement(ctx.workbook);
    if (!root) return;
    if (auto calcPr = xp::firstChild(ctx.workbook, *root, "calcPr")) {
        std::string_view tag = calcPr->startTag(ctx.workbook);
        auto v = xp::attr(tag, "fullCalcOnLoad");
        if (v && (*v == "1" || *v == "true")) return;
        ctx.workbook = xp::splice(ctx.workbook, calcPr->begin, calcPr->openEnd, xp::setAttr(tag, "fullCalcOnLoad", "1"));
        return;
    }
    ctx.workbook = xp::insertChildInOrder(ctx.workbook, *root, "calcPr", xp::workbookOrder(),
                                          xp::withPrefix("<calcPr fullCalcOnLoad=\"1\"/>", xp::prefixOf(root->qname)));
}

bool changesCells(const Workbook& wb, const std::vector<SheetPlacement>& places, bool sheetsRemoved) {
    if (sheetsRemoved) return true;
    for (std::size_t i = 0; i < wb.sheetCount(); ++i) {
        const Sheet& sh = wb.sheet(i);
        if (places[i].isNew || sh.dirtyStructure || (sh.dirtyCells && !sh.dirtyCells->get().empty())) return true;
    }
    return false;
}

bool hasFormulas(const Workbook& wb) {
    for (const auto& sh : wb.sheets)
        for (const Cell& c : sh->cells)
            if (c.hasFormula()) return true;
    return false;
}

bool sheetEdited(const Sheet& sh) {
    return sh.dirtyStructure || (sh.dirtyCells && !sh.dirtyCells->get().empty()) || sh.dirtyCols || sh.dirtyRows ||
           sh.dirtyMerges || sh.dirtyValidations || sh.dirtyCf || sh.dirtyDrawings;
}

// Parts from this size on reuse their compressed form around a patch;
// compressing a smaller one whole takes a few milliseconds.
constexpr std::uint64_t kReusedCompressionAbove = 1u << 20;

struct SheetWork {
    std::string text;  // source part text (patched sheets)
    std::shared_ptr<DeflateBlocks> blocks;  // where the DEFLATE blocks `text` was inflated from start
    // Whether that text parses, found on a thread of its own while the
    // patch is prepared (parsing a large part takes a while).
    std::future<bool> wellFormed;
    SplitSheet split;
    Sheet source;      // the part as read, cells left out
    CfPlan cf;
    int firstDxf = 0;
    std::optional<std::string> validations;  // new parts copied from a sheet of the package
};

}  // namespace

void patchPackageTo(const Workbook& wb, const std::shared_ptr<const std::string>& bytes, bool keepMacros,
                    std::vector<ExternalLink>& links, SaveNotes& notes, PackageOutput& out) {
    Package pkg(bytes);
    ReplacementSet set;
    PatchContext ctx(pkg, set);
    // Bytes that are an archive but no workbook give nothing to patch.
    if (!ctx.hasWorkbook) return buildPackageTo(wb, links, notes, out);
    if (!keepMacros) dropMacros(ctx);

    bool calcChainStale = false;
    std::vector<SheetPlacement> places = placeSheets(wb, ctx, calcChainStale);
    ctx.workbook = patchDefinedNames(ctx.workbook, wb);
    const bool sheetsRemoved = calcChainStale;

    // Sources of patched sheets and their conditional-format plans, before
    // the styles part: new rules need differential formats appended there.
    auto stylesText = ctx.read(ctx.stylesPath);
    std::vector<DxfStyle> sourceDxfs = stylesText ? readDxfs(*stylesText, wb.theme) : std::vector<DxfStyle>{};
    std::vector<SheetWork> work(wb.sheetCount());
    std::vector<DxfStyle> newDxfs;
    for (std::size_t i = 0; i < wb.sheetCount(); ++i) {
        SheetWork& w = work[i];
        if (!places[i].isNew) {
            const auto info = pkg.infoOf(places[i].path);
            if (info && info->size >= kReusedCompressionAbove) w.blocks = std::make_shared<DeflateBlocks>();
            auto text = ctx.read(places[i].path, w.blocks.get());
            if (!text) continue;
            if (w.blocks && w.blocks->bits.empty()) w.blocks.reset();
            w.text = std::move(*text);
            w.wellFormed = std::async(std::launch::async, [&text = w.text] { return wellFormedInPieces(text); });
            w.split = splitSheet(w.text);
            w.source = readSheetSource(w.split.skeleton, sourceDxfs, wb.theme);
            w.cf = planConditionalFormats(w.split.skeleton, *w.source.cf, wb.sheet(i), sourceDxfs);
        } else {
            // A copy of a sheet of this package (duplicated) keeps what the
            // model does not hold of its rules and validations.
            const Sheet& sh = wb.sheet(i);
            std::optional<std::string> origin = sh.sourcePart ? pkg.readBytes(*sh.sourcePart) : std::nullopt;
            SplitSheet originSplit = origin ? splitSheet(*origin) : SplitSheet{};
            auto root = xp::rootElement(originSplit.skeleton);
            if (origin && root && xp::prefixOf(root->qname).empty()) {
                Sheet from = readSheetSource(originSplit.skeleton, sourceDxfs, wb.theme);
                w.cf = planConditionalFormats(originSplit.skeleton, *from.cf, sh, sourceDxfs, true);
                w.validations = dataValidationsKeeping(*sh.validations, originSplit.skeleton,
                                                       partShifts(wb, i, wb.sourceBytes));
            } else {
                w.cf = planConditionalFormats("", {}, sh, sourceDxfs, true);
            }
        }
        w.firstDxf = static_cast<int>(newDxfs.size());
        newDxfs.insert(newDxfs.end(), w.cf.newDxfs.begin(), w.cf.newDxfs.end());
    }

    StringIndex strings;
    indexSharedStrings(wb, places, ctx, strings);

    // Styles the reader added (a format for dates typed as text) reach the
    // part once cells are written; an unedited save leaves it as it was.
    const bool stylesWritten = wb.stylesDirty || (wb.styles.size() > 1 && changesCells(wb, places, sheetsRemoved));
    int dxfBase = 0;
    if (stylesText) {
        std::string styles = stylesWritten ? appendStyles(*stylesText, wb) : *stylesText;
        if (!newDxfs.empty()) styles = appendDxfs(styles, newDxfs, dxfBase);
        if (styles != *stylesText) {
            // The reader recovers what it can of a damaged part; what is
            // appended to its text need not land where the reader looks.
            if (!xml::wellFormed(*stylesText)) throw XlsxError(damagedStylesMessage(ctx.stylesPath));
            set.put(ctx.stylesPath, std::move(styles));
        }
    } else if (stylesWritten || !newDxfs.empty()) {
        // No styles part to append to: a complete one, registered like the
        // shared strings.
        set.put(ctx.stylesPath, stylesXml(wb, newDxfs));
        ctx.declare("/" + ctx.stylesPath, kStylesType);
        if (lower(ctx.workbookRels).find("/styles\"") == std::string::npos)
            ctx.addWorkbookRel(rels::relType("styles"), "styles.xml");
    }

    CellWriteContext cells{&strings, links.empty() ? nullptr : &links, stylesText ? wb.stylePart.get() : nullptr};
    for (std::size_t i = 0; i < wb.sheetCount(); ++i) {
        const Sheet& sh = wb.sheet(i);
        SheetWork& w = work[i];
        std::string cfXml = w.cf.rewrite ? conditionalFormattingXml(w.cf, dxfBase + w.firstDxf) : std::string();
        if (places[i].isNew) {
            auto drawingRel = writeSheetCharts(wb, i, places[i].path, "", true, ctx, notes.charts);
            set.put(places[i].path, newSheetXml(sh, cells, cfXml, drawingRel, w.validations));
            notes.sheetParts.emplace_back(i, places[i].path);
            continue;
        }
        if (w.text.empty() && !ctx.exists(places[i].path)) continue;
        SheetPatchOptions options;
        options.cells = cells;
        options.source = &w.source;
        options.shifts = partShifts(wb, i, wb.sourceBytes);
        if (w.cf.rewrite) options.conditionalFormatting = cfXml;
        options.drawingRelId = writeSheetCharts(wb, i, places[i].path, w.split.skeleton, false, ctx, notes.charts);
        auto patched = std::make_shared<SplitSheet>(patchSheetPieces(std::move(w.split), sh, strings, options));
        if (options.formulaDropped) calcChainStale = true;
        const bool same = joinsTo(*patched, w.text);
        const bool wellFormed = w.wellFormed.valid() ? w.wellFormed.get() : wellFormedInPieces(w.text);
        if (!wellFormed && (!same || sheetEdited(sh))) {
            // The reader stopped at the damage and holds only what came
            // before it, while a text patch would carry the rest along (or
            // miss the edit): the part would read back other than the model.
            // Unchanged (patching the part's own reading gives the same
            // text), its bytes stay; else the sheet is written whole.
            SheetPatchOptions plain;
            plain.source = &w.source;
            if (!sheetEdited(sh) && patchSheet(splitSheet(w.text), w.source, strings, plain) == joinSheet(*patched)) continue;
            calcChainStale = true;
            set.put(places[i].path, newSheetXml(sh, cells, cfXml, options.drawingRelId, std::nullopt));
            continue;
        }
        // Joined while the archive is written: the part's text (held in
        // `work` until then) and its patched sheet data go to the compressor
        // as they are, not copied into one more whole text.
        if (!same)
            set.putGenerated(places[i].path, [patched](const ChunkSink& sink) { writeJoinedSheet(*patched, sink); },
                             w.blocks ? std::make_shared<const PatchSource>(PatchSource{w.text, w.blocks}) : nullptr);
    }

    for (std::size_t i = 0; i < wb.sheetCount(); ++i) {
        const Sheet& sh = wb.sheet(i);
        const bool changed = places[i].isNew ? sh.autoFilter.has_value() : sh.autoFilter != work[i].source.autoFilter;
        if (changed && ctx.hasWorkbook) ctx.workbook = setFilterDatabaseName(ctx.workbook, places[i].position, sh);
    }
    if (calcChainStale) dropCalcChain(ctx);
    if (ctx.hasWorkbook && changesCells(wb, places, sheetsRemoved) && hasFormulas(wb)) requestFullCalculation(ctx);
    ctx.commitShared(!keepMacros);

    // Link parts follow the model's links when they or the cells changed; an
    // unedited save adds none (formulas may name books the package never
    // linked).
    if (wb.externalLinksDirty || (!links.empty() && changesCells(wb, places, sheetsRemoved))) {
        Workbook view = wb;  // the save's link list, for the link parts
        view.externalLinks = links;
        writeExternalLinkParts(set, view, [&](const std::string& p) { return ctx.read(p); });
    }
    if (isStrictWorkbook(ctx.workbook)) {
        std::vector<std::pair<std::string, std::string>> strict;
        for (const auto& e : set.entries())
            if (e.text) strict.emplace_back(e.path, toStrictNamespaces(*e.text, pkg.readBytes(e.path).value_or("")));
        for (auto& [path, text] : strict) set.put(path, std::move(text));
    }
    repackage(*bytes, set, out);
}

}  // namespace qz
