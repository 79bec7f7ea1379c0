/*
 * Rewrites references in formula text through one helper, rewrite. It scans the references and
 * splices each replacement into a copy, leaving the bytes between them as they were.
 * shiftReferences applies a StructuralShift to references that point at the target sheet, using
 * shiftPoint and shiftSpan, and turns deleted ones into #REF!. shiftFormula moves relative parts
 * for fill and paste, and renameSheetReferences swaps the sheet qualifier. Results are optional so
 * callers can tell an untouched formula without comparing strings.
 */
#include "engine/edits/refshift.h"

#include <algorithm>
#include <vector>

#include "engine/edits/refscan.h"
#include "engine/model/geometry.h"
#include "engine/model/workbook.h"

namespace qz {

namespace {

// Runs `edit` on every reference; an edit that writes a replacement for a
// reference returns true. Text between references is copied as it is.
template <class Edit>
std::optional<std::string> rewrite(std::string_view text, Edit&& edit) {
    // These buffers are reused between calls on the same thread. An edit callback must not call
    // rewrite itself, or the token list would be cleared during this loop.
    thread_local std::vector<RefToken> tokens;
    thread_local std::string piece;
    scanFormulaReferences(text, tokens);
    std::string out;
    std::size_t copied = 0;
    bool changed = false;
    for (const RefToken& t : tokens) {
        piece.clear();
        // piece is cleared before each edit, so an edit may either append to it or assign it.
        if (!edit(t, piece)) continue;
        if (!changed) {
            out.reserve(text.size() + 8);
            changed = true;
        }
        // Copies the text from the end of the previous replaced reference up to this reference's
        // start.
        out.append(text.substr(copied, t.start - copied));
        out += piece;
        copied = t.end;
    }
    // When no edit wrote anything, out was never filled and nothing is returned.
    if (!changed) return std::nullopt;
    out.append(text.substr(copied));
    return out;
}

bool asciiEqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        // Only ASCII letters fold, and other bytes must match exactly.
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
        if (x != y) return false;
    }
    return true;
}

// Writes the reference with new corners: prefix and the text between the
// corners as they were.
void writeReference(std::string_view text, const RefToken& t, long long r1, long long c1, long long r2, long long c2,
                    std::string& out) {
    // The prefix, such as "'My Sheet'!", is copied verbatim up to the first corner.
    out.append(text.substr(t.start, t.a.start - t.start));
    appendCorner(out, t.a, r1, c1);
    if (t.range) {
        // Whatever lies between the corners, blanks around ":" included, is kept.
        out.append(text.substr(t.a.end, t.b.start - t.a.end));
        appendCorner(out, t.b, r2, c2);
    }
}

}  // namespace

std::optional<long long> shiftPoint(const StructuralShift& s, long long v) {
    if (s.delta < 0 && v >= s.bandFirst() && v <= s.bandLast()) return std::nullopt;
    // For an insertion every point at or past the edge moves. With edge 5 and delta 2, row 4 stays
    // and row 5 becomes 7.
    return v >= s.edge ? v + s.delta : v;
}

std::optional<std::pair<long long, long long>> shiftSpan(const StructuralShift& s, long long lo, long long hi) {
    // For an insertion each end moves on its own, so a span straddling the edge grows: 3 to 6 with
    // edge 5 and delta 2 becomes 3 to 8.
    if (s.delta >= 0) return std::pair{lo >= s.edge ? lo + s.delta : lo, hi >= s.edge ? hi + s.delta : hi};
    long long first = s.bandFirst(), last = s.bandLast();
    if (lo >= first && hi <= last) return std::nullopt;
    // For a deletion, a low end inside the band snaps to the band's first position. A high end
    // inside it becomes the position just before the band. Ends beyond the band move back by the
    // delta.
    long long nlo = lo < first ? lo : (lo > last ? lo + s.delta : first);
    long long nhi = hi < first ? hi : (hi > last ? hi + s.delta : first - 1);
    return std::pair{nlo, nhi};
}

bool SheetTarget::matches(const std::string& qualifier) const {
    // An exact name match wins. With a workbook the qualifier must resolve to the same sheet
    // index. Without one the match falls back to an ASCII case-insensitive comparison.
    if (qualifier == name) return true;
    if (workbook) {
        auto i = workbook->findSheet(qualifier);
        return i && *i == index;
    }
    return asciiEqualNoCase(qualifier, name);
}

