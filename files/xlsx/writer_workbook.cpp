// The sheet list of a patched package: the workbook part's sheets element,
// worksheet parts with their relationships and content types, defined names
// local to a sheet, and the active tab follow the model's sheets.
#include <algorithm>
#include <cstdint>
#include <map>

#include "engine/edits/refscan.h"
#include "engine/edits/refshift.h"
#include "engine/model/address.h"
#include "files/xlsx/writer_xml.h"
#include "files/xlsx/writer_package.h"
#include "files/xlsx/reader.h"
#include "files/xlsx/writer_rels.h"
#include "files/xlsx/xml_patch.h"
#include "files/xlsx/xmlread.h"

namespace qz {

namespace xp = xmlpatch;

namespace {

struct SourceSheet {
    std::string name, relId, path;
    long long sheetId = 0;
    std::string element;  // the sheet element as written
    bool partExists = false;
    bool relResolves = false;  // its relationship id names a relationship of the source
};

std::optional<long long> number(std::optional<std::string_view> v) {
    if (!v) return std::nullopt;
    auto n = xml::parseNumber(*v);
    if (!n) return std::nullopt;
    return static_cast<long long>(*n);
}

// Rewrites localSheetId of defined names by `moved` (old position -> new),
// dropping names local to a sheet that is gone, and lets references to a
// renamed sheet follow it (old name -> new name).
std::string remapDefinedNames(std::string_view text, const std::map<long long, long long>& moved,
                              const std::vector<std::pair<std::string, std::string>>& renamed) {
    auto root = xp::rootElement(text);
    if (!root) return std::string(text);
    auto names = xp::firstChild(text, *root, "definedNames");
    if (!names) return std::string(text);
    std::string inner;
    bool changed = false;
    std::size_t at = names->openEnd;
    for (const auto& dn : xp::childrenNamed(text, *names, "definedName")) {
        inner.append(text.substr(at, dn.begin - at));
        at = dn.end;
        std::string tag(dn.startTag(text));
        if (auto local = number(xp::attr(tag, "localSheetId"))) {
            auto it = moved.find(*local);
            if (it == moved.end()) {
                changed = true;  // its sheet was deleted
                continue;
            }
            if (it->second != *local) {
                changed = true;
                tag = xp::setAttr(tag, "localSheetId", std::to_string(it->second));
            }
        }
        std::string body(dn.inner(text));
        if (!dn.selfClosing && !renamed.empty()) {
            // Through stand-in names, so that swapped names do not rename twice.
            std::string formula = xp::decodeXml(body);
            bool renamedAny = false;
            for (std::size_t i = 0; i < renamed.size(); ++i)
                if (auto r = renameSheetReferences(formula, SheetTarget{nullptr, 0, renamed[i].first},
                                                   "QZ_RENAMED_SHEET_" + std::to_string(i))) {
                    formula = *r;
                    renamedAny = true;
                }
            for (std::size_t i = 0; renamedAny && i < renamed.size(); ++i)
                if (auto r = renameSheetReferences(formula, SheetTarget{nullptr, 0, "QZ_RENAMED_SHEET_" + std::to_string(i)},
                                                   renamed[i].second))
                    formula = *r;
            if (renamedAny) {
                changed = true;
                body = escapeXml(formula);
            }
        }
        inner += tag;
        if (!dn.selfClosing) inner += body + std::string(text.substr(dn.closeBegin, dn.end - dn.closeBegin));
    }
    if (!changed) return std::string(text);
    inner.append(text.substr(at, names->closeBegin - at));
    return xp::splice(text, names->openEnd, names->closeBegin, inner);
}

// activeTab and firstSheet of the workbook views follow their sheets.
std::string remapViews(std::string_view text, const std::map<long long, long long>& moved, std::size_t count) {
    auto root = xp::rootElement(text);
    if (!root) return std::string(text);
    auto views = xp::firstChild(text, *root, "bookViews");
    if (!views) return std::string(text);
    std::string out(text);
    auto list = xp::childrenNamed(text, *views, "workbookView");
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        std::string tag(it->startTag(text));
        for (const char* attr : {"activeTab", "firstSheet"}) {
            auto v = number(xp::attr(tag, attr));
            if (!v) continue;
            auto m = moved.find(*v);
            long long now = m != moved.end() ? m->second : std::min<long long>(*v, static_cast<long long>(count) - 1);
            now = std::max(0LL, std::min<long long>(now, static_cast<long long>(count) - 1));
            if (now != *v) tag = xp::setAttr(tag, attr, std::to_string(now));
        }
        out = xp::splice(out, it->begin, it->openEnd, tag);
    }
    return out;
}

}  // namespace

