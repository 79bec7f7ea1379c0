/*
 * Builds and applies the list of linked workbooks. readExternalLinks walks the workbook part's
 * externalReferences with the text patcher, follows each relationship id to a link part, and takes
 * that part's first relationship as the file location. findOrAddLink matches an external reference
 * against the list by book number, display name or path, and appends a new entry when nothing
 * matches; collectExternalLinks feeds it every external reference in the sheets' formulas.
 * rewriteExternalReferences swaps reference text through a callback, and linkFormulaToPaths uses
 * it to turn book numbers into file names.
 */
#include "files/xlsx/links_read.h"

#include <algorithm>

#include "engine/formula/unicode_text.h"
#include "engine/model/address.h"
#include "engine/model/file_paths.h"
#include "files/xlsx/package.h"
#include "files/xlsx/xml_patch.h"

namespace qz {

namespace {

// Normalises a path for equality: file URLs become paths, backslashes become slashes and case is
// folded, so slash and backslash forms that differ only in case compare equal.
std::string comparablePath(std::string_view p) {
    std::string s = fileUrlToPath(p);
    std::replace(s.begin(), s.end(), '\\', '/');
    return lowerText(s);
}

// The reference's own corners as a key; ":" and the second corner are added only when the span
// covers more than one cell.
std::string ownKey(const ReferenceSpan& r) {
    std::string k = cellKey(r.r1, r.c1);
    if (r.r1 != r.r2 || r.c1 != r.c2) k += ":" + cellKey(r.r2, r.c2);
    return k;
}

}  // namespace

std::vector<ExternalLink> readExternalLinks(const ReadPartFn& readPart, std::string_view workbookText,
                                            const std::map<std::string, std::string>& rels) {
    std::vector<ExternalLink> out;
    // Found in the text as the saving patcher finds them, so a workbook part
    // damaged before this list reads with the links a save keeps.
    namespace xp = xmlpatch;
    const auto root = xp::rootElement(workbookText);
    const auto refs = root ? xp::firstChild(workbookText, *root, "externalReferences") : std::nullopt;
    if (!refs) return out;
    // position counts every externalReference element, skipped ones included, and only names the
    // "BookN.xlsx" fallback; link.index counts the links actually kept.
    int position = 0;
    for (const xp::Element& ref : xp::childrenNamed(workbookText, *refs, "externalReference")) {
        ++position;
        auto id = xp::attrLocal(ref.startTag(workbookText), "id");
        if (!id) continue;
        auto rel = rels.find(xp::decodeXml(*id));
        if (rel == rels.end()) continue;
        std::string_view target = rel->second;
        // Strips a leading "/" or "./" so the target can be placed under xl/, e.g.
        // "externalLinks/externalLink1.xml" becomes "xl/externalLinks/externalLink1.xml".
        if (target.starts_with("/")) target.remove_prefix(1);
        else if (target.starts_with("./")) target.remove_prefix(2);
        std::string partPath(target);
        if (!partPath.starts_with("xl/")) partPath = "xl/" + partPath;
        std::replace(partPath.begin(), partPath.end(), '\\', '/');
        std::string location;
        // Only the link part's first relationship is read; a missing or empty rels part leaves
        // location empty, and the name falls back below.
        if (auto relsText = readPart(relationshipsPathFor(partPath))) {
            auto list = readRelationshipList(*relsText);
            if (!list.empty()) location = list.front().target;
        }
        ExternalLink link;
        std::string path = fileUrlToPath(location);
        link.index = static_cast<int>(out.size()) + 1;
        // With no location, the link is named "Book<position>.xlsx" and its target is that same
        // name.
        link.displayName = baseName(path.empty() ? "Book" + std::to_string(position) + ".xlsx" : path);
        link.target = path.empty() ? link.displayName : path;
        out.push_back(std::move(link));
    }
    return out;
}

ExternalLink& findOrAddLink(std::vector<ExternalLink>& links, const ExternalRef& ref) {
    // The name to match is the reference's file, else baseName of its path.
    std::string name = !ref.file.empty() ? ref.file : ref.path ? baseName(*ref.path) : std::string();
    std::string lname = lowerText(name);
    std::optional<std::string> refPath;
    if (ref.path) refPath = comparablePath(*ref.path);
    for (ExternalLink& link : links) {
        // Any one of three tests matches: equal book number, the same display name ignoring case,
        // or the same comparable path. The first matching link in list order wins.
        bool match = (ref.index && *ref.index == link.index) || (!lname.empty() && lname == lowerText(link.displayName)) ||
                     (refPath && *refPath == comparablePath(link.target));
        if (!match) continue;
        // A match fills an empty target or display name from the reference, but never overwrites
        // one already set.
        if (link.target.empty() && ref.path) link.target = *ref.path;
        if (link.displayName.empty() && !ref.file.empty()) link.displayName = ref.file;
        return link;
    }
    ExternalLink link;
    // A new link is numbered one past the list size, so a list numbered 1..n stays dense. Its
    // display name falls back from file, to baseName of the path, to "Book<index>.xlsx".
    link.index = static_cast<int>(links.size()) + 1;
    link.displayName = !ref.file.empty()               ? ref.file
                       : ref.path && !ref.path->empty() ? baseName(*ref.path)
                                                        : "Book" + std::to_string(link.index) + ".xlsx";
    // A reference without a path gets its display name as its target.
    link.target = ref.path ? *ref.path : link.displayName;
    links.push_back(std::move(link));
    return links.back();
}

std::vector<ExternalLink> collectExternalLinks(const std::vector<Cow<Sheet>>& sheets, const std::vector<ExternalLink>& links) {
    std::vector<ExternalLink> out = links;
    // Moving a formula changes none of its books, so a formula shared by many
    // cells is read once, as it is written.
    const Formula* last = nullptr;
    for (const auto& sheet : sheets)
        for (const Cell& cell : sheet->cells) {
            const Formula* f = cell.formula.get();
            // f == last only skips consecutive cells sharing one Formula object; a shared formula
            // met again later is scanned again, and findOrAddLink then matches the links it
            // already added.
            if (!f || f == last) continue;
            last = f;
            if (!mayHaveExternalRef(f->text())) continue;
            for (const ReferenceSpan& r : scanReferences("=" + f->text()))
                if (r.external) findOrAddLink(out, *r.external);
        }
    return out;
}

std::string rewriteExternalReferences(std::string_view formula, const ExternalReplaceFn& replace) {
    // A formula without "=" is scanned with one prepended, which shifts every span by one; shift
    // takes it back off, e.g. a span at 1 in "=[1]S!A1" is at 0 in "[1]S!A1".
    bool hadEquals = !formula.empty() && formula.front() == '=';
    std::string scanned = hadEquals ? std::string(formula) : "=" + std::string(formula);
    auto refs = scanReferences(scanned);
    std::string out(formula);
    std::size_t shift = hadEquals ? 0 : 1;
    // Replacing from the last span backward keeps the offsets of earlier spans valid even when a
    // replacement changes the text's length.
    for (auto it = refs.rbegin(); it != refs.rend(); ++it) {
        if (!it->external) continue;
        auto bang = it->text.rfind('!');
        std::string cellPart = bang == std::string::npos ? ownKey(*it) : it->text.substr(bang + 1);
        auto rep = replace(*it, cellPart);
        // A span that starts inside the prepended "=", is reversed, or ends past the text is left
        // untouched.
        if (!rep || it->start < shift || it->end < it->start) continue;
        std::size_t start = it->start - shift, end = it->end - shift;
        if (end > out.size()) continue;
        out.replace(start, end - start, *rep);
    }
    return out;
}

std::string linkFormulaToPaths(std::string_view formula, const std::vector<ExternalLink>& links) {
    if (!mayHaveExternalRef(formula)) return std::string(formula);
    return rewriteExternalReferences(formula, [&](const ReferenceSpan& r, const std::string& cellPart) -> std::optional<std::string> {
        const ExternalRef& ext = *r.external;
        const ExternalLink* link = nullptr;
        // A link is sought first by book number, then by display name ignoring case.
        for (const auto& l : links)
            if (ext.index && *ext.index == l.index) { link = &l; break; }
        if (!link && !ext.file.empty()) {
            std::string lf = lowerText(ext.file);
            for (const auto& l : links)
                if (lowerText(l.displayName) == lf) { link = &l; break; }
        }
        std::string file = link && !link->displayName.empty() ? link->displayName : ext.file;
        if (file.empty()) return std::nullopt;
        // The path comes from the link unless the link's target is only its display name; then the
        // reference's own path is used. A path equal to the file name is dropped, so no folder is
        // written.
        std::string path = (!link || link->target == link->displayName) ? ext.path.value_or("") : link->target;
        if (path == file) path.clear();
        return externalRefText(file, path, r.sheet.value_or(""), cellPart);
    });
}

}  // namespace qz
