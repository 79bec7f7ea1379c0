/*
 * Turns pasted clipboard content into rows of string fields. parseTsv splits plain text first into
 * lines, then each line at tabs. parseHtmlTable parses HTML with Gumbo and finds the first table
 * in document order. collectRows then walks that table's own rows, and cellText turns each cell's
 * descendant text into a field. Every field is copied into a std::string before the parse tree is
 * freed.
 */
#include "files/csv/clipboard_text.h"

#include <gumbo.h>

#include <memory>

#include "engine/model/text_trim.h"

namespace qz {

std::vector<std::vector<std::string>> parseTsv(std::string_view text) {
    std::vector<std::string> lines;
    std::string line;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\r' || c == '\n') {
            // A CR followed directly by LF counts as one break, so "a\r\nb" gives two lines with
            // no empty one between them.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            lines.push_back(std::move(line));
            line.clear();
        } else {
            line += c;
        }
    }
    // The piece after the last line break; dropped when empty.
    if (!line.empty()) lines.push_back(std::move(line));
    // An empty line in the middle of the text stays, as a row holding one empty field.
    std::vector<std::vector<std::string>> rows;
    for (const std::string& l : lines) {
        std::vector<std::string> fields;
        std::size_t start = 0;
        while (true) {
            std::size_t tab = l.find('\t', start);
            // When no tab follows, the rest of the line is the last field, so "a\tb\t" gives "a",
            // "b" and "".
            fields.push_back(l.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
            if (tab == std::string::npos) break;
            start = tab + 1;
        }
        rows.push_back(std::move(fields));
    }
    return rows;
}

namespace {

// The type is checked first because v is a union, and v.element holds data only for element nodes.
bool isElement(const GumboNode* n, GumboTag tag) {
    return n->type == GUMBO_NODE_ELEMENT && n->v.element.tag == tag;
}

const GumboNode* firstTable(const GumboNode* n) {
    if (isElement(n, GUMBO_TAG_TABLE)) return n;
    // Only element and document nodes are searched, so a table inside a template node is not
    // found.
    if (n->type != GUMBO_NODE_ELEMENT && n->type != GUMBO_NODE_DOCUMENT) return nullptr;
    const GumboVector& kids = n->type == GUMBO_NODE_DOCUMENT ? n->v.document.children : n->v.element.children;
    for (unsigned i = 0; i < kids.length; ++i)
        if (const GumboNode* t = firstTable(static_cast<const GumboNode*>(kids.data[i]))) return t;
    return nullptr;
}

// Text, whitespace and CDATA are joined in document order through nested elements; comments add
// nothing.
void appendText(const GumboNode* n, std::string& out) {
    switch (n->type) {
        case GUMBO_NODE_TEXT:
        case GUMBO_NODE_WHITESPACE:
        case GUMBO_NODE_CDATA: out += n->v.text.text; break;
        case GUMBO_NODE_ELEMENT:
        case GUMBO_NODE_TEMPLATE:
            for (unsigned i = 0; i < n->v.element.children.length; ++i)
                appendText(static_cast<const GumboNode*>(n->v.element.children.data[i]), out);
            break;
        default: break;
    }
}

std::string cellText(const GumboNode* cell) {
    std::string raw;
    appendText(cell, raw);
    std::string out;
    out.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i) {
        // A cell padded with no-break spaces ends up with plain spaces before trimming.
        if (raw[i] == '\xC2' && i + 1 < raw.size() && raw[i + 1] == '\xA0') {
            out += ' ';
            ++i;
        } else {
            out += raw[i];
        }
    }
    std::string_view trimmed = trimUnicodeSpace(out);
    // Only the end of the trimmed view sets the length. A view at offset 2 with length 3 keeps 5
    // bytes, so anything before the view stays in out.
    std::size_t keep = trimmed.empty() ? 0 : static_cast<std::size_t>(trimmed.data() - out.data()) + trimmed.size();
    out.resize(keep);
    return out;
}

// Rows of this table only: rows of tables nested in its cells are not its own.
void collectRows(const GumboNode* n, std::vector<std::vector<std::string>>& rows) {
    const GumboVector& kids = n->v.element.children;
    for (unsigned i = 0; i < kids.length; ++i) {
        auto* k = static_cast<const GumboNode*>(kids.data[i]);
        if (k->type != GUMBO_NODE_ELEMENT) continue;
        GumboTag tag = k->v.element.tag;
        // Each tr gives one row, even one with no td or th cells, and that row is then empty.
        if (tag == GUMBO_TAG_TR) {
            std::vector<std::string> row;
            const GumboVector& cells = k->v.element.children;
            for (unsigned j = 0; j < cells.length; ++j) {
                auto* c = static_cast<const GumboNode*>(cells.data[j]);
                if (isElement(c, GUMBO_TAG_TD) || isElement(c, GUMBO_TAG_TH)) row.push_back(cellText(c));
            }
            rows.push_back(std::move(row));
        } else if (tag == GUMBO_TAG_THEAD || tag == GUMBO_TAG_TBODY || tag == GUMBO_TAG_TFOOT) {
            collectRows(k, rows);
        }
    }
}

}  // namespace

std::optional<std::vector<std::vector<std::string>>> parseHtmlTable(std::string_view html) {
    std::unique_ptr<GumboOutput, void (*)(GumboOutput*)> doc(
        gumbo_parse_with_options(&kGumboDefaultOptions, html.data(), html.size()),
        [](GumboOutput* o) { gumbo_destroy_output(&kGumboDefaultOptions, o); });
    // A null parse or a document with no table gives nullopt; a table with no rows gives an empty
    // vector.
    if (!doc) return std::nullopt;
    const GumboNode* table = firstTable(doc->document);
    if (!table) return std::nullopt;
    std::vector<std::vector<std::string>> rows;
    collectRows(table, rows);
    return rows;
}

}  // namespace qz
