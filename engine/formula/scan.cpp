// The text-level tools that need no full parse — the reference
// scanner (scanReferences) and the formula mover (shiftSharedFormula).
// Both work on UTF-8 bytes; only ASCII characters have a meaning here, so a
// multi-byte character is never taken for part of a reference.
#include <algorithm>

#include "engine/formula/parser.h"
#include "engine/model/address.h"

namespace qz {
namespace {

constexpr std::size_t npos = std::string_view::npos;

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isIdentChar(char c) { return isLetter(c) || isDigit(c) || c == '.' || c == '_'; }
bool isSheetRunChar(char c) { return isLetter(c) || isDigit(c) || c == '.' || c == '_' || c == ' '; }

// ---- scanner ------------------------------------------------------------------

struct ScannedCell {
    std::size_t end = 0;
    long long row = 0, col = 0;
};

// Optional "$", 1-3 letters, optional "$", a row of 1-7 digits not starting with 0.
std::optional<ScannedCell> scanCell(std::string_view t, std::size_t p) {
    std::size_t j = p;
    if (j < t.size() && t[j] == '$') ++j;
    std::size_t letters = j;
    while (j < t.size() && j - letters < 3 && isLetter(t[j])) ++j;
    if (j == letters) return std::nullopt;
    std::string_view col = t.substr(letters, j - letters);
    if (j < t.size() && t[j] == '$') ++j;
    if (j >= t.size() || t[j] < '1' || t[j] > '9') return std::nullopt;
    std::size_t digits = j;
    while (j < t.size() && j - digits < 7 && isDigit(t[j])) ++j;
    return ScannedCell{j, rowFromDigits(t.substr(digits, j - digits)), columnNumber(col)};
}

struct ScannedRange {
    std::size_t end = 0;
    long long r1 = 0, c1 = 0, r2 = 0, c2 = 0;  // normalised
};

// A cell, or a cell, ":" and a second cell directly after it.
std::optional<ScannedRange> scanCellOrRange(std::string_view t, std::size_t p) {
    auto a = scanCell(t, p);
    if (!a) return std::nullopt;
    ScannedCell b = *a;
    if (a->end < t.size() && t[a->end] == ':') {
        if (auto second = scanCell(t, a->end + 1)) b = *second;
    }
    return ScannedRange{b.end, std::min(a->row, b.row), std::min(a->col, b.col), std::max(a->row, b.row),
                        std::max(a->col, b.col)};
}

void record(std::vector<ReferenceSpan>& out, std::string_view t, std::size_t start, const ScannedRange& r,
            const SheetPrefix* prefix, std::string_view plainSheet) {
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
    span.text = std::string(t.substr(start, r.end - start));
    out.push_back(std::move(span));
}

// ---- mover ----------------------------------------------------------------------

// The end of a string literal or quoted name starting at p (the quote q),
// doubled quotes staying inside; the end of the text when it is not closed.
std::size_t quotedEnd(std::string_view t, std::size_t p, char q) {
    std::size_t j = p + 1;
    for (;;) {
        std::size_t c = t.find(q, j);
        if (c == npos) return t.size();
        if (c + 1 < t.size() && t[c + 1] == q) {
            j = c + 2;
            continue;
        }
        return c + 1;
    }
}

}  // namespace

std::vector<ReferenceSpan> scanReferences(std::string_view text) {
    std::vector<ReferenceSpan> out;
    const std::size_t n = text.size();
    std::size_t i = (!text.empty() && text.front() == '=') ? 1 : 0;

    // Memos keeping the pass linear: the next "]" at or after a position, and
    // the end of the identifier run the scan is inside.
    std::size_t closePos = 0;
    bool closeKnown = false;
    auto nextClose = [&](std::size_t from) {
        if (!closeKnown || (closePos != npos && closePos < from)) {
            closePos = text.find(']', from);
            closeKnown = true;
        }
        return closePos;
    };
    std::size_t identRunEnd = 0;

    while (i < n) {
        const char c = text[i];
        if (c == '"') {
            i = quotedEnd(text, i, '"');
            continue;
        }
        if (c == '\'') {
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
            std::size_t q = nextClose(i + 1);
            if (q != npos) {
                std::size_t j = q + 1;
                while (j < n && isSheetRunChar(text[j])) ++j;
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
                if (identRunEnd <= i) {
                    identRunEnd = i + 1;
                    while (identRunEnd < n && isIdentChar(text[identRunEnd])) ++identRunEnd;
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
    if (!lead.empty() && lead.front() == '=') t = t.substr(static_cast<std::size_t>(lead.data() - t.data()) + 1);
    const long long dRow = toRow - fromRow;
    const long long dCol = toCol - fromCol;
    if (dRow == 0 && dCol == 0) return std::string(t);

    const std::size_t n = t.size();
    std::string out;
    out.reserve(n + 8);
    std::size_t i = 0;
    while (i < n) {
        const char c = t[i];
        if (c == '"' || c == '\'') {
            std::size_t e = quotedEnd(t, i, c);
            out.append(t.substr(i, e - i));
            i = e;
            continue;
        }
        if (isLetter(c) || c == '$') {
            const char before = i > 0 ? t[i - 1] : '\0';
            const bool startOk = i == 0 || !(isLetter(before) || isDigit(before) || before == '_' || before == '\'');
            if (startOk) {
                std::size_t j = i;
                const bool absCol = t[j] == '$';
                if (absCol) ++j;
                std::size_t letters = j;
                while (j < n && j - letters < 3 && isLetter(t[j])) ++j;
                std::string_view colText = t.substr(letters, j - letters);
                bool absRow = false;
                if (!colText.empty() && j < n && t[j] == '$') {
                    absRow = true;
                    ++j;
                }
                std::size_t digits = j;
                while (j < n && isDigit(t[j])) ++j;
                const bool endOk = j == n || !(isLetter(t[j]) || isDigit(t[j]) || t[j] == '_');
                if (!colText.empty() && j > digits && endOk) {
                    long long col = columnNumber(colText) + (absCol ? 0 : dCol);
                    long long row = rowFromDigits(t.substr(digits, j - digits)) + (absRow ? 0 : dRow);
                    if (col < 1 || row < 1) {
                        out += "#REF!";
                    } else {
                        if (absCol) out += '$';
                        out += columnLetters(col);
                        if (absRow) out += '$';
                        out += std::to_string(row);
                    }
                    i = j;
                    continue;
                }
            }
        }
        out += c;
        ++i;
    }
    return out;
}

}  // namespace qz
