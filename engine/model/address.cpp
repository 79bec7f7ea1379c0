/*
 * Reads and writes A1 cell addresses, sheet-qualified references and external workbook prefixes,
 * as pure string work with no model state. Readers first trim Unicode space. The strict readers
 * throw AddressError; the others return optionals or split parts. Columns use bijective base 26,
 * where A is 1, Z is 26 and AA is 27, so there is no zero digit.
 */
#include "engine/model/address.h"

#include "engine/model/file_paths.h"
#include "engine/model/text_trim.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace qz {

namespace {

bool isAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

// Reads 1-3 letters, optional "$", digits at s[i..]; strict form for parseA1.
std::optional<A1Ref> readA1Whole(std::string_view s) {
    std::size_t i = 0;
    A1Ref r;
    if (i < s.size() && s[i] == '$') {
        r.absCol = true;
        ++i;
    }
    std::size_t ls = i;
    while (i < s.size() && isAsciiLetter(s[i])) ++i;
    std::size_t nl = i - ls;
    if (nl < 1 || nl > 3) return std::nullopt;
    if (i < s.size() && s[i] == '$') {
        r.absRow = true;
        ++i;
    }
    std::size_t ds = i;
    while (i < s.size() && isDigit(s[i])) ++i;
    if (i == ds || i != s.size()) return std::nullopt;
    long long col = 0;
    // upper(c) − 64 maps A to 1. "AB" gives 1·26 + 2 = 28.
    for (std::size_t k = ls; k < ls + nl; ++k) col = col * 26 + (upper(s[k]) - 64);
    // Rows past what the engine stores read as empty cells; saturate instead of overflowing.
    long long row = 0;
    for (std::size_t k = ds; k < i; ++k) {
        row = row * 10 + (s[k] - '0');
        if (row > 4'000'000'000'000LL) row = 4'000'000'000'000LL;
    }
    r.row = row;
    r.col = col;
    return r;
}

}  // namespace

// 28 gives (27 % 26) = 1 → 'B', then n = 27 / 26 = 1 gives 'A', so "AB". Zero or negative yields
// an empty string.
std::string columnLetters(long long n) {
    std::string out;
    while (n > 0) {
        out.insert(out.begin(), static_cast<char>('A' + (n - 1) % 26));
        n = (n - 1) / 26;
    }
    return out;
}

// Empty text returns 0 without throwing. Large values are capped at 2^40 rather than overflowing.
long long columnNumber(std::string_view text) {
    long long v = 0;
    for (char c : text) {
        char u = upper(c);
        if (u < 'A' || u > 'Z') throw AddressError("Bad column " + std::string(text));
        v = v * 26 + (u - 64);
        if (v > (1LL << 40)) v = 1LL << 40;
    }
    return v;
}

std::string cellKey(long long row, long long col) { return columnLetters(col) + std::to_string(row); }

std::string sheetCellKey(const std::string& sheet, long long row, long long col) {
    return sheet + "!" + cellKey(row, col);
}

std::optional<A1Ref> tryParseA1(std::string_view text) { return readA1Whole(trimUnicodeSpace(text)); }

A1Ref parseA1(std::string_view text) {
    auto r = tryParseA1(text);
    if (!r) throw AddressError("Bad A1 ref: " + std::string(text));
    return *r;
}

// "'It''s'!A1" yields sheet "It's" and rest "A1", with doubled quotes collapsed. Without a closing
// "'!" the text is split at the first '!'.
SheetRefSplit splitSheetRef(std::string_view text) {
    std::string_view t = trimUnicodeSpace(text);
    if (!t.empty() && t[0] == '\'') {
        auto pos = t.find("'!", 1);
        if (pos != std::string_view::npos) {
            std::string raw(t.substr(1, pos - 1));
            std::string sheet;
            for (std::size_t i = 0; i < raw.size(); ++i) {
                sheet += raw[i];
                if (raw[i] == '\'' && i + 1 < raw.size() && raw[i + 1] == '\'') ++i;
            }
            return {sheet, std::string(t.substr(pos + 2))};
        }
    }
    auto bang = t.find('!');
    // A leading '!' gives no sheet, so the whole text stays as rest.
    if (bang != std::string_view::npos && bang > 0) return {std::string(t.substr(0, bang)), std::string(t.substr(bang + 1))};
    return {std::nullopt, std::string(t)};
}

// "[3]Sheet1" yields index 3 and sheet "Sheet1". "C:\d\[Book.xlsx]S" yields file "Book.xlsx", path
// "C:\d\Book.xlsx" and sheet "S".
SheetPrefix parseSheetPrefix(std::string_view text) {
    std::string_view t = trimUnicodeSpace(text);
    // 1. "[digits]rest"
    if (!t.empty() && t[0] == '[') {
        std::size_t i = 1;
        while (i < t.size() && isDigit(t[i])) ++i;
        if (i > 1 && i < t.size() && t[i] == ']') {
            ExternalRef ext;
            long long n = 0;
            for (std::size_t k = 1; k < i; ++k) n = std::min<long long>(n * 10 + (t[k] - '0'), 1LL << 30);
            ext.index = static_cast<int>(n);
            return {std::string(t.substr(i + 1)), ext};
        }
    }
    // 2. dir "[" file "]" rest, shortest dir that fits.
    for (std::size_t open = 0; open < t.size(); ++open) {
        if (t[open] != '[') continue;
        auto close = t.find(']', open + 1);
        // No ']' after this '[' means none follows any later '[' either.
        if (close == std::string_view::npos) break;
        if (close == open + 1) continue;  // a file name needs one character
        ExternalRef ext;
        ext.file = std::string(t.substr(open + 1, close - open - 1));
        if (open > 0) ext.path = std::string(t.substr(0, open)) + ext.file;
        return {std::string(t.substr(close + 1)), ext};
    }
    return {std::string(t), std::nullopt};
}

// Builds "'dir/[file]sheet'!cell". The separator added after the directory is a backslash only
// when the path has backslashes and no slashes. An empty file name takes the path's base name.
std::string externalRefText(std::string_view file, std::string_view path, std::string_view sheet,
                            std::string_view cell) {
    std::string out = "'";
    std::string dir = dirName(path);
    if (!dir.empty()) {
        bool back = std::string_view(path).find('\\') != std::string_view::npos &&
                    std::string_view(path).find('/') == std::string_view::npos;
        out += dir;
        if (dir.back() != '/' && dir.back() != '\\') out += back ? "\\" : "/";
    }
    out += "[";
    out += file.empty() ? baseName(path) : std::string(file);
    out += "]";
    out += sheet;
    out += "'!";
    out += cell;
    return out;
}

}  // namespace qz
