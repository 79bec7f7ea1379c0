// The records a piece of sheet data becomes before it is stored: rows and
// cells with their values typed and their formula texts found, made on a
// worker thread. Two readers make them: a scanner for the plain markup
// spreadsheet programs write (plain_scan.h), and a walk over a parsed tree
// for everything else; both hand the same parts to addRow and addCell.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

#include "engine/formula/shared_formula.h"
#include "engine/model/workbook.h"
#include "files/xlsx/sheet_data.h"

namespace qz::sheetrec {

// Every object the model keeps (texts, errors, formulas) is made by the
// thread that stores the records, not the worker: long-lived objects made
// on a worker would sit in its malloc arena between freed transient memory
// and keep the arena resident.
enum class FormulaKind : unsigned char { None, Plain, Anchor, Member };

// How a record's value is finished when it is stored.
enum class Pending : unsigned char {
    None,      // `value` is final (empty, a number, a shared string)
    Text,      // the text of `text`
    Interned,  // the text of `text`, one value per distinct short text
    Typed,     // valueFromFile of `text` and `type`
};

struct CellRec {
    long long row = 0, col = 0;  // row 0 with rowOfRecord: the row record's number
    bool rowOfRecord = false;
    FormulaKind kind = FormulaKind::None;
    Pending pending = Pending::None;
    DateForm date = DateForm::None;  // a t="d" cell read as a serial
    int styleId = 0;
    std::uint32_t si = 0;  // index into Piece::groups for Anchor and Member
    CellValue value;
    std::string_view text;                 // Pending::Text, Interned, Typed
    std::optional<std::string_view> type;  // Pending::Typed
    std::string_view formula;              // Plain and Anchor, without the "="
    // Plain and Anchor standing where the worker knows (a row without a
    // number leaves its cells' rows to the store): the formula's grouping
    // key (in Piece::keys) and shape.
    bool shaped = false;
    std::uint32_t keyAt = 0, keyLength = 0;
    FormulaShape shape;
};

struct RowRec {
    bool hasNumber = false;  // false: the previous row's number + 1
    bool plain = false;      // the format says nothing a row without a record does not
    RowFormat format;
    std::size_t firstCell = 0, endCell = 0;
};

// The views of the records point into `text` and `owned`, which live until
// the piece is stored.
struct Piece {
    std::vector<RowRec> rows;
    std::vector<CellRec> cells;
    std::vector<std::string_view> groups;  // shared-formula group ids
    std::string keys;                      // the formulas' grouping keys, one after another
    std::unique_ptr<std::string> text;
    std::vector<std::unique_ptr<const std::string>> owned;
    std::size_t skipped = 0;  // cells whose reference is not an address
    bool parsed = true;       // false: the piece's text did not parse on its own

    std::string_view own(std::string s) {
        owned.push_back(std::make_unique<const std::string>(std::move(s)));
        return *owned.back();
    }
};

// Attribute values and element texts as found; a view whose data() is null
// is absent (an empty value is present).
struct RowParts {
    std::string_view r, ht, hidden, customHeight, s;
};
struct CellParts {
    std::string_view r, s, t;
    std::optional<std::string_view> v, f, is;  // texts of the first v, f and is children (is: its item text)
    std::string_view ft, fsi;                  // the f element's t and si
};

struct Context {
    const std::vector<TextPtr>& sharedStrings;
    const CellStyling& styling;
    double defaultRowHeight = 15;
    bool formulaKeys = true;  // false: only counting cells, no grouping keys needed
};

void addRow(const RowParts& parts, const Context& cx, Piece& out);
void endRow(Piece& out);
// Leaves out (and counts) a cell whose reference is not an address.
void addCell(const CellParts& parts, long long& prevCol, const Context& cx, Piece& out);

// Rows (row children of parent) of a parsed tree to records.
void convertTree(pugi::xml_node parent, const Context& cx, Piece& out);

}  // namespace qz::sheetrec
