// The text-level tools that need no full parse — the reference
// scanner (scanReferences) and the formula mover (shiftSharedFormula), both
// reading cells, strings and prefixes through the formula lexer.
#include <algorithm>

#include "engine/formula/parser.h"
#include "engine/model/address.h"
#include "engine/model/geometry.h"
#include "engine/model/text_trim.h"

namespace qz {
namespace {

constexpr std::size_t npos = std::string_view::npos;
using lex::isLetter;

// end is the offset just past the last corner read. The corners are stored with r1 <= r2 and c1 <=
// c2, so B3:A1 gives the same numbers as A1:B3.
struct ScannedRange {
    std::size_t end = 0;
    long long r1 = 0, c1 = 0, r2 = 0, c2 = 0;  // normalised
};

// A cell, or a cell, ":" and a second cell directly after it.
std::optional<ScannedRange> scanCellOrRange(std::string_view t, std::size_t p) {
    auto a = lex::cornerAt(t, p);
    if (!a) return std::nullopt;
    lex::Corner b = *a;
    // When no corner follows the ":", b stays the first corner, so "A1:" reads as the single cell
    // A1 and end stops before the colon.
    if (a->end < t.size() && t[a->end] == ':') {
        if (auto second = lex::cornerAt(t, a->end + 1)) b = *second;
    }
    return ScannedRange{b.end, std::min(a->row, b.row), std::min(a->col, b.col), std::max(a->row, b.row),
                        std::max(a->col, b.col)};
}

void record(std::vector<ReferenceSpan>& out, std::string_view t, std::size_t start, const ScannedRange& r,
            const SheetPrefix* prefix, std::string_view plainSheet) {
    // A parsed prefix wins, and plainSheet is used only when prefix is null. An empty prefix sheet
    // name leaves sheet absent, and book falls back to the path when the file name is empty.
    ReferenceSpan span;
    span.r1 = r.r1;
    span.c1 = r.c1;
    span.r2 = r.r2;
    span.c2 = r.c2;
    if (prefix) {
        if (!prefix->sheet.empty()) span.sheet = prefix->sheet;
        if (prefix->external) {
            span.external = prefix->external;
            if (!prefix->external->file.empty()) span.book = prefix->external->file;
            else if (prefix->external->path) span.book = *prefix->external->path;
        }
    } else if (!plainSheet.empty()) {
        span.sheet = std::string(plainSheet);
    }
    span.start = start;
    span.end = r.end;
    // start points at the prefix when there is one, so text keeps quotes, brackets and "!".
    span.text = std::string(t.substr(start, r.end - start));
    out.push_back(std::move(span));
}

}  // namespace

std::vector<ReferenceSpan> scanReferences(std::string_view text) {
    std::vector<ReferenceSpan> out;
    const std::size_t n = text.size();
    // i skips the "=" but stays an offset into text, so start and end count it.
    std::size_t i = (!text.empty() && text.front() == '=') ? 1 : 0;

    // Memos keeping the pass linear: the next "]" at or after a position, and
    // the end of the identifier run the scan is inside.
    std::size_t closePos = 0;
    bool closeKnown = false;
    auto nextClose = [&](std::size_t from) {
        // Searches again only when the remembered "]" lies before from. A remembered npos means no
        // "]" remains and is kept, so no stretch is searched twice.
        if (!closeKnown || (closePos != npos && closePos < from)) {
            closePos = text.find(']', from);
            closeKnown = true;
        }
        return closePos;
    };
    // Recomputed only once i reaches or passes it, so every letter of one identifier reuses the
    // run measured at its first letter.
    std::size_t identRunEnd = 0;

    while (i < n) {
        const char c = text[i];
        if (c == '"') {
            i = lex::quotedAt(text, i).end;
            continue;
        }
        if (c == '\'') {
            // The sheet name runs to the next quote and counts only if "!" and a cell follow
            // directly. Otherwise one byte is skipped and the quoted text is scanned like any
            // other.
            std::size_t q = text.find('\'', i + 1);
            if (q != npos && q + 1 < n && text[q + 1] == '!') {
                if (auto r = scanCellOrRange(text, q + 2)) {
                    SheetPrefix prefix = parseSheetPrefix(text.substr(i + 1, q - i - 1));
                    record(out, text, i, *r, &prefix, {});
                    i = r->end;
                    continue;
                }
            }
            ++i;
            continue;
        }
        if (c == '[') {
            // A bracketed book, a run of sheet characters, then "!". The prefix handed on spans
            // from "[" to just before "!", as in [book]Data!A1.
            std::size_t q = nextClose(i + 1);
            if (q != npos) {
                std::size_t j = q + 1;
                while (j < n && lex::isSheetRunChar(text[j])) ++j;
                if (j < n && text[j] == '!') {
                    if (auto r = scanCellOrRange(text, j + 1)) {
                        SheetPrefix prefix = parseSheetPrefix(text.substr(i, j - i));
                        record(out, text, i, *r, &prefix, {});
                        i = r->end;
                        continue;
                    }
                }
            }
            ++i;
            continue;
        }
        if (isLetter(c) || c == '$') {
            if (isLetter(c)) {
                // A letter may begin a plain sheet name: in Data!A1 the run "Data" ends at "!",
                // becomes the sheet, and start stays at the D.
                if (identRunEnd <= i) {
                    identRunEnd = lex::identEnd(text, i + 1);
                }
                std::size_t e = identRunEnd;
                if (e < n && text[e] == '!') {
                    if (auto r = scanCellOrRange(text, e + 1)) {
                        record(out, text, i, *r, nullptr, text.substr(i, e - i));
                        i = r->end;
                        continue;
                    }
                }
            }
            // Otherwise the position itself is tried as a cell or range, which also covers "$"
            // starts such as $A$1:B2.
            if (auto r = scanCellOrRange(text, i)) {
                record(out, text, i, *r, nullptr, {});
                i = r->end;
                continue;
            }
        }
        ++i;
    }
    return out;
}

std::string shiftSharedFormula(std::string_view text, long long fromRow, long long fromCol, long long toRow,
                               long long toCol) {
    std::string_view t = text;
    std::string_view lead = trimUnicodeSpace(t);
    // Leading blanks and one "=" are dropped by cutting t just past the "=" found in the trimmed
    // view. The rest stays byte for byte.
    if (!lead.empty() && lead.front() == '=') t = t.substr(static_cast<std::size_t>(lead.data() - t.data()) + 1);
    const long long dRow = toRow - fromRow;
    const long long dCol = toCol - fromCol;
    if (dRow == 0 && dCol == 0) return std::string(t);

    std::string out;
    out.reserve(t.size() + 8);
    lex::Lexer lexer(t);
    while (!lexer.atEnd()) {
        const lex::Token tok = lexer.next();
        // Without "!" only the bracketed part is copied. Seeking just past "]" lets the words
        // after it be lexed, and moved, as usual.
        if (tok.kind == lex::TokenKind::BookPrefix) {
            // Without "!" after it only the bracket is a prefix; the words after it are read on.
            const std::size_t bang = lex::skipBlanks(t, tok.end);
            if (bang >= t.size() || t[bang] != '!') {
                out.append(t.substr(tok.start, tok.book.close + 1 - tok.start));
                lexer.seek(tok.book.close + 1);
                continue;
            }
        }
        // A cell word moves unless a quote runs into it; rows past any sheet stay as written.
        const bool afterQuote = tok.start > 0 && t[tok.start - 1] == '\'';
        // Whole columns or rows: each end moves unless it is absolute. An end pushed off the sheet
        // turns the whole span into #REF!, as rows 1:3 moved up one row do.
        if (tok.kind != lex::TokenKind::String && tok.kind != lex::TokenKind::QuotedName && !afterQuote)
            if (auto span = lex::wholeSpanAt(t, tok.start)) {
                // Whole columns (rows) move their relative columns (rows) only.
                std::string moved;
                for (const lex::Corner* k : {&span->a, &span->b}) {
                    if (k == &span->b) moved += ':';
                    const bool absolute = span->columns ? k->absCol : k->absRow;
                    const long long at = (span->columns ? k->col : k->row) + (absolute ? 0 : (span->columns ? dCol : dRow));
                    if (at < 1 || at > (span->columns ? kMaxSheetCol : kMaxSheetRow)) {
                        moved = errorText(ErrorCode::Ref);
                        break;
                    }
                    if (absolute) moved += '$';
                    moved += span->columns ? columnLetters(at) : std::to_string(at);
                }
                out += moved;
                lexer.seek(span->end());
                continue;
            }
        // Non-cell tokens, cells right after a quote and rows past any sheet are copied exactly as
        // written.
        if (tok.kind != lex::TokenKind::Cell || afterQuote || tok.corner.rowPastSheets()) {
            out.append(t.substr(tok.start, tok.end - tok.start));
            continue;
        }
        const lex::Corner& k = tok.corner;
        // Only relative parts move: $A1 copied from row 1, column 1 to row 3, column 2 becomes
        // $A3.
        const long long col = k.col + (k.absCol ? 0 : dCol);
        const long long row = k.row + (k.absRow ? 0 : dRow);
        // A cell pushed before column A or row 1 becomes #REF!, as B1 moved up one row does.
        if (col < 1 || row < 1) {
            out += errorText(ErrorCode::Ref);
            continue;
        }
        if (k.absCol) out += '$';
        out += columnLetters(col);
        if (k.absRow) out += '$';
        out += std::to_string(row);
    }
    return out;
}

}  // namespace qz
