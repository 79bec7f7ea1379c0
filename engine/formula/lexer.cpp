/*
 * Splits formula text into tokens. Lexer::next reads one token starting at pos_, picks a branch
 * from its first character (quote, "[", "#", digit or ".", letter or "$", identifier start), and
 * moves pos_ to the token's end. Each branch uses a free helper that takes the text and a start
 * index and returns end indices or small structs instead of copied text; only unquote builds a
 * string. wholeSpanAt, for spans such as A:C or 1:3, is never called by next. The lexer keeps the
 * position of the next "]" in close_, closeFrom_ and closeKnown_ across calls.
 */
#include "engine/formula/lexer.h"

#include "engine/model/address.h"
#include "engine/model/ascii_case.h"
#include "engine/model/geometry.h"

namespace qz::lex {

// A doubled quote character is an escaped quote and does not end the run. The result is the index
// just past the closing quote, or the text length with closed false when no quote closes it.
Quoted quotedAt(std::string_view s, std::size_t p) {
    const char q = s[p];
    std::size_t j = p + 1;
    for (;;) {
        std::size_t c = s.find(q, j);
        if (c == std::string_view::npos) return {s.size(), false};
        if (c + 1 < s.size() && s[c + 1] == q) {
            j = c + 2;
            continue;
        }
        return {c + 1, true};
    }
}

std::string unquote(std::string_view s, std::size_t p, const Quoted& q) {
    const char quote = s[p];
    std::string out;
    // An unclosed run takes everything up to the end of the text.
    const std::size_t end = q.closed ? q.end - 1 : q.end;
    for (std::size_t i = p + 1; i < end; ++i) {
        out += s[i];
        // The i++ here skips the second quote of a doubled pair, so 'it''s' unquotes to it's.
        if (s[i] == quote) ++i;  // the second of a doubled pair
    }
    return out;
}

std::optional<BookPrefix> bookPrefixAt(std::string_view s, std::size_t p) {
    std::size_t close = s.find(']', p + 1);
    // With no "]" after p there is no book prefix. Otherwise the prefix runs through any
    // sheet-name characters after the "]".
    if (close == std::string_view::npos) return std::nullopt;
    std::size_t j = close + 1;
    while (j < s.size() && isSheetRunChar(s[j])) ++j;
    return BookPrefix{close, j};
}

ErrorLiteral errorLiteralAt(std::string_view s, std::size_t p) {
    static constexpr std::string_view kGettingData = "#GETTING_DATA";
    ErrorLiteral best;
    for (std::size_t k = 0; k < kErrorTexts.size(); ++k) {
        std::string_view lit = kErrorTexts[k];
        // The longest literal that matches wins, ignoring case. Because k is cast to ErrorCode,
        // kErrorTexts must list its texts in the enum's order.
        if (lit.size() > best.length && ascii::equalsIgnoreCase(s.substr(p, lit.size()), lit))
            best = {lit.size(), static_cast<ErrorCode>(k)};
    }
    // #GETTING_DATA is read as a #VALUE! error. When no literal matches, length stays at its
    // default.
    if (kGettingData.size() > best.length && ascii::equalsIgnoreCase(s.substr(p, kGettingData.size()), kGettingData))
        best = {kGettingData.size(), ErrorCode::Value};
    return best;
}

std::optional<std::size_t> numberEnd(std::string_view s, std::size_t p) {
    std::size_t j = p;
    while (j < s.size() && isDigit(s[j])) ++j;
    // A fraction is read only when a digit follows the ".": "1." stops after 1, while ".5" is a
    // number.
    if (j < s.size() && s[j] == '.' && j + 1 < s.size() && isDigit(s[j + 1])) {
        j += 1;
        while (j < s.size() && isDigit(s[j])) ++j;
    } else if (j == p) {
        return std::nullopt;  // a "." that starts no number
    }
    if (j < s.size() && (s[j] == 'e' || s[j] == 'E')) {
        std::size_t k = j + 1;
        if (k < s.size() && (s[k] == '+' || s[k] == '-')) ++k;
        // An exponent is taken only when a digit follows e and its sign, so "2e" ends after 2 and
        // "2e+5" is read whole.
        if (k < s.size() && isDigit(s[k])) {
            while (k < s.size() && isDigit(s[k])) ++k;
            j = k;
        }
    }
    return j;
}

std::optional<Corner> cornerAt(std::string_view s, std::size_t p) {
    std::size_t j = p;
    Corner c;
    c.start = p;
    if (j < s.size() && s[j] == '$') {
        c.absCol = true;
        ++j;
    }
    const std::size_t lettersStart = j;
    while (j < s.size() && j - lettersStart < 3 && isLetter(s[j])) ++j;
    if (j == lettersStart) return std::nullopt;
    c.letters = s.substr(lettersStart, j - lettersStart);
    if (j < s.size() && s[j] == '$') {
        c.absRow = true;
        ++j;
    }
    const std::size_t digitsStart = j;
    while (j < s.size() && isDigit(s[j])) ++j;
    if (j == digitsStart) return std::nullopt;
    c.digits = s.substr(digitsStart, j - digitsStart);
    c.col = columnNumber(c.letters);
    c.row = rowFromDigits(c.digits);
    c.end = j;
    return c;
}

namespace {

// "$"? then 1-3 letters (a column) or digits (a row), ending where the run does.
std::optional<Corner> lineAt(std::string_view s, std::size_t p, bool columns) {
    Corner c;
    c.start = p;
    std::size_t j = p;
    const bool dollar = j < s.size() && s[j] == '$';
    if (dollar) ++j;
    const std::size_t runStart = j;
    if (columns) {
        while (j < s.size() && isLetter(s[j])) ++j;
        // Unlike cornerAt, a letter run longer than three is refused instead of cut short.
        if (j == runStart || j - runStart > 3) return std::nullopt;
        c.letters = s.substr(runStart, j - runStart);
        c.col = columnNumber(c.letters);
        // Columns and rows past the sheet limits are refused, so "ZZZ:ZZZ" is not read as a span.
        if (c.col > kMaxSheetCol) return std::nullopt;
        c.absCol = dollar;
        c.noRow = true;
    } else {
        while (j < s.size() && isDigit(s[j])) ++j;
        if (j == runStart) return std::nullopt;
        c.digits = s.substr(runStart, j - runStart);
        c.row = rowFromDigits(c.digits);
        if (c.row < 1 || c.row > kMaxSheetRow) return std::nullopt;
        c.absRow = dollar;
        c.noCol = true;
    }
    c.end = j;
    return c;
}

}  // namespace

std::optional<WholeSpan> wholeSpanAt(std::string_view s, std::size_t p) {
    if (p >= s.size()) return std::nullopt;
    const std::size_t q = s[p] == '$' ? p + 1 : p;
    if (q >= s.size()) return std::nullopt;
    const bool columns = isLetter(s[q]);
    if (!columns && !isDigit(s[q])) return std::nullopt;
    auto a = lineAt(s, p, columns);
    // The first part must be followed at once by ":".
    if (!a || a->end >= s.size() || s[a->end] != ':') return std::nullopt;
    auto b = lineAt(s, a->end + 1, columns);
    // Jan:Mar!B2 names sheets, not columns.
    if (!b || !endsWord(s, b->end) || (b->end < s.size() && s[b->end] == '!')) return std::nullopt;
    WholeSpan span{*a, *b, columns};
    // The coordinate the text leaves out is filled with the full extent: A:C covers rows 1 to
    // kMaxSheetRow, and 1:3 covers columns 1 to kMaxSheetCol.
    if (columns) {
        span.a.row = 1;
        span.b.row = kMaxSheetRow;
    } else {
        span.a.col = 1;
        span.b.col = kMaxSheetCol;
    }
    return span;
}

Token Lexer::next() {
    Token t;
    t.start = pos_;
    const char c = s_[pos_];
    if (c == '"' || c == '\'') {
        Quoted q = quotedAt(s_, pos_);
        t.kind = c == '"' ? TokenKind::String : TokenKind::QuotedName;
        t.closed = q.closed;
        t.end = q.end;
    } else if (c == '[') {
        // The next "]" is remembered, so a run of "[" without one stays linear.
        if (!closeKnown_ || close_ < pos_ || closeFrom_ > pos_) {
            close_ = s_.find(']', pos_ + 1);
            closeFrom_ = pos_;
            closeKnown_ = true;
        }
        // Without any "]" the "[" becomes a one-character token of the default kind.
        if (close_ == std::string_view::npos) {
            t.end = pos_ + 1;
        } else {
            std::size_t j = close_ + 1;
            while (j < s_.size() && isSheetRunChar(s_[j])) ++j;
            t.kind = TokenKind::BookPrefix;
            t.book = {close_, j};
            t.end = j;
        }
    } else if (c == '#') {
        t.kind = TokenKind::Error;
        // The length comes from the longest error literal that matches at pos_.
        t.end = pos_ + errorLiteralAt(s_, pos_).length;
    } else if (auto e = (isDigit(c) || c == '.') ? numberEnd(s_, pos_) : std::nullopt) {
        t.kind = TokenKind::Number;
        t.end = identEnd(s_, *e);  // letters glued to a number never start a reference
    } else if (auto corner = (isLetter(c) || c == '$') ? cornerAt(s_, pos_) : std::nullopt;
               corner && endsWord(s_, corner->end)) {
        t.kind = TokenKind::Cell;
        t.corner = *corner;
        t.end = corner->end;
    } else if (isIdentStart(c)) {
        t.kind = TokenKind::Identifier;
        t.end = identEnd(s_, pos_ + 1);
    } else {
        // Any other character becomes a one-character token of the default kind.
        t.end = pos_ + 1;
    }
    pos_ = t.end;
    return t;
}

}  // namespace qz::lex