std::vector<SheetPlacement> placeSheets(const Workbook& wb, PatchContext& ctx, bool& calcChainStale) {
    std::vector<SheetPlacement> out(wb.sheetCount());
    const std::string_view book = ctx.workbook;
    auto root = xp::rootElement(book);
    auto sheetsEl = root ? xp::firstChild(book, *root, "sheets") : std::nullopt;
    // The reader found sheets where the text shows no sheet list it can
    // patch: the list cannot follow the model, and parts written for it
    // would not be the sheets the file names.
    if (!sheetsEl) throw XlsxError(damagedSheetListMessage(ctx.workbookPath));

    // Names and parts as the reader took them: in a damaged workbook part or
    // relationships part the text may show more (or other) entries than the
    // reader saw; those were never in the model and are kept as written.
    const auto listed = listSheets(book, readRelationships(ctx.workbookRels), ctx.workbookPath);
    std::vector<SourceSheet> source;
    if (sheetsEl) {
        std::size_t position = 0;
        for (const auto& el : xp::childrenNamed(book, *sheetsEl, "sheet")) {
            std::size_t i = position++;
            SourceSheet s;
            auto tag = el.startTag(book);
            s.sheetId = number(xp::attr(tag, "sheetId")).value_or(0);
            if (auto id = xp::attrLocal(tag, "id")) s.relId = xp::decodeXml(*id);
            s.relResolves = !s.relId.empty() && rels::byId(ctx.workbookRels, s.relId).has_value();
            s.element = std::string(el.whole(book));
            if (listed && i < listed->size()) {
                s.name = (*listed)[i].name;
                s.path = (*listed)[i].path;
                s.partExists = ctx.exists(s.path);
            }
            source.push_back(std::move(s));
        }
    }

    // Claims: a model sheet keeps the part it was read from; when copies of a
    // sheet share one, the copy still named like the source sheet wins, else
    // the first in tab order.
    std::vector<int> claim(wb.sheetCount(), -1);
    std::vector<bool> claimed(source.size(), false);
    for (int pass = 0; pass < 2; ++pass)
        for (std::size_t m = 0; m < wb.sheetCount(); ++m) {
            const Sheet& sh = wb.sheet(m);
            if (claim[m] >= 0 || !sh.sourcePart) continue;
            for (std::size_t i = 0; i < source.size(); ++i) {
                if (claimed[i] || !source[i].partExists || source[i].path != *sh.sourcePart) continue;
                if (pass == 0 && source[i].name != sh.name) continue;
                claim[m] = static_cast<int>(i);
                claimed[i] = true;
                break;
            }
        }

    bool listChanged = false;
    std::vector<std::pair<std::string, std::string>> renamed;
    // The new list in model order; `source` is the entry's old position (-1: new).
    struct Entry {
        std::string element;
        long long source = -1;
        std::size_t model = SIZE_MAX;
    };
    std::vector<Entry> list;
    long long nextSheetId = 0;
    for (const auto& s : source) nextSheetId = std::max(nextSheetId, s.sheetId);
    const auto rPrefix = root ? xp::prefixFor(root->startTag(book), rels::kOfficeRel) : std::nullopt;
    const std::string elPrefix = root ? std::string(xp::prefixOf(root->qname)) : std::string();

    for (std::size_t m = 0; m < wb.sheetCount(); ++m) {
        const Sheet& sh = wb.sheet(m);
        if (claim[m] >= 0) {
            const SourceSheet& s = source[static_cast<std::size_t>(claim[m])];
            out[m].path = s.path;
            if (s.name != sh.name) {
                listChanged = true;
                renamed.emplace_back(s.name, sh.name);
                auto el = xp::rootElement(s.element);
                list.push_back({xp::setAttr(el->startTag(s.element), "name", escapeXml(sh.name)) +
                                    s.element.substr(el->openEnd),
                                claim[m], m});
            } else {
                list.push_back({s.element, claim[m], m});
            }
            continue;
        }
        // A sheet new to the package: a worksheet part of its own.
        listChanged = true;
        out[m].isNew = true;
        // beside the workbook part, wherever the package keeps it
        const std::string folder = ctx.workbookPath.substr(0, ctx.workbookPath.rfind('/') + 1);
        out[m].path = ctx.freePath(folder + "worksheets/sheet", ".xml");
        ctx.set.put(out[m].path, "");  // reserve the name; the text comes later
        ctx.declare("/" + out[m].path, kWorksheetType);
        std::string id = ctx.addWorkbookRel(rels::relType("worksheet"), out[m].path.substr(folder.size()));
        std::string idAttr = rPrefix && !rPrefix->empty()
                                 ? *rPrefix + ":id=\"" + id + "\""
                                 : "xmlns:r=\"" + std::string(rels::kOfficeRel) + "\" r:id=\"" + id + "\"";
        list.push_back({xp::withPrefix("<sheet name=\"" + escapeXml(sh.name) + "\" sheetId=\"" +
                                           std::to_string(++nextSheetId) + "\" " + idAttr + "/>",
                                       elPrefix),
                        -1, m});
    }
    for (std::size_t i = 0; i < source.size(); ++i) {
        if (claimed[i]) continue;
        if (!source[i].partExists) {
            // Never in the model (its part is missing, or the reader did not
            // list it): kept where it stood, after the entry that preceded it.
            std::size_t at = 0;
            for (std::size_t k = 0; k < list.size(); ++k)
                if (list[k].source >= 0 && list[k].source < static_cast<long long>(i)) at = k + 1;
            list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), Entry{source[i].element, static_cast<long long>(i)});
            continue;
        }
        // Deleted in the model: the part, its relationships, its override and
        // its relationship from the workbook go.
        listChanged = true;
        calcChainStale = true;
        ctx.set.remove(source[i].path);
        if (ctx.pkg.contains(relationshipsPathFor(source[i].path))) ctx.set.remove(relationshipsPathFor(source[i].path));
        ctx.contentTypes = rels::removeOverride(ctx.contentTypes, "/" + source[i].path);
        if (!source[i].relId.empty()) ctx.workbookRels = rels::removeById(ctx.workbookRels, source[i].relId);
    }
    std::map<long long, long long> moved;  // old position -> new position
    std::string elements;
    for (std::size_t k = 0; k < list.size(); ++k) {
        if (list[k].source >= 0) {
            moved[list[k].source] = static_cast<long long>(k);
            if (list[k].source != static_cast<long long>(k)) listChanged = true;
        }
        if (list[k].model != SIZE_MAX) out[list[k].model].position = k;
        elements += list[k].element;
    }
    if (!listChanged || !sheetsEl) return out;

    // A kept entry whose relationship id names nothing was found by its
    // position alone; in a changed list that position names another part,
    // so it gets a relationship to the part it was read from.
    const std::string folder = ctx.workbookPath.substr(0, ctx.workbookPath.rfind('/') + 1);
    auto relationshipTo = [&](const std::string& path) {
        for (const auto& r : rels::relationships(ctx.workbookRels))
            if (r.targetMode != "External" && resolveFromWorkbook(ctx.workbookPath, r.target) == path) return r.id;
        const std::string target = path.starts_with(folder) ? path.substr(folder.size()) : "/" + path;
        return ctx.addWorkbookRel(rels::relType("worksheet"), target);
    };
    elements.clear();
    for (Entry& e : list) {
        if (e.source >= 0 && e.model != SIZE_MAX) {
            const SourceSheet& s = source[static_cast<std::size_t>(e.source)];
            if (!s.relResolves) {
                auto el = xp::rootElement(e.element);
                std::string tag(el->startTag(e.element));
                const bool hasPrefix = rPrefix && !rPrefix->empty();
                if (!hasPrefix && !xp::attr(tag, "xmlns:r")) tag = xp::setAttr(tag, "xmlns:r", rels::kOfficeRel);
                tag = xp::setAttr(tag, (hasPrefix ? *rPrefix : std::string("r")) + ":id", relationshipTo(s.path));
                e.element = tag + e.element.substr(el->openEnd);
            }
        }
        elements += e.element;
    }

    std::string bookText = xp::splice(book, sheetsEl->openEnd, sheetsEl->closeBegin, elements);
    if (sheetsEl->selfClosing) {
        std::string tag(sheetsEl->startTag(book));
        tag = tag.substr(0, tag.rfind('/')) + ">" + elements + "</" + std::string(sheetsEl->qname) + ">";
        bookText = xp::splice(book, sheetsEl->begin, sheetsEl->end, tag);
    }
    std::size_t count = wb.sheetCount();
    bookText = remapDefinedNames(bookText, moved, renamed);
    bookText = remapViews(bookText, moved, std::max<std::size_t>(count, 1));
    ctx.workbook = std::move(bookText);
    return out;
}

