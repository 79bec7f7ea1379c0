// External links: finding linked workbooks, reading them, and updating links.
#include "engine/recalc/external.h"

#include <algorithm>

#include "engine/formula/coerce.h"
#include "engine/formula/unicode_text.h"
#include "engine/model/file_paths.h"
#include "engine/recalc/recalc.h"

namespace qz {

namespace {

// Turns backslashes into slashes and lowercases, so that "C:\Data\Book.xlsx" and
// "c:/data/book.xlsx" compare equal in the last fallback of findExternalBook.
std::string normalisedPath(std::string_view p) {
    std::string s(p);
    std::replace(s.begin(), s.end(), '\\', '/');
    return lowerText(s);
}

}  // namespace

// Walks the tree depth first and returns true at the first Ref or Range node marked external; only
// Unary, Percent, Binary and Call nodes have their arguments walked, and null arguments are
// skipped.
bool hasExternalRef(const FormulaNode& tree) {
    // An explicit stack: hand-built trees may be deeper than recursion allows.
    std::vector<const FormulaNode*> todo{&tree};
    while (!todo.empty()) {
        const FormulaNode* n = todo.back();
        todo.pop_back();
        switch (n->kind) {
            case FormulaNode::Kind::Ref:
            case FormulaNode::Kind::Range:
                if (n->as<ReferenceNode>().external) return true;
                break;
            case FormulaNode::Kind::Unary:
            case FormulaNode::Kind::Percent:
            case FormulaNode::Kind::Binary:
            case FormulaNode::Kind::Call:
                for (const NodePtr& a : n->args)
                    if (a) todo.push_back(a.get());
                break;
            default: break;
        }
    }
    return false;
}

// Tries three matches in order. First, the link list: a link matching the reference's index or its
// file name (ignoring case) yields the book loaded at that link's resolved path. Second, a loaded
// book whose path has the same base name. Third, a loaded book at the same normalised path. It
// returns null when none match or no books are loaded.
WorkbookPtr findExternalBook(const Workbook& wb, const ExternalRef& ref) {
    if (!wb.externalBooks || wb.externalBooks->empty()) return nullptr;
    const auto& books = *wb.externalBooks;
    if (wb.externalLinks) {
        const std::string file = lowerText(ref.file);
        for (const ExternalLink& link : *wb.externalLinks) {
            bool byIndex = ref.index && link.index == *ref.index;
            // An index-only reference has no file name; it must not match a link without one.
            bool byName = !file.empty() && lowerText(link.displayName) == file;
            if (!byIndex && !byName) continue;
            if (link.resolvedPath)
                if (auto it = books.find(*link.resolvedPath); it != books.end()) return it->second;
            // When the first matching link has no resolved path, or no book is loaded there, the
            // search stops scanning links and falls through to the name match below.
            break;  // only the first such link counts
        }
    }
    // The reference's file name is preferred. Without one, the base name of its path is used, and
    // with neither the name match is skipped.
    const std::string name = lowerText(!ref.file.empty() ? ref.file : ref.path ? baseName(*ref.path) : std::string());
    if (!name.empty())
        for (const auto& [path, book] : books)
            if (lowerText(baseName(path)) == name) return book;
    if (ref.path) {
        const std::string want = normalisedPath(*ref.path);
        for (const auto& [path, book] : books)
            if (normalisedPath(path) == want) return book;
    }
    return nullptr;
}

CellValue externalValue(const Workbook& wb, const ExternalRef& ref, const std::string& sheetName, long long row,
                        long long col) {
    WorkbookPtr book = findExternalBook(wb, ref);
    if (!book) fail(ErrorCode::Ref);
    auto i = book->findSheet(sheetName);
    if (!i) fail(ErrorCode::Ref);
    const Sheet& s = book->sheet(*i);
    // A cell inside a merged area reads its top-left cell, as evaluation does on the workbook's
    // own sheets.
    if (auto tl = s.mergeTopLeft(row, col)) {
        row = tl->row;
        col = tl->col;
    }
    const Cell* c = s.cells.find(row, col);
    // A cell with nothing stored reads as an empty value, not #REF!.
    return c ? c->value : CellValue();
}

// Candidates come in this order: the target's file name beside the workbook, then the target
// relative to the workbook's folder (only when not absolute), then the target as given, then its
// bare name. Empty and repeated paths are dropped.
std::vector<std::string> linkCandidates(const std::string& workbookPath, const std::string& target) {
    const std::string t = fileUrlToPath(target);
    const std::string name = baseName(t);
    const bool absolute = isAbsolutePath(t);
    std::vector<std::string> out;
    auto add = [&](std::string p) {
        if (!p.empty() && std::find(out.begin(), out.end(), p) == out.end()) out.push_back(std::move(p));
    };
    if (!workbookPath.empty()) {
        const std::string dir = dirName(workbookPath);
        add(joinPath(dir, name));
        if (!absolute) add(joinPath(dir, t));
    }
    if (absolute) add(t);
    add(t);
    add(name);
    return out;
}

// Works on a copy of the links and stores it back. Clearing the resolved path and resetting the
// status forces the next updateLinks to locate the file again. An unknown index leaves the
// workbook untouched, dirty flags included.
void changeLinkSource(Workbook& wb, int index, const std::string& path) {
    if (!wb.externalLinks) return;
    std::vector<ExternalLink> links = *wb.externalLinks;
    auto it = std::find_if(links.begin(), links.end(), [&](const ExternalLink& l) { return l.index == index; });
    if (it == links.end()) return;  // no such link: nothing changes
    it->target = path;
    it->displayName = baseName(path);
    it->resolvedPath.reset();
    it->status = "unknown";
    wb.externalLinks = std::move(links);
    wb.externalLinksDirty = true;
    wb.dirty = true;
    wb.externalMode = "pending";
}

// Each link tries its candidates in order. The first one that reads and parses as a workbook is
// recalculated and kept under its path. A link with no loadable candidate is marked missing.
std::vector<ExternalLink> updateLinks(Workbook& wb, const ReadBytesFn& readBytes, const ReadWorkbookFn& reader) {
    std::vector<ExternalLink> links = wb.externalLinks.value_or(std::vector<ExternalLink>{});
    // Books loaded earlier are kept; a new load at the same path replaces the old one.
    std::map<std::string, WorkbookPtr> books = wb.externalBooks.value_or(std::map<std::string, WorkbookPtr>{});
    const std::string base = wb.sourcePath.value_or(std::string());
    for (ExternalLink& link : links) {
        bool loaded = false;
        // Without a package reader no candidate can be read as a workbook.
        for (const std::string& path : reader ? linkCandidates(base, link.target) : std::vector<std::string>{}) {
            try {
                std::string bytes = readBytes(path);
                Workbook book = reader(bytes, baseName(path));
                book.sourcePath = path;
                book.externalMode = "cached";  // one level deep: its own links keep stored values
                recalculate(book);
                books[path] = std::make_shared<const Workbook>(std::move(book));
            } catch (...) {
                continue;  // unreadable or not a workbook: try the next candidate
            }
            link.resolvedPath = path;
            if (std::string name = baseName(path); !name.empty()) link.displayName = name;
            link.status = "ok";
            loaded = true;
            break;
        }
        if (!loaded) link.status = "missing";
    }
    wb.externalLinks = links;
    wb.externalBooks = std::move(books);
    wb.externalMode = "live";
    // Runs after the books and the live mode are stored, so formulas with external references read
    // the newly loaded books.
    recalculate(wb);
    return links;
}

}  // namespace qz
