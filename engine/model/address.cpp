#include "engine/model/address.h"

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

// Decodes one UTF-8 code point starting at i; returns its length (1 for bad bytes).
std::size_t decodeAt(std::string_view s, std::size_t i, char32_t& cp) {
    auto b = static_cast<unsigned char>(s[i]);
    std::size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 1;
    if (i + n > s.size() || n == 1) {
        cp = b;
        return 1;
    }
    cp = b & (0x7F >> n);
    for (std::size_t k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    return n;
}

bool isUnicodeSpace(char32_t c) {
    return c == 0x09 || c == 0x0A || c == 0x0B || c == 0x0C || c == 0x0D || c == 0x20 || c == 0xA0 ||
           c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000 || c == 0xFEFF;
}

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

std::string_view trimUnicodeSpace(std::string_view s) {
    std::size_t b = 0;
    while (b < s.size()) {
        char32_t cp;
        std::size_t n = decodeAt(s, b, cp);
        if (!isUnicodeSpace(cp)) break;
        b += n;
    }
    std::size_t e = s.size();
    while (e > b) {
        // step back to the start of the last code point
        std::size_t st = e - 1;
        while (st > b && (static_cast<unsigned char>(s[st]) & 0xC0) == 0x80) --st;
        char32_t cp;
        decodeAt(s, st, cp);
        if (!isUnicodeSpace(cp)) break;
        e = st;
    }
    return s.substr(b, e - b);
}

std::string_view trimSpace(std::string_view s) { return trimUnicodeSpace(s); }

std::string columnLetters(long long n) {
    std::string out;
    while (n > 0) {
        out.insert(out.begin(), static_cast<char>('A' + (n - 1) % 26));
        n = (n - 1) / 26;
    }
    return out;
}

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
    if (bang != std::string_view::npos && bang > 0) return {std::string(t.substr(0, bang)), std::string(t.substr(bang + 1))};
    return {std::nullopt, std::string(t)};
}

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
        if (close == std::string_view::npos) break;
        if (close == open + 1) continue;  // a file name needs one character
        ExternalRef ext;
        ext.file = std::string(t.substr(open + 1, close - open - 1));
        if (open > 0) ext.path = std::string(t.substr(0, open)) + ext.file;
        return {std::string(t.substr(close + 1)), ext};
    }
    return {std::string(t), std::nullopt};
}

std::optional<CellRange> parseGoTo(std::string_view text) {
    std::string t;
    for (char c : trimUnicodeSpace(text))
        if (c != '$') t += c;
    auto colon = t.find(':');
    if (colon == std::string::npos) {
        auto a = tryParseA1(t);
        if (!a || a->row < 1 || a->col < 1 || a->row > INT32_MAX || a->col > INT32_MAX) return std::nullopt;
        return CellRange{int(a->row), int(a->col), int(a->row), int(a->col)};
    }
    auto a = tryParseA1(t.substr(0, colon));
    if (!a || a->row < 1 || a->col < 1 || a->row > INT32_MAX || a->col > INT32_MAX) return std::nullopt;
    auto b = tryParseA1(t.substr(colon + 1));
    if (!b || b->row < 1 || b->col < 1 || b->row > INT32_MAX || b->col > INT32_MAX)
        return CellRange{int(a->row), int(a->col), int(a->row), int(a->col)};
    return CellRange{int(a->row), int(a->col), int(b->row), int(b->col)};
}

std::string baseName(std::string_view path) {
    auto p = path.find_last_of("/\\");
    return std::string(p == std::string_view::npos ? path : path.substr(p + 1));
}

std::string dirName(std::string_view path) {
    auto p = path.find_last_of("/\\");
    return p == std::string_view::npos ? std::string() : std::string(path.substr(0, p));
}

std::string joinPath(std::string_view dir, std::string_view rel) {
    while (!rel.empty() && (rel.front() == '/' || rel.front() == '\\')) rel.remove_prefix(1);
    if (dir.empty()) return std::string(rel);
    bool back = dir.find('\\') != std::string_view::npos && dir.find('/') == std::string_view::npos;
    while (!dir.empty() && (dir.back() == '/' || dir.back() == '\\')) dir.remove_suffix(1);
    return std::string(dir) + (back ? "\\" : "/") + std::string(rel);
}