std::string patchDefinedNames(std::string_view text, const Workbook& wb) {
    if (!wb.definedNames) return std::string(text);
    auto root = xp::rootElement(text);
    if (!root) return std::string(text);
    auto names = xp::firstChild(text, *root, "definedNames");
    if (!names) return std::string(text);
    std::string out;
    std::size_t at = 0;
    for (const auto& dn : xp::childrenNamed(text, *names, "definedName")) {
        if (dn.selfClosing) continue;
        const std::string tag(dn.startTag(text));
        const auto name = xp::attr(tag, "name");
        if (!name || isBuiltInName(xp::decodeXml(*name))) continue;
        std::optional<std::string> sheet;
        if (auto local = number(xp::attr(tag, "localSheetId"))) {
            if (*local < 0 || *local >= static_cast<long long>(wb.sheetCount())) continue;
            sheet = wb.sheet(static_cast<std::size_t>(*local)).name;
        }
        const std::string decodedName = xp::decodeXml(*name);
        const DefinedName* model = nullptr;
        for (const DefinedName& n : wb.definedNames->all())
            if (n.name == decodedName && n.sheet == sheet) model = &n;
        if (!model || model->formula == model->written) continue;  // the model did not change it
        std::string_view body = dn.inner(text);
        std::string written = xp::decodeXml(body);
        if ((written.starts_with('=') ? written.substr(1) : written) == model->formula) continue;
        out.append(text.substr(at, static_cast<std::size_t>(body.data() - text.data()) - at));
        out += escapeXml(model->formula);
        at = static_cast<std::size_t>(body.data() - text.data()) + body.size();
    }
    if (at == 0) return std::string(text);
    out.append(text.substr(at));
    return out;
}

