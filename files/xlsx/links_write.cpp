/*
 * Writes linked-workbook data back into a package. linkFormulaToIndexes rewrites references to
 * '[n]Sheet'!Cell, adding links as needed. For each link, writeExternalLinkParts then ensures that
 * the content types declare its part, the workbook rels point at it, the link part and its path
 * relationship exist, and the workbook part lists it under externalReferences. Edits are made on
 * text with the xmlpatch helpers, and a part goes into the ReplacementSet only when its text
 * changed. sheetNamesByLink gathers the sheet names formulas use, so a newly created link part can
 * list them.
 */
#include "files/xlsx/links_write.h"

#include <algorithm>
#include <cctype>
#include <map>

#include "engine/model/file_paths.h"
#include "files/xlsx/links_read.h"
#include "files/xlsx/package.h"
#include "files/xlsx/writer_rels.h"
#include "files/xlsx/xml_patch.h"

namespace qz {

namespace xp = xmlpatch;
using xmlpatch::escapeXml;

namespace {

const char* kLinkType = "application/vnd.openxmlformats-officedocument.spreadsheetml.externalLink+xml";

// ASCII-only lowercasing, used to compare part paths and relationship ids.
std::string lower(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string linkPart(int n) { return "xl/externalLinks/externalLink" + std::to_string(n) + ".xml"; }

// Sheet names each book's references use, in the order formulas name them:
// the new link part lists them so programs can resolve '[n]Sheet'!A1.
std::map<int, std::vector<std::string>> sheetNamesByLink(const Workbook& wb) {
    std::map<int, std::vector<std::string>> out;
    // Works on a copy, so books missing from the list get numbers here without changing wb;
    // wb.externalLinks must be set, since it is dereferenced.
    std::vector<ExternalLink> links = *wb.externalLinks;
    for (const auto& sheet : wb.sheets)
        for (const Cell& cell : sheet->cells) {
            if (!cell.hasFormula() || !mayHaveExternalRef(cell.formulaText())) continue;
            for (const ReferenceSpan& r : scanReferences("=" + cell.formulaText())) {
                if (!r.external || !r.sheet) continue;
                auto& names = out[findOrAddLink(links, *r.external).index];
                // Each sheet name is kept once, in the order it is first met.
                if (std::find(names.begin(), names.end(), *r.sheet) == names.end()) names.push_back(*r.sheet);
            }
        }
    return out;
}

std::string linkPartXml(const std::vector<std::string>& sheetNames) {
    std::string o = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                    "<externalLink xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
                    "<externalBook r:id=\"rId1\">";
    // The externalBook's r:id is always rId1, the id writeExternalLinkParts gives the path
    // relationship of a new link part.
    if (!sheetNames.empty()) {
        o += "<sheetNames>";
        for (const auto& n : sheetNames) o += "<sheetName val=\"" + escapeXml(n) + "\"/>";
        o += "</sheetNames>";
    }
    o += "</externalBook></externalLink>";
    return o;
}

// The id of the workbook relationship leading to link part n, if any.
std::optional<std::string> relIdFor(std::string_view relsText, int n) {
    const std::string want = lower(linkPart(n));
    for (const auto& r : rels::relationships(relsText))
        if (lower(resolveWorkbookTarget(r.target)) == want) return r.id;
    return std::nullopt;
}

bool workbookReferences(std::string_view wbText, const std::string& id) {
    auto root = xp::rootElement(wbText);
    if (!root) return false;
    auto refs = xp::firstChild(wbText, *root, "externalReferences");
    if (!refs) return false;
    for (const auto& r : xp::childrenNamed(wbText, *refs, "externalReference")) {
        auto v = xp::attrLocal(r.startTag(wbText), "id");
        // Ids are compared without regard to case, after decoding XML entities.
        if (v && lower(xp::decodeXml(*v)) == lower(id)) return true;
    }
    return false;
}

std::string addExternalReference(std::string_view wbText, const std::string& id) {
    auto root = xp::rootElement(wbText);
    if (!root) return std::string(wbText);
    // The new elements take the root's own namespace prefix. The id attribute reuses whatever
    // prefix the root binds to the relationships namespace; with none, or an empty one, the
    // element declares xmlns:r itself.
    const std::string prefix(xp::prefixOf(root->qname));
    auto rPrefix = xp::prefixFor(root->startTag(wbText), rels::kOfficeRel);
    std::string ref = rPrefix && !rPrefix->empty()
                          ? "<externalReference " + *rPrefix + ":id=\"" + escapeXml(id) + "\"/>"
                          : "<externalReference xmlns:r=\"" + std::string(rels::kOfficeRel) + "\" r:id=\"" +
                                escapeXml(id) + "\"/>";
    ref = xp::withPrefix(ref, prefix);
    if (auto refs = xp::firstChild(wbText, *root, "externalReferences")) {
        // An existing externalReferences gets the entry before its closing tag, or through
        // insertChildInOrder when it is self-closing; without one, a new block goes where the
        // workbook child order puts it.
        if (refs->selfClosing) return xp::insertChildInOrder(wbText, *refs, "", {}, ref);
        return xp::splice(wbText, refs->closeBegin, refs->closeBegin, ref);
    }
    std::string block = xp::withPrefix("<externalReferences>", prefix) + ref +
                        xp::withPrefix("</externalReferences>", prefix);
    return xp::insertChildInOrder(wbText, *root, "externalReferences", xp::workbookOrder(), block);
}

}  // namespace

std::string linkFormulaToIndexes(const std::string& formula, std::vector<ExternalLink>& links) {
    if (!mayHaveExternalRef(formula)) return formula;
    return rewriteExternalReferences(formula, [&](const ReferenceSpan& r, const std::string& cellPart) {
        int n = findOrAddLink(links, *r.external).index;
        return std::optional<std::string>("'[" + std::to_string(n) + "]" + r.sheet.value_or("") + "'!" + cellPart);
    });
}

std::string linkLocation(const std::string& target) {
    std::string p = fileUrlToPath(target);
    if (!isAbsolutePath(p)) {
        std::replace(p.begin(), p.end(), '\\', '/');
        return p;
    }
    std::replace(p.begin(), p.end(), '\\', '/');
    if (lower(p.substr(0, 7)) == "file://") return p;
    if (!p.empty() && p[0] == '/') p.erase(0, 1);
    return "file:///" + p;
}

void writeExternalLinkParts(ReplacementSet& set, const Workbook& wb, const PartReader& read) {
    const bool haveLinks = wb.externalLinks && !wb.externalLinks->empty();
    // With no links and nothing marked dirty there is nothing to write; a dirty but empty list
    // also returns at the next check, leaving existing link parts as they are.
    if (!haveLinks && !wb.externalLinksDirty) return;
    auto ct0 = read("[Content_Types].xml");
    auto rels0 = read("xl/_rels/workbook.xml.rels");
    auto book0 = read("xl/workbook.xml");
    // All three base parts must exist; if any is missing, nothing is written.
    if (!ct0 || !rels0 || !book0 || !haveLinks) return;
    std::string ct = *ct0, relsText = *rels0, book = *book0;
    auto sheetNames = sheetNamesByLink(wb);

    for (const ExternalLink& link : *wb.externalLinks) {
        // link.index sets the part name, so links numbered 1 and 3 write externalLink1.xml and
        // externalLink3.xml.
        const int n = link.index;
        const std::string part = linkPart(n);
        if (!rels::declaresPart(ct, "/" + part)) ct = rels::addOverride(ct, "/" + part, kLinkType);

        // A relationship that already leads to the part is reused; otherwise the next free id is
        // added, with the target relative to xl/.
        std::optional<std::string> id = relIdFor(relsText, n);
        if (!id) {
            id = rels::nextId(relsText);
            relsText = rels::add(relsText, *id, rels::relType("externalLink"),
                                 "externalLinks/externalLink" + std::to_string(n) + ".xml");
        }

        const std::string location = linkLocation(link.target);
        const std::string linkRels = relationshipsPathFor(part);
        // A new part lists the sheet names that formulas use with that book (none when the map has
        // no entry) and gets its path relationship as rId1.
        if (!read(part)) {
            set.put(part, linkPartXml(sheetNames[n]));
            set.put(linkRels, rels::add(rels::emptyPart(), "rId1", rels::relType("externalLinkPath"), location, true));
        } else if (wb.externalLinksDirty) {
            // The link was pointed at another file: its part (cached values,
            // sheet names) stays; only the path relationship follows.
            auto text = read(linkRels);
            auto list = text ? rels::relationships(*text) : std::vector<rels::Relationship>{};
            // A part whose rels are missing or empty gets a fresh path relationship; otherwise the
            // first relationship's target is replaced only when its path differs from the new
            // location.
            if (list.empty()) {
                set.put(linkRels, rels::add(rels::emptyPart(), "rId1", rels::relType("externalLinkPath"), location, true));
            } else if (fileUrlToPath(list.front().target) != fileUrlToPath(location)) {
                set.put(linkRels, rels::setTarget(*text, list.front().id, location));
            }
        }

        // Runs for new and existing links alike, so a workbook part lacking the entry for a link
        // gets it back.
        if (!workbookReferences(book, *id)) book = addExternalReference(book, *id);
    }
    // Only parts whose text changed are put into the set.
    if (ct != *ct0) set.put("[Content_Types].xml", ct);
    if (relsText != *rels0) set.put("xl/_rels/workbook.xml.rels", relsText);
    if (book != *book0) set.put("xl/workbook.xml", book);
}

}  // namespace qz
