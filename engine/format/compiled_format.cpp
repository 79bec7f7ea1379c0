/*
 * Compiles number-format codes into sections and renders numbers with them, caching the compiled
 * results. compileFormat splits a code into at most three sections and classifies each one as
 * General, number or date. chooseSection then picks a section by sign, or in the Text dialect by
 * condition, and formatNumber renders the number with it. cachedFormat checks a thread-local ring
 * of eight recent codes first, then a process-wide map behind a shared mutex, and compiles on a
 * miss. recentFormat returns a reference that only that ring keeps alive.
 */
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

FormatSection compileSection(std::string_view text, FormatDialect dialect) {
    FormatSection s;
    // Conditions such as [<10] are read only in the Text dialect; the display never looks at them.
    if (dialect == FormatDialect::Text) s.condition = sectionCondition(text);
    if (isGeneralSection(text)) return s;
    s.color = sectionColor(text);
    // A "%" forces the number path, even when isDateSection would take the section for a date.
    if (text.find('%') == std::string_view::npos && isDateSection(text)) {
        s.kind = FormatSection::Kind::Date;
        s.date = compileDateSection(text, dialect);
    } else {
        s.kind = FormatSection::Kind::Number;
        s.number = compileNumberSection(text, dialect);
    }
    return s;
}

// ---- cache -----------------------------------------------------------------

struct CodeHash {
    using is_transparent = void;
    // Together with std::equal_to<>, is_transparent lets find take a string_view key without
    // building a std::string.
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

// A function-local static, built on first use and shared by every thread.
SharedCache& sharedCache() {
    static SharedCache cache;
    return cache;
}

// Each thread remembers its last few codes, so a repaint of cells with the
// same formats takes no lock at all.
struct RecentEntry {
    std::string code;
    FormatDialect dialect = FormatDialect::Display;
    FormatPtr format;
};
constexpr std::size_t kRecent = 8;
struct RecentCodes {
    std::array<RecentEntry, kRecent> entries;
    std::size_t next = 0;
};

}  // namespace

CompiledFormat compileFormat(std::string_view code, FormatDialect dialect) {
    CompiledFormat f;
    f.dialect = dialect;
    std::vector<std::string_view> parts = splitSections(code);
    if (dialect == FormatDialect::Text) {
        // The fourth section, when present, serves text values; otherwise the first serves them
        // only if it holds the text placeholder.
        if (parts.size() >= 4) f.textSection = std::string(parts[3]);
        else if (hasTextPlaceholder(parts[0])) f.textSection = std::string(parts[0]);
    }
    // The display never consults a fourth (text) section.
    if (parts.size() > 3) parts.resize(3);
    for (std::string_view part : parts) f.sections.push_back(compileSection(part, dialect));
    // A lone section that compiles to a literal pattern with leading text also becomes the text
    // section.
    if (dialect == FormatDialect::Text && !f.textSection && parts.size() == 1) {
        const FormatSection& only = f.sections[0];
        if (only.kind == FormatSection::Kind::Number && only.number.form == NumberSection::Form::Literal &&
            !only.number.before.empty())
            f.textSection = std::string(parts[0]);
    }
    return f;
}

const FormatSection& chooseSection(const CompiledFormat& format, double v) {
    const auto& s = format.sections;
    // In the Text dialect a condition on the first section decides first. The second section takes
    // what the first refuses unless its own condition fails, and the third takes the rest. For
    // example, [<10]0;[>100]0.0 shows 50 in General form.
    if (format.dialect == FormatDialect::Text && s[0].condition) {
        static const FormatSection kGeneral;
        if (s[0].condition->holds(v)) return s[0];
        if (s.size() == 1) return kGeneral;
        if (!s[1].condition || s[1].condition->holds(v)) return s[1];
        return s.size() >= 3 ? s[2] : kGeneral;
    }
    // By sign: under 0;(0);"-" the value -5 uses the second section and 0 uses the third. With
    // only two sections, zero uses the first.
    if (v < 0 && s.size() >= 2) return s[1];
    if (v == 0 && s.size() >= 3) return s[2];
    return s[0];
}

std::string formatNumber(const CompiledFormat& format, double v, bool date1904) {
    std::string out;
    // NaN and infinities bypass the sections and use plain number text.
    if (!std::isfinite(v)) return numberToText(v);
    const FormatSection& section = chooseSection(format, v);
    switch (section.kind) {
        case FormatSection::Kind::General:
            if (format.dialect == FormatDialect::Text) appendWriterGeneral(out, v);
            else appendGeneralForm(out, v);
            break;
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

const CompiledFormat& recentFormat(std::string_view code, FormatDialect dialect) {
    // The thread's own ring is searched before anything else, with no lock and no reference-count
    // change.
    for (const RecentEntry& e : recent.entries)
        if (e.format && e.dialect == dialect && e.code == code) return *e.format;
    // The reference stays valid while a ring slot holds the pointer; eight later misses on this
    // thread can overwrite that slot.
    return *cachedFormat(code, dialect);  // now held by this thread's recent entries
}

FormatPtr cachedFormat(std::string_view code, FormatDialect dialect) {
    for (const RecentEntry& e : recent.entries)
        if (e.format && e.dialect == dialect && e.code == code) return e.format;

    // Text-dialect codes are keyed behind a byte no code starts with.
    std::string textKey;
    // The prefix keeps the Display and Text compilations of the same code in separate entries.
    if (dialect == FormatDialect::Text) textKey = '\x01' + std::string(code);
    const std::string_view key = dialect == FormatDialect::Text ? std::string_view(textKey) : code;
    SharedCache& cache = sharedCache();
    FormatPtr found;
    {
        // Only a shared lock is held for the lookup and compiling runs unlocked. Two threads may
        // therefore compile the same code, and emplace keeps whichever entry arrived first.
        std::shared_lock lock(cache.mutex);
        auto it = cache.table.find(key);
        if (it != cache.table.end()) found = it->second;
    }
    if (!found) {
        found = std::make_shared<const CompiledFormat>(compileFormat(code, dialect));
        std::unique_lock lock(cache.mutex);
        // A full map is emptied all at once; formats still held by callers or by rings stay alive
        // through their shared pointers.
        if (cache.table.size() >= kCacheLimit) cache.table.clear();
        cache.table.emplace(std::string(key), found);
    }
    // Slots are overwritten round-robin, with next cycling from 0 to 7.
    RecentEntry& slot = recent.entries[recent.next];
    recent.next = (recent.next + 1) % kRecent;
    slot.code.assign(code);
    slot.dialect = dialect;
    slot.format = found;
    return found;
}

}  // namespace qz
