/*
 * Turns a worksheet's conditionalFormatting elements into ConditionalFormat records. Each group's
 * sqref is split on whitespace into rectangles by parseSqref and parseRangeRef. Every cfRule in
 * the group gets its own copy of those rectangles, plus its type, operator, formula, ranking flags
 * and the differential style its dxfId points to. The finished list is stably sorted by priority,
 * so rules with equal priority keep document order.
 */
#include "files/xlsx/conditional.h"

#include <algorithm>
#include <climits>

#include "engine/model/address.h"
#include "engine/model/text_trim.h"
#include "files/xlsx/xmlread.h"

namespace qz {

std::optional<CellRange> parseRangeRef(std::string_view piece) {
    // Rejects corners below 1 or above INT_MAX, so the int casts below cannot wrap.
    auto inRange = [](const A1Ref& a) { return a.row >= 1 && a.col >= 1 && a.row <= INT_MAX && a.col <= INT_MAX; };
    // Without a colon, colon is npos and substr takes the whole piece as the first corner.
    auto colon = piece.find(':');
    auto a = tryParseA1(piece.substr(0, colon));
    if (!a || !inRange(*a)) return std::nullopt;
    CellRange r{int(a->row), int(a->col), int(a->row), int(a->col)};
    if (colon != std::string_view::npos) {
        auto b = tryParseA1(piece.substr(colon + 1));
        // A second corner that fails to parse leaves r a single cell, e.g. "B2:" gives B2:B2.
        if (b && inRange(*b)) {
            r.r2 = int(b->row);
            r.c2 = int(b->col);
        }
    }
    return r;
}

std::vector<CellRange> parseSqref(std::string_view text) {
    std::vector<CellRange> out;
    std::string_view t = trimUnicodeSpace(text);
    std::size_t i = 0;
    while (i < t.size()) {
        while (i < t.size() && (t[i] == ' ' || t[i] == '\t' || t[i] == '\n' || t[i] == '\r')) ++i;
        std::size_t start = i;
        while (i < t.size() && !(t[i] == ' ' || t[i] == '\t' || t[i] == '\n' || t[i] == '\r')) ++i;
        std::string_view piece = t.substr(start, i - start);
        // An empty piece arises only when the whitespace scan reached the end; continue then ends
        // the loop, since i == t.size().
        if (piece.empty()) continue;
        if (auto r = parseRangeRef(piece)) out.push_back(*r);
    }
    return out;
}

std::vector<ConditionalFormat> readConditionalFormats(pugi::xml_node root, const std::vector<DxfStyle>& dxfs) {
    std::vector<ConditionalFormat> out;
    xml::forEachChild(root, "conditionalFormatting", [&](pugi::xml_node group) {
        std::vector<CellRange> ranges = parseSqref(xml::attrOr(group, "sqref"));
        xml::forEachChild(group, "cfRule", [&](pugi::xml_node rule) {
            ConditionalFormat cf;
            std::string_view type = xml::attrOr(rule, "type", "other");
            // Any other type, including a missing one (default "other"), becomes RuleType::Other.
            cf.type = type == "cellIs" ? RuleType::CellIs : type == "top10" ? RuleType::Top10 : RuleType::Other;
            if (auto op = xml::attrValue(rule, "operator")) cf.op = std::string(*op);
            if (pugi::xml_node f = xml::child(rule, "formula")) cf.formula = xml::text(f);
            cf.rank = xml::attrNumber(rule, "rank");
            cf.percent = xml::attrOr(rule, "percent") == "1";
            cf.bottom = xml::attrOr(rule, "bottom") == "1";
            // A missing priority sorts as 0, ahead of any positive priority.
            cf.priority = xml::attrNumber(rule, "priority").value_or(0);
            cf.stopIfTrue = xml::attrTrue(rule, "stopIfTrue");
            // dxfId must lie in [0, dxfs.size()); with 3 styles, dxfId 3 or -1 leaves cf.dxf
            // unset.
            if (auto id = xml::attrNumber(rule, "dxfId"); id && *id >= 0 && *id < double(dxfs.size()))
                cf.dxf = dxfs[static_cast<std::size_t>(*id)];
            cf.ranges = ranges;
            out.push_back(std::move(cf));
        });
    });
    std::stable_sort(out.begin(), out.end(),
                     [](const ConditionalFormat& a, const ConditionalFormat& b) { return a.priority < b.priority; });
    return out;
}

}  // namespace qz
