// Text helpers shared by the formula functions: Unicode default lower-casing,
// ordering by UTF-16 code units, and counting / cutting / searching model text
// (UTF-8) in UTF-16 code units, as the text functions count.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qz {

// Appends the UTF-8 bytes of one code point; a value past U+10FFFF appends nothing.
void appendUtf8(std::string& out, char32_t cp);

// Unicode default (locale-independent) lower-casing. ASCII text takes a fast path.
std::string lowerText(std::string_view text);
std::string upperText(std::string_view text);
// Lower case with the first letter of each word in upper case.
std::string properText(std::string_view text);

// Three-way comparison of two UTF-8 texts by their UTF-16 code units
// (negative, 0, positive). Differs from byte order only where a character
// above U+FFFF meets one in U+E000..U+FFFF.
int compareUtf16(std::string_view a, std::string_view b);

// The code points of a UTF-8 text (malformed bytes read as U+FFFD).
std::u32string codePoints(std::string_view text);

// Number of UTF-16 code units of a UTF-8 text.
std::size_t utf16Length(std::string_view text);

// The UTF-16 code units [from, from + count) of a UTF-8 text, as UTF-8
// (clamped to the text). A cut through a surrogate pair would leave half a
// character, which UTF-8 cannot hold: that half becomes U+FFFD, so the result
// still has `count` code units and stays valid UTF-8.
std::string utf16Slice(std::string_view text, std::size_t from, std::size_t count);

// Index (in UTF-16 code units) of the first occurrence of `needle` in
// `haystack` at or after code unit `from` (clamped to the length); npos when absent.
std::size_t utf16Find(std::string_view haystack, std::string_view needle, std::size_t from);

}  // namespace qz
