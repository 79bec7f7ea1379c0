// Text that arrives from outside (CSV files, clipboard bytes) decoded to the
// model's UTF-8: UTF-8 with or without a byte-order mark, UTF-16 with its
// mark, and otherwise Windows-1252, as spreadsheet programs read legacy CSV.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qz {

enum class TextEncoding { Utf8, Utf16LE, Utf16BE, Windows1252 };

// The name shown in an Import dialog's Encoding list ("UTF-8", "UTF-16LE",
// "UTF-16BE", "Windows-1252"), and every encoding in that list's order.
const char* encodingName(TextEncoding e);
const std::vector<TextEncoding>& textEncodings();

// The encoding the bytes most likely use: a byte-order mark decides; else
// UTF-8 when the bytes are well-formed UTF-8; else Windows-1252.
TextEncoding detectEncoding(std::string_view bytes);

struct DecodedText {
    std::string text;  // UTF-8, no byte-order mark
    TextEncoding encoding = TextEncoding::Utf8;
};

// The bytes decoded with the detected encoding, or with the one given. Bytes
// the encoding cannot read become U+FFFD.
DecodedText decodeText(std::string_view bytes);
std::string decodeText(std::string_view bytes, TextEncoding encoding);

// Whether decoded text is text at all: a binary file, or UTF-16 read with a
// one-byte encoding, holds NUL characters, which no CSV does.
bool readsAsText(std::string_view decoded);

}  // namespace qz
