// CSV files: delimiter detection, records and fields, a one-sheet workbook
// from CSV text, and a sheet written back as comma-separated text.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/model/workbook.h"
#include "files/csv/text_encoding.h"

namespace qz {

struct CsvTable {
    std::vector<std::string> headers;            // the first record
    std::vector<std::vector<std::string>> rows;  // the others
    char delimiter = ',';
};

// One of ',', '\t', ';', '|': the candidate whose field count is most often
// the first line's, over the first eight lines.
char detectDelimiter(std::string_view text);

// Records of fields; expects LF line ends. Quotes may start anywhere in a
// field; blank lines vanish.
std::vector<std::vector<std::string>> splitCsvRecords(std::string_view text, char delimiter);

// Every record padded to the widest one. Never fails.
CsvTable parseCsv(std::string_view text, std::optional<char> delimiter = std::nullopt);

// Every record, the header first, entered as typed from (row, col) to the
// right and downwards (an empty field clears its cell); the view extent then
// holds the table with 8 rows and 4 columns to spare.
void placeCsvTable(Sheet& sheet, int row, int col, const CsvTable& table);

// A new workbook named fileName with one sheet holding every record, each
// field entered as typed; recalculated and clean. The file's bytes are
// decoded with the detected encoding (text_encoding.h) or the one given.
Workbook workbookFromCsv(std::string_view bytes, const std::string& fileName);
Workbook workbookFromCsv(std::string_view bytes, const std::string& fileName, TextEncoding encoding);

// Current values of the used area, comma-separated, CR LF after each line.
std::string sheetToCsv(const Workbook& wb, std::size_t sheetIndex = 0);

}  // namespace qz
