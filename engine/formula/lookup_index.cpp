/*
 * Builds, on the first lookup for a sheet and rectangle, an index of that line's numbers,
 * lower-cased texts and first TRUE and FALSE offsets, stored in lines_ so later lookups on the
 * same line only probe maps.
 */
#include "engine/formula/lookup_index.h"

#include "engine/formula/unicode_text.h"

namespace qz {

std::optional<std::size_t> LookupIndex::find(const EvalContext& ctx, std::size_t sheet, const RefRect& line,
                                             const CellValue& value) {
    // Sheet and all four corners form the key, so any other range builds its own Line.
    auto key = std::make_tuple(sheet, line.r1, line.c1, line.r2, line.c2);
    auto it = lines_.find(key);
    if (it == lines_.end()) {
        Line built;
        const ReadTarget t{sheet};
        std::size_t i = 0;
        // Offsets count row by row from 0: for B2:D2, B2 is 0 and D2 is 2.
        for (long long r = line.r1; r <= line.r2; ++r)
            for (long long c = line.c1; c <= line.c2; ++c, ++i) {
                const CellValue v = ctx.read(t, r, c);
                // -0.0 is stored as 0.0 so both zeros hash alike; emplace keeps the first offset,
                // so the earliest equal cell wins.
                if (v.isNumber()) built.numbers.emplace(v.asNumber() == 0 ? 0.0 : v.asNumber(), i);
                else if (v.isText()) built.texts.emplace(lowerText(v.asText()), i);
                else if (v.isBoolean() && v.asBoolean() && !built.isTrue) built.isTrue = i;
                else if (v.isBoolean() && !v.asBoolean() && !built.isFalse) built.isFalse = i;
            }
        it = lines_.emplace(key, std::move(built)).first;
    }
    const Line& l = it->second;
    if (value.isNumber()) {
        auto f = l.numbers.find(value.asNumber() == 0 ? 0.0 : value.asNumber());
        return f == l.numbers.end() ? std::nullopt : std::optional<std::size_t>(f->second);
    }
    if (value.isText()) {
        auto f = l.texts.find(lowerText(value.asText()));
        return f == l.texts.end() ? std::nullopt : std::optional<std::size_t>(f->second);
    }
    // Other lookup values, such as blanks or errors, find nothing.
    if (value.isBoolean()) return value.asBoolean() ? l.isTrue : l.isFalse;
    return std::nullopt;
}

}  // namespace qz