std::string setFilterDatabaseName(std::string_view text, std::size_t position, const Sheet& sheet) {
    auto root = xp::rootElement(text);
    if (!root) return std::string(text);
    const std::string prefix(xp::prefixOf(root->qname));
    std::string value;
    if (sheet.autoFilter) {
        const CellRange& r = *sheet.autoFilter;
        auto abs = [](long long row, long long col) { return "$" + columnLetters(col) + "$" + std::to_string(row); };
        value = sheetNameForFormula(sheet.name) + "!" + abs(std::min(r.r1, r.r2), std::min(r.c1, r.c2)) + ":" +
                abs(std::max(r.r1, r.r2), std::max(r.c1, r.c2));
    }
    auto names = xp::firstChild(text, *root, "definedNames");
    if (names) {
        for (const auto& dn : xp::childrenNamed(text, *names, "definedName")) {
            auto tag = dn.startTag(text);
            auto name = xp::attr(tag, "name");
            auto local = number(xp::attr(tag, "localSheetId"));
            if (!name || *name != "_xlnm._FilterDatabase" || !local || *local != static_cast<long long>(position)) continue;
            if (value.empty()) return xp::splice(text, dn.begin, dn.end, "");
            if (!dn.selfClosing && xp::decodeXml(dn.inner(text)) == value) return std::string(text);
            std::string el = std::string(tag);
            if (dn.selfClosing) el = el.substr(0, el.rfind('/')) + ">";
            return xp::splice(text, dn.begin, dn.end, el + escapeXml(value) + "</" + std::string(dn.qname) + ">");
        }
    }
    if (value.empty()) return std::string(text);
    std::string el = xp::withPrefix("<definedName name=\"_xlnm._FilterDatabase\" localSheetId=\"" + std::to_string(position) +
                                        "\" hidden=\"1\">" + escapeXml(value) + "</definedName>",
                                    prefix);
    if (names) {
        if (names->selfClosing) return xp::insertChildInOrder(text, *names, "", {}, el);
        return xp::splice(text, names->closeBegin, names->closeBegin, el);
    }
    return xp::insertChildInOrder(text, *root, "definedNames", xp::workbookOrder(),
                                  xp::withPrefix("<definedNames>", prefix) + el + xp::withPrefix("</definedNames>", prefix));
}

void dropCalcChain(PatchContext& ctx) {
    const std::string path = "xl/calcChain.xml";
    if (!ctx.exists(path)) return;
    ctx.set.remove(path);
    ctx.contentTypes = rels::removeOverride(ctx.contentTypes, "/" + path);
    for (const auto& r : rels::relationships(ctx.workbookRels))
        if (resolveWorkbookTarget(r.target) == path) ctx.workbookRels = rels::removeById(ctx.workbookRels, r.id);
}

}  // namespace qz
