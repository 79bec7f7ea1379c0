/*
 * Decodes outside bytes to UTF-8. detectEncoding decides by byte-order mark and otherwise by
 * checking every sequence with utf8At. It falls back to Windows-1252 when any byte fails that
 * check. decodeText dispatches on the encoding: UTF-16 drops its mark and fromUtf16 pairs
 * surrogates, Windows-1252 maps byte by byte, and UTF-8 copies valid stretches. Every unreadable
 * byte or unit becomes U+FFFD.
 */
#include "files/csv/text_encoding.h"

#include "engine/formula/unicode_text.h"

namespace qz {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool startsWith(std::string_view bytes, std::string_view mark) { return bytes.substr(0, mark.size()) == mark; }

// The code point of the well-formed UTF-8 sequence at bytes[i] and its
// length; length 0 when the byte starts none.
std::pair<char32_t, std::size_t> utf8At(std::string_view bytes, std::size_t i) {
    auto at = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
    const unsigned char b = at(i);
    if (b < 0x80) return {b, 1};
    // Lead bytes 0xC0 and 0xC1, and stray continuation bytes, start no sequence.
    std::size_t n = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 ? 2 : 0;
    if (n == 0 || b > 0xF4 || i + n > bytes.size()) return {0, 0};
    // The mask keeps the lead byte's payload bits. For the bytes C3 A9, 0xC3 & 0x1F is 0x03, and
    // (0x03 << 6) | 0x29 gives 0xE9.
    char32_t cp = b & (0x7F >> n);
    for (std::size_t k = 1; k < n; ++k) {
        if ((at(i + k) & 0xC0) != 0x80) return {0, 0};
        cp = (cp << 6) | (at(i + k) & 0x3F);
    }
    // These are the smallest code points per length, indexed by n. A longer encoding than needed
    // is rejected, so E0 80 80 yields 0, which is below 0x800.
    const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < least[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {0, 0};
    return {cp, n};
}

// Empty or pure ASCII input counts as well-formed. NUL bytes count too, so a UTF-16 file without a
// mark detects as UTF-8.
bool wellFormedUtf8(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        auto [cp, n] = utf8At(bytes, i);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

// 0x80 … 0x9F of Windows-1252; 0 where the code page leaves a byte undefined.
constexpr char16_t kCp1252High[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

std::string fromUtf16(std::string_view bytes, bool little) {
    std::string out;
    out.reserve(bytes.size());
    auto unit = [&](std::size_t i) -> char32_t {
        auto lo = static_cast<unsigned char>(bytes[little ? i : i + 1]);
        auto hi = static_cast<unsigned char>(bytes[little ? i + 1 : i]);
        return static_cast<char32_t>(hi << 8 | lo);
    };
    std::size_t i = 0;
    for (; i + 1 < bytes.size(); i += 2) {
        char32_t u = unit(i);
        // The second unit must lie wholly inside the bytes. The pair D83D DE00 gives 0x10000 +
        // (0x3D << 10) + 0x200 = 0x1F600.
        if (u >= 0xD800 && u <= 0xDBFF && i + 3 < bytes.size()) {
            char32_t v = unit(i + 2);
            if (v >= 0xDC00 && v <= 0xDFFF) {
                appendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (v - 0xDC00));
                i += 2;
                continue;
            }
        }
        // An unpaired surrogate becomes U+FFFD.
        appendUtf8(out, u >= 0xD800 && u <= 0xDFFF ? kReplacement : u);
    }
    if (i < bytes.size()) appendUtf8(out, kReplacement);  // an odd last byte
    return out;
}

}  // namespace

const char* encodingName(TextEncoding e) {
    switch (e) {
        case TextEncoding::Utf8: return "UTF-8";
        case TextEncoding::Utf16LE: return "UTF-16LE";
        case TextEncoding::Utf16BE: return "UTF-16BE";
        case TextEncoding::Windows1252: return "Windows-1252";
    }
    // Reached only for a value outside the four enumerators.
    return "UTF-8";
}

const std::vector<TextEncoding>& textEncodings() {
    static const std::vector<TextEncoding> all = {TextEncoding::Utf8, TextEncoding::Utf16LE, TextEncoding::Utf16BE,
                                                  TextEncoding::Windows1252};
    return all;
}

TextEncoding detectEncoding(std::string_view bytes) {
    // The UTF-8 mark is tested before the UTF-16 ones.
    if (startsWith(bytes, "\xEF\xBB\xBF")) return TextEncoding::Utf8;
    if (startsWith(bytes, "\xFF\xFE")) return TextEncoding::Utf16LE;
    if (startsWith(bytes, "\xFE\xFF")) return TextEncoding::Utf16BE;
    return wellFormedUtf8(bytes) ? TextEncoding::Utf8 : TextEncoding::Windows1252;
}

std::string decodeText(std::string_view bytes, TextEncoding encoding) {
    switch (encoding) {
        case TextEncoding::Utf16LE:
        case TextEncoding::Utf16BE: {
            const bool little = encoding == TextEncoding::Utf16LE;
            if (startsWith(bytes, little ? "\xFF\xFE" : "\xFE\xFF")) bytes.remove_prefix(2);
            return fromUtf16(bytes, little);
        }
        case TextEncoding::Windows1252: {
            std::string out;
            // Bytes from 0x80 upward take two or three UTF-8 bytes, so this is only a reserve.
            out.reserve(bytes.size() + bytes.size() / 8);
            for (char ch : bytes) {
                auto b = static_cast<unsigned char>(ch);
                if (b < 0x80) out += ch;
                else appendUtf8(out, b < 0xA0 ? (kCp1252High[b - 0x80] ? kCp1252High[b - 0x80] : kReplacement) : b);
            }
            return out;
        }
        case TextEncoding::Utf8: break;
    }
    // The mark is dropped even when UTF-8 was chosen rather than detected.
    if (startsWith(bytes, "\xEF\xBB\xBF")) bytes.remove_prefix(3);
    std::string out;
    out.reserve(bytes.size());
    // Well-formed stretches are copied whole; only a byte that starts no
    // sequence is replaced.
    std::size_t copied = 0;
    for (std::size_t i = 0; i < bytes.size();) {
        if (static_cast<unsigned char>(bytes[i]) < 0x80) {
            ++i;
            continue;
        }
        const std::size_t n = utf8At(bytes, i).second;
        if (n != 0) {
            i += n;
            continue;
        }
        // Each unreadable byte is replaced on its own. "a\xFFb" copies "a", adds U+FFFD, then
        // copies "b" at the end. A cut-off sequence E2 82 gives two replacements.
        out.append(bytes.substr(copied, i - copied));
        appendUtf8(out, kReplacement);
        copied = ++i;
    }
    out.append(bytes.substr(copied));
    return out;
}

DecodedText decodeText(std::string_view bytes) {
    DecodedText d;
    d.encoding = detectEncoding(bytes);
    // Detection scans the bytes once, and decoding scans them again.
    d.text = decodeText(bytes, d.encoding);
    return d;
}

// Any NUL character means not text; empty input reads as text.
bool readsAsText(std::string_view decoded) { return decoded.find('\0') == std::string_view::npos; }

}  // namespace qz