std::optional<std::string> shiftReferences(std::string_view text, const StructuralShift& sh, bool onEditedSheet,
                                           const SheetTarget& target) {
    if (sh.delta == 0) return std::nullopt;
    return rewrite(text, [&](const RefToken& t, std::string& out) {
        switch (t.prefix) {
            case RefToken::Prefix::External: return false;
            case RefToken::Prefix::None:
                if (!onEditedSheet) return false;
                break;
            case RefToken::Prefix::Sheet:
                if (!target.matches(t.sheet)) return false;
                break;
        }
        if (t.a.rowPastSheets() || t.b.rowPastSheets()) return false;  // left as written
        if (sh.rows ? t.a.noRow : t.a.noCol) return false;  // whole columns under a row edit, and the reverse
        // along is the axis being shifted and across the other axis. coversAcross limits block
        // edits to references whose across span they cover.
        long long along1 = sh.rows ? t.a.row : t.a.col, along2 = sh.rows ? t.b.row : t.b.col;
        long long across1 = sh.rows ? t.a.col : t.a.row, across2 = sh.rows ? t.b.col : t.b.row;
        if (!sh.coversAcross(std::min(across1, across2), std::max(across1, across2))) return false;
        long long n1 = along1, n2 = along2;
        if (!t.range) {
            auto p = shiftPoint(sh, along1);
            if (!p) {
                out = errorText(ErrorCode::Ref);
                return true;
            }
            n1 = n2 = *p;
        } else {
            auto span = shiftSpan(sh, std::min(along1, along2), std::max(along1, along2));
            if (!span) {
                out = errorText(ErrorCode::Ref);
                return true;
            }
            // A reversed range such as B5:B2 keeps its written order, so the shifted ends are
            // swapped back.
            if (along1 <= along2) {
                n1 = span->first;
                n2 = span->second;
            } else {
                n1 = span->second;
                n2 = span->first;
            }
        }
        if (n1 == along1 && n2 == along2) return false;
        // Past the sheet's edge: a cell or a whole range is gone; a range
        // whose far end passes it ends at the edge.
        const long long edge = sh.rows ? kMaxSheetRow : kMaxSheetCol;
        // A range clamped at the sheet's edge keeps its in-sheet end. Only when both ends lie past
        // the edge is the reference gone.
        if (std::min(n1, n2) > edge) {
            out = errorText(ErrorCode::Ref);
            return true;
        }
        n1 = std::min(n1, edge);
        n2 = std::min(n2, edge);
        // Clamping can restore the original numbers, so the no-change test runs again.
        if (n1 == along1 && n2 == along2) return false;
        if (sh.rows) writeReference(text, t, n1, t.a.col, n2, t.b.col, out);
        else writeReference(text, t, t.a.row, n1, t.b.row, n2, out);
        return true;
    });
}

std::string shiftFormulaRows(std::string_view text, long long edge, long long delta, std::string_view sheet) {
    StructuralShift sh{true, edge, delta};
    SheetTarget target{nullptr, 0, std::string(sheet)};
    auto r = shiftReferences(text, sh, true, target);
    return r ? *r : std::string(text);
}

std::string shiftFormulaColumns(std::string_view text, long long edge, long long delta, std::string_view sheet) {
    StructuralShift sh{false, edge, delta};
    SheetTarget target{nullptr, 0, std::string(sheet)};
    auto r = shiftReferences(text, sh, true, target);
    return r ? *r : std::string(text);
}

std::string shiftFormula(std::string_view text, long long rowShift, long long colShift, OffSheet offSheet) {
    if (rowShift == 0 && colShift == 0) return std::string(text);
    // False when the corner would leave the sheet.
    auto moved = [&](const RefCorner& c, long long& row, long long& col) {
        const bool pastSheets = c.rowPastSheets();
        // Absolute parts, missing parts and rows flagged by rowPastSheets keep their numbers.
        row = c.absRow || pastSheets || c.noRow ? c.row : c.row + rowShift;
        col = c.absCol || c.noCol ? c.col : c.col + colShift;
        // A failed corner keeps its old coordinates and reports false.
        if ((!pastSheets && row < 1) || col < 1 || col > kMaxRefColumn) {
            row = c.row;
            col = c.col;
            return false;
        }
        return true;
    };
    auto r = rewrite(text, [&](const RefToken& t, std::string& out) {
        long long r1, c1, r2, c2;
        bool inside = moved(t.a, r1, c1);
        // moved for b runs before && inside, so both corners are always computed.
        inside = moved(t.b, r2, c2) && inside;
        // In Keep mode a failed corner stays while the other moves. A1:B2 shifted up one row keeps
        // A1, and B2 becomes B1, giving A1:B1.
        if (!inside && offSheet == OffSheet::RefError) {
            out = "#REF!";
            return true;
        }
        if (r1 == t.a.row && c1 == t.a.col && r2 == t.b.row && c2 == t.b.col) return false;
        writeReference(text, t, r1, c1, r2, c2, out);
        return true;
    });
    return r ? *r : std::string(text);
}

std::optional<std::string> renameSheetReferences(std::string_view text, const SheetTarget& target,
                                                 std::string_view newName) {
    std::string prefix;
    return rewrite(text, [&](const RefToken& t, std::string& out) {
        if (t.prefix != RefToken::Prefix::Sheet || !target.matches(t.sheet)) return false;
        // The quoted prefix is built once, on the first matching reference.
        if (prefix.empty()) prefix = sheetNameForFormula(newName) + "!";
        out = prefix;
        // The cell part after "!" is copied unchanged.
        out.append(text.substr(t.cellStart, t.end - t.cellStart));
        return true;
    });
}

}  // namespace qz
