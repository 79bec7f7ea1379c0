#include "engine/edits/refscan.h"

#include "engine/model/address.h"

namespace qz {

namespace {

bool isAlpha(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isIdentChar(char c) { return isAlpha(c) || isDigit(c) || c == '_' || c == '.'; }
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::size_t skipBlanks(std::string_view s, std::size_t i) {
    while (i < s.size() && isBlank(s[i])) ++i;
    return i;
}

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

// "$"? 1-3 letters "$"? digits, not running on into a longer word.
bool readCorner(std::string_view s, std::size_t p, RefCorner& c) {
    std::size_t n = s.size(), i = p;
    c.absCol = c.absRow = false;
    if (i < n && s[i] == '$') {
        c.absCol = true;
        ++i;
    }
    std::size_t ls = i;
    while (i < n && isAlpha(s[i])) ++i;
    std::size_t letters = i - ls;
    if (letters == 0 || letters > 3) return false;
    std::size_t le = i;
    if (i < n && s[i] == '$') {
        c.absRow = true;
        ++i;
    }
    std::size_t ds = i;
    while (i < n && isDigit(s[i])) ++i;
    if (i == ds) return false;
    if (i < n && isIdentChar(s[i])) return false;
    long long col = 0;
    for (std::size_t k = ls; k < le; ++k) col = col * 26 + (upper(s[k]) - 'A' + 1);
    // Rows too long to hold are kept but never moved (see rowTooLarge).
    long long row = 0;
    for (std::size_t k = ds; k < i; ++k) {
        row = row * 10 + (s[k] - '0');
        if (row > (1LL << 40)) {
            row = -1;
            break;
        }
    }
    c.col = col;
    c.row = row;
    c.start = p;
    c.end = i;
    c.letters = s.substr(ls, le - ls);
    c.digits = s.substr(ds, i - ds);
    return true;
}

// A cell or range at p (blanks allowed before each corner and around ":").
// Returns the end, or 0 when there is none.
std::size_t readRange(std::string_view s, std::size_t p, RefToken& t) {
    p = skipBlanks(s, p);
    if (!readCorner(s, p, t.a)) return 0;
    std::size_t end = t.a.end;
    t.range = false;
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

constexpr std::string_view kErrorLiterals[] = {"#DIV/0!", "#N/A",   "#NAME?",  "#NULL!",
                                               "#NUM!",   "#REF!",  "#VALUE!", "#GETTING_DATA"};

std::size_t errorLiteralLength(std::string_view s, std::size_t i) {
    std::size_t best = 1;
    for (auto lit : kErrorLiterals) {
        if (s.size() - i < lit.size() || lit.size() <= best) continue;
        bool same = true;
        for (std::size_t k = 0; k < lit.size() && same; ++k) same = upper(s[i + k]) == lit[k];
        if (same) best = lit.size();
    }
    return best;
}

std::size_t skipNumber(std::string_view s, std::size_t i) {
    std::size_t n = s.size();
    while (i < n && isDigit(s[i])) ++i;
    if (i < n && s[i] == '.') ++i;
    while (i < n && isDigit(s[i])) ++i;
    if (i < n && (s[i] == 'e' || s[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < n && (s[j] == '+' || s[j] == '-')) ++j;
        if (j < n && isDigit(s[j])) {
            i = j;
            while (i < n && isDigit(s[i])) ++i;
        }
    }
    // Letters glued to a number never start a reference.
    while (i < n && isIdentChar(s[i])) ++i;
    return i;
}

}  // namespace

void scanFormulaReferences(std::string_view s, std::vector<RefToken>& out) {
    out.clear();
    const std::size_t n = s.size();
    std::size_t i = 0;
    RefToken t;
    auto take = [&](std::size_t start, std::size_t cellStart, std::size_t end) {
        t.start = start;
        t.cellStart = cellStart;
        t.end = end;
        out.push_back(t);
        return end;
    };
    while (i < n) {
        char c = s[i];
        if (c == '"') {
            ++i;
            while (i < n) {
                if (s[i] == '"') {
                    if (i + 1 < n && s[i + 1] == '"') {
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                ++i;
            }
        } else if (c == '\'') {
            std::string name;
            std::size_t j = i + 1;
            bool closed = false;
            while (j < n) {
                if (s[j] == '\'') {
                    if (j + 1 < n && s[j + 1] == '\'') {
                        name += '\'';
                        j += 2;
                        continue;
                    }
                    closed = true;
                    break;
                }
                name += s[j++];
            }
            if (!closed) break;
            std::size_t bang = skipBlanks(s, j + 1);
            std::size_t end = 0;
            if (bang < n && s[bang] == '!' && (end = readRange(s, bang + 1, t)) != 0) {
                SheetPrefix p = parseSheetPrefix(name);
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
                i = take(i, bang + 1, end);
            } else {
                i = j + 1;
            }
        } else if (c == '[') {
            std::size_t close = s.find(']', i + 1);
            if (close == std::string_view::npos) {
                ++i;
                continue;
            }
            std::size_t j = close + 1;
            while (j < n && (isAlpha(s[j]) || isDigit(s[j]) || s[j] == '.' || s[j] == '_' || s[j] == ' ')) ++j;
            std::size_t bang = skipBlanks(s, j);
            std::size_t end = 0;
            if (bang < n && s[bang] == '!' && (end = readRange(s, bang + 1, t)) != 0) {
                t.prefix = RefToken::Prefix::External;
                t.sheet.clear();
                i = take(i, bang + 1, end);
            } else {
                i = close + 1;
            }
        } else if (c == '#') {
            i += errorLiteralLength(s, i);
        } else if (isDigit(c) || (c == '.' && i + 1 < n && isDigit(s[i + 1]))) {
            i = skipNumber(s, i);
        } else if (isAlpha(c) || c == '_' || c == '$') {
            std::size_t idEnd = i;
            if (c != '$') {
                idEnd = i + 1;
                while (idEnd < n && isIdentChar(s[idEnd])) ++idEnd;
                std::size_t bang = skipBlanks(s, idEnd);
                if (bang < n && s[bang] == '!') {
                    std::size_t end = readRange(s, bang + 1, t);
                    if (end) {
                        t.prefix = RefToken::Prefix::Sheet;
                        t.sheet.assign(s.substr(i, idEnd - i));
                        i = take(i, bang + 1, end);
                    } else {
                        i = bang + 1;
                    }
                    continue;
                }
            }
            std::size_t end = readRange(s, i, t);
            if (end) {
                t.prefix = RefToken::Prefix::None;
                t.sheet.clear();
                i = take(i, i, end);
            } else {
                i = c == '$' ? i + 1 : idEnd;
            }
        } else {
            ++i;
        }
    }
}

std::string sheetNameForFormula(std::string_view name) {
    bool plain = !name.empty() && (isAlpha(name[0]) || name[0] == '_');
    for (std::size_t k = 1; plain && k < name.size(); ++k) plain = isIdentChar(name[k]);
    if (plain) {
        RefCorner c;
        std::string upperName;
        for (char ch : name) upperName += upper(ch);
        // Names that read as a cell or a boolean would be taken for one.
        if ((readCorner(name, 0, c) && c.end == name.size()) || upperName == "TRUE" || upperName == "FALSE")
            plain = false;
    }
    if (plain) return std::string(name);
    std::string out = "'";
    for (char ch : name) {
        if (ch == '\'') out += '\'';
        out += ch;
    }
    out += '\'';
    return out;
}

void appendCorner(std::string& out, const RefCorner& c, long long row, long long col) {
    if (c.absCol) out += '$';
    if (col == c.col) out.append(c.letters);
    else out += columnLetters(col);
    if (c.absRow) out += '$';
    if (row == c.row) out.append(c.digits);
    else out += std::to_string(row);
}

}  // namespace qz