std::string fileUrlToPath(std::string_view text) {
    std::string_view t = trimUnicodeSpace(text);
    if (t.size() < 5) return std::string(t);
    std::string head(t.substr(0, 5));
    for (auto& c : head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (head != "file:") return std::string(t);
    std::string_view rest = t.substr(5);
    if (rest.substr(0, 2) == "//") rest.remove_prefix(2);
    std::string out;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        auto hex = [](char c) -> int {
            if (c >= '0' && c <= '9') return c - '0';
            if (c >= 'a' && c <= 'f') return c - 'a' + 10;
            if (c >= 'A' && c <= 'F') return c - 'A' + 10;
            return -1;
        };
        if (rest[i] == '%' && i + 2 < rest.size() + 0 && hex(rest[i + 1]) >= 0 && hex(rest[i + 2]) >= 0) {
            out += static_cast<char>(hex(rest[i + 1]) * 16 + hex(rest[i + 2]));
            i += 2;
        } else {
            out += rest[i];
        }
    }
    if (out.size() >= 3 && out[0] == '/' && isAsciiLetter(out[1]) && out[2] == ':') out.erase(0, 1);
    return out;
}

bool isAbsolutePath(std::string_view text) {
    std::string p = fileUrlToPath(text);
    if (p.size() >= 3 && isAsciiLetter(p[0]) && p[1] == ':' && (p[2] == '/' || p[2] == '\\')) return true;
    if (!p.empty() && p[0] == '/') return true;
    return p.size() >= 2 && p[0] == '\\' && p[1] == '\\';
}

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

std::optional<double> numericTextValue(std::string_view text) {
    std::string_view t = trimUnicodeSpace(text);
    if (t.empty()) return std::nullopt;
    // Prefixed unsigned integers.
    if (t.size() > 2 && t[0] == '0') {
        int base = 0;
        char p = upper(t[1]);
        if (p == 'X') base = 16;
        if (p == 'O') base = 8;
        if (p == 'B') base = 2;
        if (base) {
            double v = 0;
            for (std::size_t i = 2; i < t.size(); ++i) {
                char c = upper(t[i]);
                int d = isDigit(c) ? c - '0' : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : 99;
                if (d >= base) return std::nullopt;
                v = v * base + d;
            }
            if (!std::isfinite(v)) return std::nullopt;
            return v;
        }
    }
    std::size_t i = 0;
    bool neg = false;
    if (t[i] == '+' || t[i] == '-') {
        neg = t[i] == '-';
        ++i;
    }
    std::size_t start = i;
    std::size_t intDigits = 0, fracDigits = 0;
    while (i < t.size() && isDigit(t[i])) ++i, ++intDigits;
    if (i < t.size() && t[i] == '.') {
        ++i;
        while (i < t.size() && isDigit(t[i])) ++i, ++fracDigits;
    }
    if (intDigits + fracDigits == 0) return std::nullopt;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
        std::size_t es = i;
        while (i < t.size() && isDigit(t[i])) ++i;
        if (i == es) return std::nullopt;
    }
    if (i != t.size()) return std::nullopt;
    std::string body(t.substr(start));
    double v = std::strtod(body.c_str(), nullptr);  // "C" locale: the app never changes LC_NUMERIC
    if (!std::isfinite(v)) return std::nullopt;
    return neg ? -v : v;
}

std::string numberToText(double x) {
    if (std::isnan(x)) return "NaN";
    if (std::isinf(x)) return x > 0 ? "Infinity" : "-Infinity";
    if (x == 0) return "0";
    std::array<char, 64> buf{};
    double ax = std::fabs(x);
    auto res = std::to_chars(buf.data(), buf.data() + buf.size(), ax, std::chars_format::scientific);
    std::string_view sci(buf.data(), static_cast<std::size_t>(res.ptr - buf.data()));
    // sci = d[.ddd]e[+-]XX
    auto e = sci.find('e');
    std::string digits;
    for (char c : sci.substr(0, e))
        if (c != '.') digits += c;
    int exp10 = std::atoi(std::string(sci.substr(e + 1)).c_str());
    int k = static_cast<int>(digits.size());
    int n = exp10 + 1;  // x = 0.d1..dk * 10^n
    std::string out;
    if (k <= n && n <= 21) {
        out = digits + std::string(static_cast<std::size_t>(n - k), '0');
    } else if (0 < n && n <= 21) {
        out = digits.substr(0, static_cast<std::size_t>(n)) + "." + digits.substr(static_cast<std::size_t>(n));
    } else if (-6 < n && n <= 0) {
        out = "0." + std::string(static_cast<std::size_t>(-n), '0') + digits;
    } else {
        out = digits.substr(0, 1);
        if (k > 1) out += "." + digits.substr(1);
        out += "e";
        out += (n - 1) < 0 ? "-" : "+";
        out += std::to_string(std::abs(n - 1));
    }
    return x < 0 ? "-" + out : out;
}

}  // namespace qz
