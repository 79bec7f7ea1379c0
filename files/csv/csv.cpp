#include "files/csv/csv.h"
#include "files/csv/text_encoding.h"

#include <algorithm>
#include <map>

#include "engine/edits/clipboard.h"
#include "engine/model/cell_input.h"
#include "engine/recalc/recalc.h"
#include "files/xlsx/reader.h"

namespace qz {

namespace {

std::string_view dropBom(std::string_view s) {
    if (s.size() >= 3 && s.substr(0, 3) == "\xEF\xBB\xBF") s.remove_prefix(3);
    return s;
}

// CR LF and lone CR become LF, in place (the text never grows), so a large
// file is not held twice.
std::string normalizeLineEnds(std::string s) {
    std::size_t to = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\r') {
            s[to++] = '\n';
            if (i + 1 < s.size() && s[i + 1] == '\n') ++i;
        } else {
            s[to++] = s[i];
        }
    }
    s.resize(to);
    return s;
}

// Fields of the first record found in one line (1 when there is none).
std::size_t firstRecordWidth(std::string_view line, char d) {
    auto records = splitCsvRecords(line, d);
    return records.empty() ? 1 : records.front().size();
}

// fileName without its last extension, at most 31 UTF-16 units, else "Sheet1".
std::string sheetNameFor(const std::string& fileName) {
    std::string base = fileName;
    std::size_t dot = base.rfind('.');
    if (dot != std::string::npos && dot + 1 < base.size()) base.erase(dot);
    std::size_t i = 0, units = 0;
    while (i < base.size()) {
        unsigned char c = static_cast<unsigned char>(base[i]);
        std::size_t len = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        std::size_t w = len == 4 ? 2 : 1;
        if (units + w > 31) break;
        units += w;
        i += len;
    }
    base.erase(std::min(i, base.size()));
    return base.empty() ? "Sheet1" : base;
}

std::string csvField(const std::string& s) {
    if (s.find_first_of("\",\n\r") == std::string::npos) return s;
    std::string out = "\"";
    for (char c : s) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
    return out;
}

}  // namespace

namespace {

// One pass over the text handing each record taken to `take` (which may
// move its fields out); splitCsvRecords and the workbook import share it.
// Runs of plain characters are copied whole, not one character at a time.
template <class Take>
void forEachCsvRecord(std::string_view text, char d, Take&& take) {
    std::vector<std::string> record;
    std::string field;
    bool inQuotes = false;
    auto endRecord = [&] {
        record.push_back(std::move(field));
        field.clear();
        if (record.size() > 1 || !record.front().empty()) take(record);
        record.clear();
    };
    bool special[256] = {};
    special[static_cast<unsigned char>('"')] = special[static_cast<unsigned char>(d)] = special['\n'] = true;
    for (std::size_t i = 0; i < text.size();) {
        if (inQuotes) {
            const std::size_t q = text.find('"', i);
            if (q == std::string_view::npos) {
                field.append(text.substr(i));
                break;
            }
            field.append(text.substr(i, q - i));
            if (q + 1 < text.size() && text[q + 1] == '"') {
                field += '"';
                i = q + 2;
            } else {
                inQuotes = false;
                i = q + 1;
            }
            continue;
        }
        std::size_t j = i;
        while (j < text.size() && !special[static_cast<unsigned char>(text[j])]) ++j;
        field.append(text.substr(i, j - i));
        if (j == text.size()) break;
        const char c = text[j];
        if (c == '"') {
            inQuotes = true;
        } else if (c == d) {
            record.push_back(std::move(field));
            field.clear();
        } else {
            endRecord();
        }
        i = j + 1;
    }
    if (!field.empty() || !record.empty()) endRecord();
}

}  // namespace

std::vector<std::vector<std::string>> splitCsvRecords(std::string_view text, char d) {
    std::vector<std::vector<std::string>> records;
    forEachCsvRecord(text, d, [&](std::vector<std::string>& record) { records.push_back(std::move(record)); });
    return records;
}

