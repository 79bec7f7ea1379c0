/*
 * Trims Unicode white space from both ends of UTF-8 text. The front is decoded forward one code
 * point at a time; the back steps over continuation bytes to each code point's lead byte and
 * decodes from there. The result is a view into the input, so it lives only as long as the input
 * does.
 */
#include "engine/model/text_trim.h"

namespace qz {

namespace {

// Decodes one UTF-8 code point starting at i; returns its length (1 for bad bytes).
std::size_t decodeAt(std::string_view s, std::size_t i, char32_t& cp) {
    auto b = static_cast<unsigned char>(s[i]);
    // The lead byte sets the length: 0xxxxxxx 1, 110xxxxx 2, 1110xxxx 3, 11110xxx 4; any other
    // byte counts as one code point on its own.
    std::size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 1;
    // A sequence cut off by the end reads as its lead byte alone, one byte long.
    if (i + n > s.size() || n == 1) {
        cp = b;
        return 1;
    }
    // 0x7F >> n keeps the lead byte's payload bits; for U+00A0 (C2 A0): (0xC2 & 0x1F) = 2, shifted
    // by 6 and or-ed with 0x20, gives 0xA0.
    cp = b & (0x7F >> n);
    for (std::size_t k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    return n;
}

bool isUnicodeSpace(char32_t c) {
    return c == 0x09 || c == 0x0A || c == 0x0B || c == 0x0C || c == 0x0D || c == 0x20 || c == 0xA0 ||
           c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000 || c == 0xFEFF;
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
    // Stopping at b keeps the back trim from crossing the front one; text made only of spaces
    // gives an empty view.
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

// Delegates to the Unicode trim.
std::string_view trimSpace(std::string_view s) { return trimUnicodeSpace(s); }

}  // namespace qz
