// The one lexer of formula text. Every reader of formulas — the parser, the
// reference scanner, the reference rewriters and the shared-formula mover —
// takes its tokens from here, so they agree on where a string, a quoted
// name, a number or a cell reference starts and ends and what it says.
// Offsets are UTF-8 byte offsets; only ASCII characters have a meaning, so a
// multi-byte character never becomes part of a reference.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "engine/model/error_code.h"

namespace qz {

// Row numbers of any length are read; a row written with more digits than fit
// is stored as this value (reading such a cell gives an empty cell).
inline constexpr long long kSaturatedRow = 1LL << 53;

// Decimal digits as a row number, saturating at kSaturatedRow.
inline long long rowFromDigits(std::string_view digits) {
    long long v = 0;
    for (char c : digits) {
        v = v * 10 + (c - '0');
        if (v >= kSaturatedRow) return kSaturatedRow;
    }
    return v;
}

namespace lex {

inline bool isDigit(char c) { return c >= '0' && c <= '9'; }
inline bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
inline bool isIdentStart(char c) { return isLetter(c) || c == '_'; }
inline bool isIdentChar(char c) { return isLetter(c) || isDigit(c) || c == '.' || c == '_'; }
inline bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
// Characters of an unquoted sheet name after a "[book]" prefix.
inline bool isSheetRunChar(char c) { return isIdentChar(c) || c == ' '; }

inline std::size_t skipBlanks(std::string_view s, std::size_t i) {
    while (i < s.size() && isBlank(s[i])) ++i;
    return i;
}

// The end of the identifier run starting at i (letters, digits, "." and "_").
inline std::size_t identEnd(std::string_view s, std::size_t i) {
    while (i < s.size() && isIdentChar(s[i])) ++i;
    return i;
}

// A string literal or quoted name starting at p (the quote character),
// doubled quotes staying inside. Unclosed: it runs to the end of the text.
struct Quoted {
    std::size_t end = 0;  // past the closing quote
    bool closed = false;
};
Quoted quotedAt(std::string_view s, std::size_t p);
// The text between the quotes of a quoted token, doubled quotes undone.
std::string unquote(std::string_view s, std::size_t p, const Quoted& q);

// At "[": past the "]" and the sheet name run after it; nothing without "]".
struct BookPrefix {
    std::size_t close = 0;  // the "]"
    std::size_t end = 0;    // past the sheet name run
};
std::optional<BookPrefix> bookPrefixAt(std::string_view s, std::size_t p);

// At "#": the longest of the error literals (any letter case); "#GETTING_DATA"
// reads as #VALUE!. A "#" that starts none is one character giving #VALUE!.
struct ErrorLiteral {
    std::size_t length = 1;
    ErrorCode code = ErrorCode::Value;
};
ErrorLiteral errorLiteralAt(std::string_view s, std::size_t p);

// At a digit or ".": the end of the longest of digits*, ("." digits+)?,
// ([eE][+-]?digits+)?; nothing for a "." that starts no number.
std::optional<std::size_t> numberEnd(std::string_view s, std::size_t p);

// One corner of a cell reference: "$"? 1-3 letters "$"? digits+. Row 0 and
// rows of any length are read (see rowFromDigits).
struct Corner {
    std::size_t start = 0, end = 0;
    std::string_view letters, digits;  // views into the lexed text
    long long row = 0, col = 0;
    bool absRow = false, absCol = false;
    // A corner of a whole-column span ("A" of A:C) has no row written, one of
    // a whole-row span ("3" of 3:5) no column; the missing part holds the
    // sheet's first or last row (column) so the span reads as a rectangle.
    bool noRow = false, noCol = false;
    // Rows no sheet can have: the rewriters leave such corners as written.
    bool rowPastSheets() const { return row > (1LL << 40); }
};
// The corner at p; what follows it is not looked at.
std::optional<Corner> cornerAt(std::string_view s, std::size_t p);

// A whole-column span ("$"? letters ":" "$"? letters, A:A, $B:$D) or a
// whole-row span ("$"? digits ":" "$"? digits, 1:1, $3:$5) starting at p,
// written without blanks and ending a word. Columns past the sheet's last
// one and row 0 start none.
struct WholeSpan {
    Corner a, b;
    bool columns = true;  // false: rows
    std::size_t end() const { return b.end; }
};
std::optional<WholeSpan> wholeSpanAt(std::string_view s, std::size_t p);
// No identifier character follows position `end`.
inline bool endsWord(std::string_view s, std::size_t end) { return end >= s.size() || !isIdentChar(s[end]); }

// The token stream, for readers that walk a whole formula.
enum class TokenKind : unsigned char {
    String,      // "..."
    QuotedName,  // '...'
    BookPrefix,  // [book]sheet (book.close holds the "]")
    Error,       // #REF! and the like, or a lone "#"
    Number,      // a number literal with any identifier characters glued to it
    Cell,        // a cell corner that is a whole word (LOG10 and A1 alike)
    Identifier,  // any other word starting with a letter or "_"
    Other,       // one character: operators, parentheses, "!", ":", "$", blanks ...
};
struct Token {
    TokenKind kind = TokenKind::Other;
    std::size_t start = 0, end = 0;
    bool closed = true;  // String and QuotedName: the closing quote is there
    Corner corner;       // Cell
    BookPrefix book;     // BookPrefix
};

class Lexer {
public:
    explicit Lexer(std::string_view s, std::size_t pos = 0) : s_(s), pos_(pos) {}
    bool atEnd() const { return pos_ >= s_.size(); }
    std::size_t position() const { return pos_; }
    void seek(std::size_t pos) { pos_ = pos; }
    Token next();

private:
    std::string_view s_;
    std::size_t pos_;
    std::size_t closeFrom_ = 0, close_ = 0;  // memo: the first "]" at or after closeFrom_
    bool closeKnown_ = false;
};

}  // namespace lex
}  // namespace qz
