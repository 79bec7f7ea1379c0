// Cells, rows, columns and merges as worksheet XML.
#include <algorithm>
#include <charconv>
#include <cmath>

#include "engine/model/address.h"
#include "engine/model/numeric_text.h"
#include "files/xlsx/links_write.h"
#include "files/xlsx/writer_xml.h"
#include "files/xlsx/writer_sheetdata.h"

namespace qz {

namespace {

// to_chars writes the decimal form without locale effects, and 24 bytes hold any long long with
// its sign.
void appendInt(std::string& out, long long v) {
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

// Column numbers become letters in bijective base 26, least significant first and then emitted in
// reverse. For example, col 28 gives 'B', then c = 27 / 26 = 1 gives 'A', so the key is "AB" plus
// the row. A column of 0 or less yields no letters.
void appendKey(std::string& out, int row, int col) {
    char letters[8];
    int n = 0;
    for (long long c = col; c > 0; c = (c - 1) / 26) letters[n++] = static_cast<char>('A' + (c - 1) % 26);
    while (n > 0) out += letters[--n];
    appendInt(out, row);
}

// Numbers as the shortest text that reads back as the same double.
void appendNumber(std::string& out, double v) {
    // Whole values under 1e15 in magnitude print as plain integers (3.0 gives "3"), and the bound
    // keeps the cast to long long in range. Every other value goes through numberToText.
    if (v == std::floor(v) && std::fabs(v) < 1e15) {
        appendInt(out, static_cast<long long>(v));
        return;
    }
    out += numberToText(v);
}

// Wraps an escaped text in a v element, as used for error codes and the cached text results of
// formulas.
void appendEscapedValue(std::string& out, std::string_view text) {
    out += "<v>";
    xmlpatch::appendEscaped(out, text);
    out += "</v>";
}

}  // namespace

// The formula is passed through linkFormulaToIndexes only when a non-empty link list is given and
// the formula contains '['. Otherwise it is escaped as it stands.
std::string formulaXmlText(const std::string& formula, std::vector<ExternalLink>* links) {
    std::string out;
    if (links && !links->empty() && formula.find('[') != std::string::npos)
        xmlpatch::appendEscapedFormula(out, linkFormulaToIndexes(formula, *links));
    else
        xmlpatch::appendEscapedFormula(out, formula);
    return out;
}

// The t attribute is chosen here. A formula cell gets b, e or str from its cached value. A plain
// text cell gets s when the shared-string index holds its text, and inlineStr when it does not or
// when there is no index.
void appendCellXml(std::string& out, const Cell& cell, const CellWriteContext& ctx) {
    const CellValue& v = cell.value;
    // A number the file format cannot spell (infinite, not a number) is
    // written as the error a spreadsheet shows for it.
    const bool badNumber = v.isNumber() && !std::isfinite(v.asNumber());
    // A null type means a number or an empty value, so no t attribute is written and the value
    // reads as numeric.
    const char* type = nullptr;
    std::optional<int> sharedIndex;
    if (cell.hasFormula()) {
        if (v.isBoolean()) type = "b";
        else if (v.isError() || badNumber) type = "e";
        else if (v.isText()) type = "str";
    } else {
        if (v.isBoolean()) type = "b";
        else if (v.isError() || badNumber) type = "e";
        else if (v.isText()) {
            sharedIndex = ctx.strings ? ctx.strings->find(v.asText()) : std::nullopt;
            type = sharedIndex ? "s" : "inlineStr";
        }
    }
    out += "<c r=\"";
    appendKey(out, cell.row, cell.col);
    out += '"';
    // Style id 0 is left out; any other id is mapped through ctx.styleIndex before it is written.
    if (cell.styleId != 0) {
        out += " s=\"";
        appendInt(out, ctx.styleIndex(cell.styleId));
        out += '"';
    }
    if (type) {
        out += " t=\"";
        out += type;
        out += '"';
    }
    // A cell with neither formula nor value closes at once, so a styled blank cell keeps its s
    // attribute.
    const bool hasContent = cell.hasFormula() || !v.isNull();
    if (!hasContent) {
        out += "/>";
        return;
    }
    out += '>';
    if (cell.hasFormula()) {
        out += "<f>";
        out += formulaXmlText(cell.formulaText(), ctx.links);
        out += "</f>";
    }
    switch (v.kind()) {
        case CellValue::Kind::Null: break;
        case CellValue::Kind::Number:
            // Matches the t="e" chosen above: the infinite or not-a-number value is written as the
            // Num error's text.
            if (badNumber) {
                out += "<v>";
                out += errorText(ErrorCode::Num);
                out += "</v>";
            } else {
                out += "<v>";
                appendNumber(out, v.asNumber());
                out += "</v>";
            }
            break;
        case CellValue::Kind::Boolean: out += v.asBoolean() ? "<v>1</v>" : "<v>0</v>"; break;
        case CellValue::Kind::Error: appendEscapedValue(out, v.asError().code); break;
        case CellValue::Kind::Text:
            // A formula's text result is written as its cached value (t="str"), never as a
            // shared-string index.
            if (cell.hasFormula()) {
                appendEscapedValue(out, v.asText());
            } else if (sharedIndex) {
                out += "<v>";
                appendInt(out, *sharedIndex);
                out += "</v>";
            } else {
                // xml:space="preserve" keeps leading and trailing spaces of the inline text.
                out += "<is><t xml:space=\"preserve\">";
                xmlpatch::appendEscapedText(out, v.asText());
                out += "</t></is>";
            }
            break;
    }
    out += "</c>";
}

std::string cellXml(const Cell& cell, const CellWriteContext& ctx) {
    std::string out;
    appendCellXml(out, cell, ctx);
    return out;
}

// count and uniqueCount are both the number of texts, since each text is given once, in index
// order. The buffer is handed to the sink whenever it reaches 1 MiB, so the part is never held
// whole.
void writeSharedStrings(const std::vector<std::string>& texts, const ChunkSink& sink) {
    std::string o = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
    o += "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" count=\"";
    appendInt(o, static_cast<long long>(texts.size()));
    o += "\" uniqueCount=\"";
    appendInt(o, static_cast<long long>(texts.size()));
    o += "\">";
    for (const auto& t : texts) {
        o += "<si><t xml:space=\"preserve\">";
        xmlpatch::appendEscapedText(o, t);
        o += "</t></si>";
        if (o.size() >= (1u << 20)) {
            sink(o);
            o.clear();
        }
    }
    o += "</sst>";
    sink(o);
}

std::string sharedStringsXml(const std::vector<std::string>& texts) {
    std::string o;
    writeSharedStrings(texts, [&](std::string_view piece) { o += piece; });
    return o;
}

// A single cell is written as "A1", any larger range as "A1:B2".
std::string rangeText(const CellRange& r) {
    std::string o = cellKey(r.r1, r.c1);
    if (r.r1 != r.r2 || r.c1 != r.c2) o += ":" + cellKey(r.r2, r.c2);
    return o;
}

// Every record is marked customWidth and its width is clamped at 0. The stable sort keeps records
// with equal min in their list order.
std::string colsXml(const Sheet& sheet, const CellWriteContext& ctx) {
    if (sheet.columns->empty()) return {};
    // Programs reject column records out of order; the model appends new
    // one-column records at the end of its list.
    std::vector<const ColumnFormat*> cols;
    for (const auto& c : *sheet.columns) cols.push_back(&c);
    std::stable_sort(cols.begin(), cols.end(), [](const auto* a, const auto* b) { return a->min < b->min; });
    std::string o = "<cols>";
    for (const ColumnFormat* c : cols) {
        o += "<col min=\"" + std::to_string(c->min) + "\" max=\"" + std::to_string(c->max) + "\" width=\"" +
             numberToText(std::max(0.0, c->width)) + "\" customWidth=\"1\"";
        if (c->hidden) o += " hidden=\"1\"";
        if (c->styleId) o += " style=\"" + std::to_string(ctx.styleIndex(*c->styleId)) + "\"";
        o += "/>";
    }
    o += "</cols>";
    return o;
}

// Sorted cells are merged with the row records, which are iterated in ascending row order. A row
// with a record but no cells becomes an empty row element. A row with cells but no record gets
// only its r attribute.
void writeSheetData(const Sheet& sheet, const CellWriteContext& ctx, const ChunkSink& sink) {
    struct Entry {
        int row, col;
        const Cell* cell;
    };
    std::vector<Entry> entries;
    entries.reserve(sheet.cells.size());
    for (const Cell& c : sheet.cells) entries.push_back({c.row, c.col, &c});
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return a.row != b.row ? a.row < b.row : a.col < b.col; });
    const auto& rows = *sheet.rows;
    // Handed on a row at a time once this much has gathered.
    constexpr std::size_t kFlushBytes = 1u << 20;
    std::string o;
    o.reserve(kFlushBytes + 4096);
    o += "<sheetData>";
    auto rowIt = rows.begin();
    std::size_t i = 0;
    auto openRow = [&](int r) {
        o += "<row r=\"";
        appendInt(o, r);
        o += '"';
        auto rec = rows.find(r);
        if (rec != rows.end()) o += rowAttributes(rec->second, ctx.styleIds);
    };
    // Each turn takes the lower of the next cell's row and the next record's row. For example,
    // with records for rows 1 and 3 and cells only in row 3, row 1 is written as "<row r="1"
    // .../>" and then row 3 is written with its attributes and cells.
    while (i < entries.size() || rowIt != rows.end()) {
        // The flush is checked only between rows, so every piece handed to the sink ends on a row
        // boundary.
        if (o.size() >= kFlushBytes) {
            sink(o);
            o.clear();
        }
        int r = i < entries.size() ? entries[i].row : rowIt->first;
        if (rowIt != rows.end() && rowIt->first < r) r = rowIt->first;
        while (rowIt != rows.end() && rowIt->first <= r) ++rowIt;
        openRow(r);
        if (i >= entries.size() || entries[i].row != r) {
            o += "/>";
            continue;
        }
        o += '>';
        for (; i < entries.size() && entries[i].row == r; ++i) appendCellXml(o, *entries[i].cell, ctx);
        o += "</row>";
    }
    o += "</sheetData>";
    sink(o);
}

std::string sheetDataXml(const Sheet& sheet, const CellWriteContext& ctx) {
    std::string o;
    writeSheetData(sheet, ctx, [&](std::string_view piece) { o += piece; });
    return o;
}

// Unlike rangeText, every merge is written as a two-cell ref, even when both corners are the same
// cell.
std::string mergeCellsXml(const Sheet& sheet) {
    if (sheet.merges->empty()) return {};
    std::string o = "<mergeCells count=\"" + std::to_string(sheet.merges->size()) + "\">";
    for (const auto& m : *sheet.merges) o += "<mergeCell ref=\"" + cellKey(m.r1, m.c1) + ":" + cellKey(m.r2, m.c2) + "\"/>";
    o += "</mergeCells>";
    return o;
}

}  // namespace qz
