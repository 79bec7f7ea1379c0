// stepDecimals: the ribbon's increase/decrease-decimals on a format code.
#include <string>
#include <vector>

#include "engine/format/format_code.h"
#include "engine/format/numfmt.h"

namespace qz {
namespace {

constexpr int kCustomFormatId = 164;

bool isDigitMark(char c) { return c == '#' || c == '0'; }

// Steps the first number pattern of one section in place; false when the
// section has none. Quoted text, escaped characters and bracket tags are
// skipped: their digits are not a pattern.
bool stepSection(std::string& section, int direction) {
    std::size_t i = 0;
    while (i < section.size()) {
        char c = section[i];
        if (c == '"') {
            std::size_t close = closingQuote(section, i);
            if (close == std::string::npos) return false;
            i = close + 1;
            continue;
        }
        if (c == '[') {
            std::size_t close = closingBracket(section, i);
            i = close == std::string::npos ? i + 1 : close + 1;
            continue;
        }
        if (c == '\\') {
            i += 2;
            continue;
        }
        if (!isDigitMark(c)) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < section.size() && (isDigitMark(section[end]) || section[end] == ',')) ++end;
        if (end < section.size() && section[end] == '.') {
            std::size_t point = end;
            end = point + 1;
            while (end < section.size() && isDigitMark(section[end])) ++end;
            if (direction > 0) {
                section.insert(end, 1, '0');
            } else if (end > point + 1) {
                section.erase(end - 1, 1);
                if (end - 1 == point + 1) section.erase(point, 1);
            } else {
                section.erase(point, 1);
            }
        } else if (direction > 0) {
            section.insert(end, ".0");
        }
        return true;
    }
    return false;
}

}  // namespace

std::pair<std::string, int> stepDecimals(std::string_view code, int direction) {
    if (code.empty() || isGeneralSection(code)) {
        if (direction > 0) return {"0.0", kCustomFormatId};
        return {"0", 1};
    }
    // Every section steps, so negative and zero values keep the same decimals
    // as positive ones.
    std::string out;
    bool changed = false;
    std::vector<std::string_view> sections = splitSections(code);
    for (std::size_t k = 0; k < sections.size(); ++k) {
        std::string section(sections[k]);
        changed = stepSection(section, direction) || changed;
        if (k > 0) out += ';';
        out += section;
    }
    if (!changed) return {std::string(code), kCustomFormatId};
    return {out, kCustomFormatId};
}

}  // namespace qz
