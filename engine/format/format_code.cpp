/*
 * Scans format-code text for its structure: sections split at ';', colour, condition and elapsed
 * tags, date letters and '@' placeholders, and renders a text section with the cell's text. All
 * scanners follow the same lexical rules: double-quoted text and backslash-escaped characters are
 * literal, and '[' opens a tag only when a ']' follows. closingQuote and closingBracket do the
 * matching and are also used by stepDecimals. firstTag and sectionHas are the shared walkers into
 * which the public queries plug their tag and character tests.
 */
#include "engine/format/format_code.h"

#include <array>
#include <charconv>
#include <utility>

#include "engine/model/ascii_case.h"

namespace qz {
namespace {

using ascii::equalsIgnoreCase;
using ascii::lower;

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

}  // namespace

// No escapes are honoured inside quotes, and brackets do not nest: each match is simply the next
// '"' or ']' after open, or npos when there is none.
std::size_t closingQuote(std::string_view text, std::size_t open) { return text.find('"', open + 1); }

std::size_t closingBracket(std::string_view text, std::size_t open) { return text.find(']', open + 1); }

namespace {

// The first bracket tag outside quoted text and escapes for which `read`
// gives something (read takes the tag's inner text).
template <class Read>
auto firstTag(std::string_view section, Read read) -> decltype(read(section)) {
    // After a tag or quote, i is set to its closing character, and the loop's ++i steps past it.
    for (std::size_t i = 0; i < section.size(); ++i) {
        char c = section[i];
        if (c == '"') {
            std::size_t close = closingQuote(section, i);
            // An unclosed quote swallows the rest of the section, so no tag after it is found.
            if (close == std::string_view::npos) break;
            i = close;
        } else if (c == '\\') {
            ++i;
        } else if (c == '[') {
            std::size_t close = closingBracket(section, i);
            // A '[' without a ']' is plain text and scanning goes on from the next character.
            if (close == std::string_view::npos) continue;
            // A tag that read rejects is skipped whole, and the search continues after it.
            if (auto found = read(section.substr(i + 1, close - i - 1))) return found;
            i = close;
        }
    }
    return std::nullopt;
}

}  // namespace

// A ';' inside quotes, tags or after a backslash does not split. The result always holds at least
// one view: "" gives one empty section, and "a;b;" gives "a", "b" and "".
std::vector<std::string_view> splitSections(std::string_view code) {
    std::vector<std::string_view> out;
    std::size_t start = 0, i = 0;
    while (i < code.size()) {
        char c = code[i];
        if (c == '"' || c == '[') {
            std::size_t close = c == '"' ? closingQuote(code, i) : closingBracket(code, i);
            if (close != std::string_view::npos)
                i = close + 1;
            else
                i = c == '"' ? code.size() : i + 1;  // an open quote runs to the end; a lone "[" is plain
        } else if (c == '\\') {
            // Skipping two may run past the end; the loop test ends the scan there.
            i += 2;
        } else {
            if (c == ';') {
                out.push_back(code.substr(start, i - start));
                start = i + 1;
            }
            ++i;
        }
    }
    out.push_back(code.substr(std::min(start, code.size())));
    return out;
}

bool isGeneralSection(std::string_view section) {
    // A lone "@" counts as General. Otherwise surrounding whitespace is ignored and case is not,
    // so " General " qualifies.
    if (section == "@") return true;
    std::size_t b = 0, e = section.size();
    while (b < e && isSpace(section[b])) ++b;
    while (e > b && isSpace(section[e - 1])) --e;
    return equalsIgnoreCase(section.substr(b, e - b), "general");
}

std::optional<std::string> colorTagColor(std::string_view tagInner) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 8> kColors{{
        {"red", "#FF0000"},
        {"black", "#000000"},
        {"blue", "#0000FF"},
        {"green", "#00FF00"},
        {"white", "#FFFFFF"},
        {"magenta", "#FF00FF"},
        {"yellow", "#FFFF00"},
        {"cyan", "#00FFFF"},
    }};
    // The whole inner text must be one of the eight names in any case: "Red" matches, "Color10"
    // does not.
    for (const auto& [name, hex] : kColors)
        if (equalsIgnoreCase(tagInner, name)) return std::string(hex);
    return std::nullopt;
}

std::optional<std::string> sectionColor(std::string_view section) { return firstTag(section, colorTagColor); }

std::optional<char> elapsedTagLetter(std::string_view tagInner) {
    if (tagInner.empty()) return std::nullopt;
    // Every letter must repeat the first, case aside: "hh" and "MMM" give 'h' and 'm', while "hm"
    // gives none. The letter is returned in lower case.
    char first = lower(tagInner[0]);
    if (first != 'h' && first != 'm' && first != 's') return std::nullopt;
    for (char c : tagInner)
        if (lower(c) != first) return std::nullopt;
    return first;
}

