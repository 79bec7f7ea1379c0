#include "engine/format/compiled_format.h"

#include <array>
#include <cmath>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>

#include "engine/format/format_code.h"
#include "engine/format/number_text.h"
#include "engine/model/numeric_text.h"

namespace qz {
namespace {

FormatSection compileSection(std::string_view text) {
    FormatSection s;
    if (isGeneralSection(text)) return s;
    s.color = sectionColor(text);
    if (text.find('%') == std::string_view::npos && isDateSection(text)) {
        s.kind = FormatSection::Kind::Date;
        s.date = compileDateSection(text);
    } else {
        s.kind = FormatSection::Kind::Number;
        s.number = compileNumberSection(text);
    }
    return s;
}

// ---- cache -----------------------------------------------------------------

struct CodeHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

using FormatPtr = std::shared_ptr<const CompiledFormat>;

// Codes in use are few (one per style); the bound only guards against a
// stream of distinct codes. When full the table starts over.
constexpr std::size_t kCacheLimit = 4096;

struct SharedCache {
    std::shared_mutex mutex;
    std::unordered_map<std::string, FormatPtr, CodeHash, std::equal_to<>> table;
};

SharedCache& sharedCache() {
    static SharedCache cache;
    return cache;
}

// Each thread remembers its last few codes, so a repaint of cells with the
// same formats takes no lock at all.
struct RecentEntry {
    std::string code;
    FormatPtr format;
};
constexpr std::size_t kRecent = 8;
struct RecentCodes {
    std::array<RecentEntry, kRecent> entries;
    std::size_t next = 0;
};

}  // namespace

CompiledFormat compileFormat(std::string_view code) {
    CompiledFormat f;
    std::vector<std::string_view> parts = splitSections(code);
    // A fourth (text) section is never consulted.
    if (parts.size() > 3) parts.resize(3);
    for (std::string_view part : parts) f.sections.push_back(compileSection(part));
    return f;
}

const FormatSection& chooseSection(const CompiledFormat& format, double v) {
    const auto& s = format.sections;
    if (v < 0 && s.size() >= 2) return s[1];
    if (v == 0 && s.size() >= 3) return s[2];
    return s[0];
}

std::string formatNumber(const CompiledFormat& format, double v, bool date1904) {
    std::string out;
    if (!std::isfinite(v)) return numberToText(v);
    const FormatSection& section = chooseSection(format, v);
    switch (section.kind) {
        case FormatSection::Kind::General: appendGeneralForm(out, v); break;
        case FormatSection::Kind::Number: renderNumberSection(out, section.number, v); break;
        case FormatSection::Kind::Date:
            // Beyond the calendar's range a date code cannot be used.
            if (!renderDateSection(out, section.date, v, date1904 ? kDays1900To1904 : 0)) appendGeneralForm(out, v);
            break;
    }
    return out;
}

namespace {
thread_local RecentCodes recent;
}  // namespace

const CompiledFormat& recentFormat(std::string_view code) {
    for (const RecentEntry& e : recent.entries)
        if (e.format && e.code == code) return *e.format;
    return *cachedFormat(code);  // now held by this thread's recent entries
}

FormatPtr cachedFormat(std::string_view code) {
    for (const RecentEntry& e : recent.entries)
        if (e.format && e.code == code) return e.format;

    SharedCache& cache = sharedCache();
    FormatPtr found;
    {
        std::shared_lock lock(cache.mutex);
        auto it = cache.table.find(code);
        if (it != cache.table.end()) found = it->second;
    }
    if (!found) {
        found = std::make_shared<const CompiledFormat>(compileFormat(code));
        std::unique_lock lock(cache.mutex);
        if (cache.table.size() >= kCacheLimit) cache.table.clear();
        cache.table.emplace(std::string(code), found);
    }
    RecentEntry& slot = recent.entries[recent.next];
    recent.next = (recent.next + 1) % kRecent;
    slot.code.assign(code);
    slot.format = found;
    return found;
}

}  // namespace qz