char detectDelimiter(std::string_view text) {
    text = dropBom(text);
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (lines.size() < 8) {
        std::size_t lf = text.find('\n', start);
        std::string_view line = text.substr(start, lf == std::string_view::npos ? std::string_view::npos : lf - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        if (lf == std::string_view::npos) break;
        start = lf + 1;
    }
    char best = ',';
    std::size_t bestScore = 0;
    for (char d : {',', '\t', ';', '|'}) {
        std::size_t a = firstRecordWidth(lines.front(), d);
        if (a < 2) continue;
        std::size_t same = 0;
        for (auto line : lines) same += firstRecordWidth(line, d) == a ? 1 : 0;
        std::size_t score = 10 * same + a;
        if (score > bestScore) {
            bestScore = score;
            best = d;
        }
    }
    return best;
}

CsvTable parseCsv(std::string_view text, std::optional<char> delimiter) {
    std::string norm = normalizeLineEnds(std::string(dropBom(text)));
    CsvTable t;
    t.delimiter = delimiter ? *delimiter : detectDelimiter(norm);
    auto records = splitCsvRecords(norm, t.delimiter);
    if (records.empty()) return t;
    std::size_t width = 0;
    for (const auto& r : records) width = std::max(width, r.size());
    for (auto& r : records) r.resize(width);
    t.headers = std::move(records.front());
    t.rows.assign(std::make_move_iterator(records.begin() + 1), std::make_move_iterator(records.end()));
    return t;
}

Workbook workbookFromCsv(std::string_view bytes, const std::string& fileName) {
    return workbookFromCsv(bytes, fileName, detectEncoding(bytes));
}

Workbook workbookFromCsv(std::string_view bytes, const std::string& fileName, TextEncoding encoding) {
    // Records go into the sheet as they are split: a large file is never
    // held as a table of fields besides its cells. Padding short records
    // adds only empty fields, which leave no cell.
    std::string decoded = decodeText(bytes, encoding);
    if (decoded.starts_with("\xEF\xBB\xBF")) decoded.erase(0, 3);
    std::string text = normalizeLineEnds(std::move(decoded));
    Workbook wb = newWorkbook(fileName);
    Sheet& s = wb.mutSheet(0);
    s.name = sheetNameFor(fileName);
    wb.rebuildSheetIndex();
    // Records arrive in address order, each address once: cells are appended
    // and the store's index built once at the end, instead of a lookup and
    // an index insertion per field. Imported cells are no edits: nothing is
    // marked dirty.
    int row = 0;
    forEachCsvRecord(text, detectDelimiter(text), [&](const std::vector<std::string>& fields) {
        ++row;
        if (row > kMaxSheetRow) return;
        for (std::size_t j = 0; j < fields.size() && j < static_cast<std::size_t>(kMaxSheetCol); ++j)
            if (!fields[j].empty()) enterCellInput(s.cells.append(row, static_cast<int>(j) + 1), fields[j]);
    });
    s.cells.finishAppends();
    text = std::string();  // the cells hold it now: not kept through the recalculation
    // Imported data past the default extent must stay reachable.
    sheetExtent(s);
    recalculate(wb);
    wb.dirty = false;
    return wb;
}

void placeCsvTable(Sheet& sheet, int row, int col, const CsvTable& table) {
    auto fill = [&](int at, const std::vector<std::string>& fields) {
        for (std::size_t j = 0; j < fields.size(); ++j)
            if (onSheet(at, col + static_cast<long long>(j))) setCellInput(sheet, at, col + static_cast<int>(j), fields[j]);
    };
    fill(row, table.headers);
    for (std::size_t i = 0; i < table.rows.size() && row + 1 + static_cast<long long>(i) <= kMaxSheetRow; ++i)
        fill(row + 1 + static_cast<int>(i), table.rows[i]);
    const int rows = static_cast<int>(table.rows.size()) + (table.headers.empty() ? 0 : 1);
    const int cols = static_cast<int>(table.headers.size());
    // Fields past the sheet's edge are not stored; the extent stops there too.
    sheet.viewMaxRow = std::max(sheet.viewMaxRow, std::min(row + rows + 8, kMaxSheetRow));
    sheet.viewMaxCol = std::max(sheet.viewMaxCol, std::min(col + cols + 4, kMaxSheetCol));
}

std::string sheetToCsv(const Workbook& wb, std::size_t sheetIndex) {
    if (wb.sheetCount() == 0) return {};
    const Sheet& s = wb.sheet(sheetIndex < wb.sheetCount() ? sheetIndex : 0);
    int maxRow = 0, maxCol = 0;
    std::map<int, std::map<int, const Cell*>> byRow;
    for (const Cell& c : s.cells) {
        if (!c.hasFormula() && c.value.isBlank()) continue;
        maxRow = std::max(maxRow, c.row);
        maxCol = std::max(maxCol, c.col);
    }
    for (const Cell& c : s.cells)
        if (c.row <= maxRow && c.col <= maxCol) byRow[c.row][c.col] = &c;
    std::string out;
    for (int r = 1; r <= maxRow; ++r) {
        auto row = byRow.find(r);
        for (int c = 1; c <= maxCol; ++c) {
            if (c > 1) out += ',';
            if (row == byRow.end()) continue;
            auto cell = row->second.find(c);
            if (cell != row->second.end()) out += csvField(valueText(cell->second->value));
        }
        out += "\r\n";
    }
    return out;
}

}  // namespace qz