namespace {

// Whether a section holds a tag or a character that `tagHits` / `charHits`
// accepts, outside quoted text and escapes (a lone "[" is plain text).
template <class TagHits, class CharHits>
bool sectionHas(std::string_view section, TagHits tagHits, CharHits charHits) {
    // Characters inside a closed tag never reach charHits, even when tagHits rejects the tag.
    for (std::size_t i = 0; i < section.size(); ++i) {
        char c = section[i];
        if (c == '"') {
            std::size_t close = closingQuote(section, i);
            if (close == std::string_view::npos) return false;
            i = close;
        } else if (c == '[') {
            std::size_t close = closingBracket(section, i);
            if (close == std::string_view::npos) continue;
            if (tagHits(section.substr(i + 1, close - i - 1))) return true;
            i = close;
        } else if (c == '\\') {
            ++i;  // an escaped character is literal text
        } else if (charHits(c)) {
            return true;
        }
    }
    return false;
}

}  // namespace

bool isDateSection(std::string_view section) {
    return sectionHas(
        section, [](std::string_view tag) { return elapsedTagLetter(tag).has_value(); },
        [](char c) {
            char l = lower(c);
            // 'm' counts only in lower case, so the upper-case M of "AM/PM" alone does not make a
            // section a date.
            return l == 'y' || l == 'd' || l == 'h' || l == 's' || c == 'm';
        });
}

bool FormatCondition::holds(double v) const {
    switch (op) {
        case Op::Less: return v < value;
        case Op::LessEqual: return v <= value;
        case Op::Greater: return v > value;
        case Op::GreaterEqual: return v >= value;
        // Equal and NotEqual compare exactly, with no tolerance.
        case Op::Equal: return v == value;
        case Op::NotEqual: return v != value;
    }
    return false;
}

namespace {

// The condition of one tag's inner text ("<10", ">= 1000").
std::optional<FormatCondition> conditionTag(std::string_view inner) {
    using Op = FormatCondition::Op;
    // Two-character operators come first, so "<=5" is not read as "<" followed by "=5".
    static constexpr std::array<std::pair<std::string_view, Op>, 6> kOps{{
        {"<=", Op::LessEqual}, {">=", Op::GreaterEqual}, {"<>", Op::NotEqual},
        {"<", Op::Less},       {">", Op::Greater},       {"=", Op::Equal},
    }};
    for (const auto& [text, op] : kOps) {
        // The first operator that prefixes the text decides; if its number fails, none is returned
        // without trying the others.
        if (inner.substr(0, text.size()) != text) continue;
        std::string_view rest = inner.substr(text.size());
        while (!rest.empty() && isSpace(rest.front())) rest.remove_prefix(1);
        while (!rest.empty() && isSpace(rest.back())) rest.remove_suffix(1);
        FormatCondition cond{op, 0};
        auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), cond.value);
        // The number must fill the trimmed rest: "< 10 " gives Less 10, while "<10x" and "<" give
        // none.
        if (ec == std::errc() && end == rest.data() + rest.size() && !rest.empty()) return cond;
        return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace

std::optional<FormatCondition> sectionCondition(std::string_view section) { return firstTag(section, conditionTag); }

bool hasTextPlaceholder(std::string_view section) {
    // Tags never count, so an '@' inside brackets is not a placeholder.
    return sectionHas(section, [](std::string_view) { return false; }, [](char c) { return c == '@'; });
}

void renderTextSection(std::string& out, std::string_view section, std::string_view text) {
    // Appends to out. Quoted text is copied without its quotes, and an unclosed quote copies to
    // the end. A backslash copies the next character, and a trailing one is dropped. '_' writes
    // one space and skips the character after it. '*' itself is dropped, so its following
    // character is handled as ordinary text. A closed tag is dropped, and a lone '[' is copied.
    for (std::size_t i = 0; i < section.size(); ++i) {
        char c = section[i];
        if (c == '"') {
            std::size_t close = closingQuote(section, i);
            std::size_t end = close == std::string_view::npos ? section.size() : close;
            out.append(section.substr(i + 1, end - i - 1));
            i = end;
        } else if (c == '\\') {
            if (i + 1 < section.size()) out += section[++i];
        } else if (c == '@') {
            out.append(text);
        } else if (c == '_') {
            out += ' ';
            ++i;
        } else if (c == '*') {
            continue;
        } else if (c == '[' && closingBracket(section, i) != std::string_view::npos) {
            i = closingBracket(section, i);
        } else {
            out += c;
        }
    }
}

}  // namespace qz
