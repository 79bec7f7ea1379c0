// The rows and cells of a worksheet's sheetData. Reading runs in two steps:
// rows are converted to plain records (values typed, formulas built), then
// the records are stored in file order (row numbers inferred, shared formulas
// moved). A part arriving in chunks is read holding a bounded window of its
// text: the sheet data is cut at row boundaries into pieces, each converted
// on a worker thread while the next chunks arrive, stored and dropped. The
// result is the same as reading the part in one piece.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

#include "engine/model/workbook.h"

namespace qz {

// The forms of an ISO 8601 date cell (t="d").
enum class DateForm : unsigned char { None, Date, DateTime, Time };

// What cells need of the workbook besides their text: the style each of the
// styles part's cell formats became, and how cells typed as ISO 8601 dates
// read (serial days of the workbook's date system).
struct CellStyling {
    const std::vector<int>* styleOfXf = nullptr;  // null: a style id is its cellXfs index
    bool date1904 = false;
    // The style a date cell of style `styleId` takes so it shows as a date
    // (when empty, the cell keeps its style).
    std::function<int(int styleId, DateForm form)> dateStyle;

    // The style of a cell format index; formats the part does not hold are style 0.
    int styleOf(long long xf) const {
        if (!styleOfXf) return static_cast<int>(xf);
        return xf >= 0 && static_cast<std::size_t>(xf) < styleOfXf->size() ? (*styleOfXf)[static_cast<std::size_t>(xf)] : 0;
    }
};

// Rows and cells from a parsed sheetData element. Cells whose reference is
// malformed or past the sheet's edge are left out; returns how many.
// With `countedCells`, the number of distinct cells goes there and no cell
// is kept (rows are).
std::size_t readSheetDataNode(pugi::xml_node sheetData, Sheet& sheet, const std::vector<TextPtr>& sharedStrings,
                              const CellStyling& styling = {}, std::size_t* countedCells = nullptr);

// Whether the text parses cleanly (as xml::wellFormed), parsing a worksheet
// part's sheet data a piece at a time instead of building one tree of it.
bool wellFormedInPieces(std::string_view text);

struct StreamLimits {
    // Sheet data handed on once this much has gathered. Small pieces keep
    // what the workers hold at once (text and records) small.
    std::size_t pieceBytes = 256u << 10;
    std::size_t inFlight = 4;           // pieces converted at once
    // Each piece must also parse as XML on its own, judged on the worker
    // converting it; one that does not is read whole, as any piece that does
    // not parse is (a save's read-back judges the written part so).
    bool wellFormed = false;
};

struct SheetStreamResult {
    // Read in pieces: the cells left out, with `text` the part whose sheet
    // data has no content left (for its other elements).
    std::optional<std::size_t> skipped;
    // Not read in pieces (another encoding, comments or processing
    // instructions before the sheet data that could hide its tag from a
    // text search, no sheet data, a piece that does not parse on its own,
    // as when a comment in the sheet data names a row): the sheet's cells and rows
    // are empty, and `text` is the whole part when `whole`, else the caller
    // reads the part again.
    std::string text;
    bool whole = false;
};

// Takes a worksheet part's text in chunks cut anywhere (inside a tag, a
// string, an entity) and fills the sheet's cells and rows.
class SheetDataStream {
public:
    // `countedCells` as for readSheetDataNode.
    SheetDataStream(Sheet& sheet, const std::vector<TextPtr>& sharedStrings, StreamLimits limits = {},
                    std::size_t* countedCells = nullptr, CellStyling styling = {});
    ~SheetDataStream();
    SheetDataStream(const SheetDataStream&) = delete;
    SheetDataStream& operator=(const SheetDataStream&) = delete;

    void feed(std::string_view chunk);
    SheetStreamResult finish();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace qz
