/*
 * Finds cell references in formula text by driving the formula lexer and reading corners at token
 * positions, recording byte offsets for the prefix, the cell part and the end. readRange reads a
 * cell, a range or a whole-row or whole-column span, and rejects names followed by "(".
 * scanFormulaReferences dispatches on token kind: quoted sheet names, workbook prefixes, bare
 * identifiers before "!", cells and whole spans. After each hit it seeks the lexer past the
 * reference so its parts are not read again. sheetNameForFormula and appendCorner are the
 * write-side helpers the rewriters use to produce text.
 */
#include "engine/edits/refscan.h"

#include "engine/formula/lexer.h"
#include "engine/model/address.h"
#include "engine/model/ascii_case.h"

namespace qz {

namespace {

using lex::skipBlanks;

bool readCorner(std::string_view s, std::size_t p, RefCorner& c) {
    auto k = lex::cornerAt(s, p);
    // The corner must end a word, so "A1B" is not read as A1.
    if (!k || !lex::endsWord(s, k->end)) return false;
    c = *k;
    return true;
}

// A cell or range at p (blanks allowed before each corner and around ":").
// Returns the end, or 0 when there is none.
std::size_t readRange(std::string_view s, std::size_t p, RefToken& t) {
    p = skipBlanks(s, p);
    // Whole spans such as "A:A" or "$3:$5" are tried before single corners.
    if (auto span = lex::wholeSpanAt(s, p)) {
        t.a = span->a;
        t.b = span->b;
        t.range = true;
        return span->end();
    }
    if (!readCorner(s, p, t.a)) return 0;
    std::size_t end = t.a.end;
    t.range = false;
    // Blanks are allowed around ":". When no corner follows it, the reference is the single first
    // cell and ends there, leaving ":" to the lexer.
    std::size_t q = skipBlanks(s, end);
    if (q < s.size() && s[q] == ':') {
        std::size_t r = skipBlanks(s, q + 1);
        if (readCorner(s, r, t.b)) {
            t.range = true;
            end = t.b.end;
        }
    }
    if (!t.range) t.b = t.a;
    // A name followed by "(" is a function (LOG10), not a cell.
    std::size_t after = skipBlanks(s, end);
    if (after < s.size() && s[after] == '(') return 0;
    return end;
}

}  // namespace

void scanFormulaReferences(std::string_view s, std::vector<RefToken>& out) {
    out.clear();
    const std::size_t n = s.size();
    // t is reused for every hit, and take copies it into out. Each branch must therefore set
    // prefix and sheet itself, or the previous hit's values would carry over.
    RefToken t;
    auto take = [&](std::size_t start, std::size_t cellStart, std::size_t end) {
        t.start = start;
        t.cellStart = cellStart;
        t.end = end;
        out.push_back(t);
        return end;
    };
    lex::Lexer lexer(s);
    // A whole-column or whole-row span without prefix (A:A, $3:$5).
    auto takeWholeSpan = [&](std::size_t at) {
        auto span = lex::wholeSpanAt(s, at);
        if (!span) return;
        t.prefix = RefToken::Prefix::None;
        t.sheet.clear();
        t.a = span->a;
        t.b = span->b;
        t.range = true;
        lexer.seek(take(at, at, span->end()));
    };
    while (!lexer.atEnd()) {
        const lex::Token tok = lexer.next();
        switch (tok.kind) {
            case lex::TokenKind::QuotedName: {
                // An unclosed quoted name ends the scan, so nothing after it is reported.
                if (!tok.closed) return;
                std::size_t bang = skipBlanks(s, tok.end);
                std::size_t end = 0;
                // The quoted name counts as a qualifier only when "!" and a readable reference
                // follow. Otherwise it is passed over.
                if (bang < n && s[bang] == '!' && (end = readRange(s, bang + 1, t)) != 0) {
                    // The unquoted text is split by parseSheetPrefix. An external result gives
                    // External, an empty sheet name gives None, and anything else gives Sheet with
                    // that name.
                    SheetPrefix p = parseSheetPrefix(lex::unquote(s, tok.start, {tok.end, true}));
                    if (p.external) {
                        t.prefix = RefToken::Prefix::External;
                        t.sheet.clear();
                    } else if (p.sheet.empty()) {
                        t.prefix = RefToken::Prefix::None;
                        t.sheet.clear();
                    } else {
                        t.prefix = RefToken::Prefix::Sheet;
                        t.sheet = std::move(p.sheet);
                    }
                    // start is at the opening quote, and cellStart is just past the "!".
                    lexer.seek(take(tok.start, bang + 1, end));
                }
                break;
            }
            case lex::TokenKind::BookPrefix: {
                std::size_t bang = skipBlanks(s, tok.end);
                std::size_t end = 0;
                if (bang < n && s[bang] == '!' && (end = readRange(s, bang + 1, t)) != 0) {
                    t.prefix = RefToken::Prefix::External;
                    t.sheet.clear();
                    lexer.seek(take(tok.start, bang + 1, end));
                } else {
                    // With no reference after "!", lexing resumes just past the book prefix's
                    // closing position.
                    lexer.seek(tok.book.close + 1);  // the sheet name run is read on as words
                }
                break;
            }
            case lex::TokenKind::Cell:
            case lex::TokenKind::Identifier: {
                // A token starting with "$" cannot be a sheet name, so only unanchored tokens are
                // tried as qualifiers. identEnd takes the full identifier run from the token's
                // start.
                if (s[tok.start] != '$') {
                    const std::size_t idEnd = lex::identEnd(s, tok.start);
                    std::size_t bang = skipBlanks(s, idEnd);
                    if (bang < n && s[bang] == '!') {
                        std::size_t end = readRange(s, bang + 1, t);
                        if (end) {
                            t.prefix = RefToken::Prefix::Sheet;
                            t.sheet.assign(s.substr(tok.start, idEnd - tok.start));
                            lexer.seek(take(tok.start, bang + 1, end));
                        } else {
                            // "Name!" with no readable reference after it: lexing resumes past the
                            // "!".
                            lexer.seek(bang + 1);
                        }
                        break;
                    }
                }
                // A plain identifier can still begin a whole-column span such as "A:A".
                if (tok.kind != lex::TokenKind::Cell) {
                    takeWholeSpan(tok.start);
                    break;
                }
                // readRange returns 0 for a function name such as LOG10(, so it is not reported.
                if (std::size_t end = readRange(s, tok.start, t)) {
                    t.prefix = RefToken::Prefix::None;
                    t.sheet.clear();
                    lexer.seek(take(tok.start, tok.start, end));
                }
                break;
            }
            // A number can begin a whole-row span such as "3:5".
            case lex::TokenKind::Number:
            case lex::TokenKind::Other:
                takeWholeSpan(tok.start);
                break;
            default: break;
        }
    }
}

std::string sheetNameForFormula(std::string_view name) {
    // Plain means it starts with an identifier-start character and every later character continues
    // the identifier.
    bool plain = !name.empty() && lex::isIdentStart(name[0]) && lex::identEnd(name, 1) == name.size();
    if (plain) {
        RefCorner c;
        // Names that read as a cell or a boolean would be taken for one.
        if ((readCorner(name, 0, c) && c.end == name.size()) || ascii::equalsIgnoreCase(name, "TRUE") ||
            ascii::equalsIgnoreCase(name, "FALSE"))
            plain = false;
    }
    if (plain) return std::string(name);
    // Quoted form doubles inner quotes: a name Bob's becomes 'Bob''s'.
    std::string out = "'";
    for (char ch : name) {
        if (ch == '\'') out += '\'';
        out += ch;
    }
    out += '\'';
    return out;
}

void appendCorner(std::string& out, const RefCorner& c, long long row, long long col) {
    if (!c.noCol) {
        if (c.absCol) out += '$';
        // An unchanged coordinate keeps its written text, so "a1" moved only in rows keeps its
        // lowercase "a".
        if (col == c.col) out.append(c.letters);
        else out += columnLetters(col);
    }
    if (c.noRow) return;
    if (c.absRow) out += '$';
    if (row == c.row) out.append(c.digits);
    else out += std::to_string(row);
}

}  // namespace qz
