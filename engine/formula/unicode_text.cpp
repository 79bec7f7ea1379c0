/*
 * Bridges UTF-8 model text and the UTF-16 code units the text functions count in, and does case
 * mapping through ICU's root locale. decode is the one UTF-8 reader behind counting, slicing,
 * comparing and searching. Malformed bytes therefore read the same way everywhere: one U+FFFD per
 * bad byte, so positions and lengths agree between functions. lowerText skips ICU when every byte
 * is ASCII. upperText and properText always convert.
 */
#include "engine/formula/unicode_text.h"

#include <algorithm>

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace qz {

namespace {

// An empty text counts as ASCII.
bool isAscii(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Decodes one code point at s[i], advancing i. Malformed bytes read as U+FFFD
// one byte at a time, so any byte string decodes.
char32_t decode(std::string_view s, std::size_t& i) {
    auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char c = b(i);
    if (c < 0x80) { ++i; return c; }
    // Lead bytes C2–DF start 2-byte sequences, E0–EF 3-byte ones and F0–F4 4-byte ones; bytes
    // below C2 (stray continuations, C0, C1) give 0 and read as one replacement.
    int len = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c < 0xE0 ? 2 : 0;
    // A sequence cut off by the end of text consumes only its lead byte, so each following
    // continuation byte reads as its own U+FFFD.
    if (len == 0 || i + len > s.size()) { ++i; return 0xFFFD; }
    char32_t cp = c & (len == 2 ? 0x1F : len == 3 ? 0x0F : 0x07);
    for (int k = 1; k < len; ++k) {
        if ((b(i + k) & 0xC0) != 0x80) { ++i; return 0xFFFD; }
        cp = (cp << 6) | (b(i + k) & 0x3F);
    }
    // E0 80 80 decodes to 0, below 0x800, so it is rejected. ED A0 80 decodes to surrogate U+D800
    // and is rejected by the next check.
    bool overlong = (len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF));
    if (overlong || (cp >= 0xD800 && cp <= 0xDFFF)) { ++i; return 0xFFFD; }
    i += len;
    return cp;
}

// Supplementary characters become a surrogate pair: U+1F600 gives 0xF600 after subtracting
// 0x10000, so D800+0x3D = D83D and DC00+0x200 = DE00.
std::u16string toUtf16(std::string_view s) {
    std::u16string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        char32_t cp = decode(s, i);
        if (cp < 0x10000) {
            out += static_cast<char16_t>(cp);
        } else {
            out += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
        }
    }
    return out;
}

}  // namespace

// U+00E9 gives C0|3 = C3 and 80|0x29 = A9.
void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x110000) {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::string lowerText(std::string_view text) {
    // The ASCII path maps only A–Z, which is all the root-locale lower-casing changes in ASCII
    // text.
    if (isAscii(text)) {
        std::string out(text);
        for (char& c : out)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return out;
    }
    icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    u.toLower(icu::Locale::getRoot());
    std::string out;
    u.toUTF8String(out);
    return out;
}

std::string upperText(std::string_view text) {
    icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    u.toUpper(icu::Locale::getRoot());
    std::string out;
    u.toUTF8String(out);
    return out;
}

// Lower-cases everything, then upper-cases each letter that follows a non-letter or the start.
// "o'neil" becomes "O'Neil" and "2nd" becomes "2Nd".
std::string properText(std::string_view text) {
    icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    u.toLower(icu::Locale::getRoot());
    // A letter after a non-letter starts a word.
    bool afterLetter = false;
    for (int32_t i = 0; i < u.length(); ++i) {
        UChar32 c = u.char32At(i);
        const bool letter = u_isalpha(c);
        if (letter && !afterLetter) u.replace(i, U16_LENGTH(c), icu::UnicodeString(static_cast<UChar32>(u_toupper(c))));
        afterLetter = letter;
        // Skips the trail unit of a supplementary character so i stays on code point starts.
        if (U16_LENGTH(c) == 2) ++i;
    }
    std::string out;
    u.toUTF8String(out);
    return out;
}

// UTF-8 byte order equals code point order, which differs from UTF-16 unit order. Only the first
// differing character is decoded and compared by units.
int compareUtf16(std::string_view a, std::string_view b) {
    auto [pa, pb] = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
    std::size_t i = static_cast<std::size_t>(pa - a.begin());
    if (pa == a.end() && pb == b.end()) return 0;
    // Back up to the start of the character the texts differ in.
    auto cont = [](char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; };
    while (i > 0 && ((i < a.size() && cont(a[i])) || (i < b.size() && cont(b[i])))) --i;
    // One text is a prefix of the other, so the shorter one sorts first.
    if (i >= a.size()) return -1;
    if (i >= b.size()) return 1;
    std::size_t ia = i, ib = i;
    char32_t ca = decode(a, ia), cb = decode(b, ib);
    // First UTF-16 unit: the character itself, or its lead surrogate.
    auto unit0 = [](char32_t c) { return c < 0x10000 ? c : 0xD800 + ((c - 0x10000) >> 10); };
    auto unit1 = [](char32_t c) { return c < 0x10000 ? 0 : 0xDC00 + ((c - 0x10000) & 0x3FF); };
    // U+1F600 has lead unit D83D and U+FF01 is FF01, so the emoji sorts first although its UTF-8
    // bytes sort after.
    if (unit0(ca) != unit0(cb)) return unit0(ca) < unit0(cb) ? -1 : 1;
    if (unit1(ca) != unit1(cb)) return unit1(ca) < unit1(cb) ? -1 : 1;
    // Same character from different (malformed) bytes: fall back to byte order.
    return a.compare(b) < 0 ? -1 : 1;
}

std::u32string codePoints(std::string_view text) {
    std::u32string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) out += decode(text, i);
    return out;
}

std::size_t utf16Length(std::string_view text) {
    std::size_t n = 0;
    // "a😀" counts 1 + 2 = 3 units.
    for (std::size_t i = 0; i < text.size();) n += decode(text, i) < 0x10000 ? 1 : 2;
    return n;
}

std::string utf16Slice(std::string_view text, std::size_t from, std::size_t count) {
    std::string out;
    std::size_t unit = 0;  // code unit index of the character being read
    // Saturates so a huge count cannot wrap from + count past SIZE_MAX.
    const std::size_t end = count > SIZE_MAX - from ? SIZE_MAX : from + count;
    for (std::size_t i = 0; i < text.size() && unit < end;) {
        std::size_t start = i;
        char32_t cp = decode(text, i);
        std::size_t units = cp < 0x10000 ? 1 : 2;
        std::size_t first = unit, last = unit + units;  // this character's units [first, last)
        unit = last;
        if (last <= from) continue;
        std::size_t keep = std::min(last, end) - std::max(first, from);
        if (keep == units)
            out.append(text.substr(start, i - start));
        else
            appendUtf8(out, 0xFFFD);  // half of a surrogate pair
    }
    return out;
}

std::size_t utf16Find(std::string_view haystack, std::string_view needle, std::size_t from) {
    std::u16string h = toUtf16(haystack), n = toUtf16(needle);
    // Clamping keeps find valid past the end. An empty needle is found at the clamped start.
    return h.find(n, std::min(from, h.size()));
}

}  // namespace qz
