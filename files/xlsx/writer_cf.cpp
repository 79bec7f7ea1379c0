/*
 * Turns a sheet's conditional-format rules into conditionalFormatting XML for a worksheet part.
 * planConditionalFormats compares the model's rules with those read from the part. When they
 * match, nothing is rewritten; otherwise each model rule reuses its matching source cfRule text
 * where one is found, and new rules are generated as cellIs or top10. Differential styles not
 * already in the source get placeholder ids between \x01 and \x02 markers.
 * conditionalFormattingXml turns these into real ids once the sheet's first new dxf index is
 * known. replaceConditionalFormats then puts the result in place of the part's existing elements.
 */
#include "files/xlsx/writer_cf.h"

#include <algorithm>

#include "engine/model/numeric_text.h"
#include "files/xlsx/writer_xml.h"
#include "files/xlsx/xml_patch.h"
#include "files/xlsx/xmlread.h"

namespace qz {

namespace xp = xmlpatch;

namespace {

// el is rebased onto text: begin is 0 and openEnd is the length of the start tag within text.
struct SourceRule {
    std::string text;  // the cfRule element as written
    xp::Element el;
    double priority = 0;
};

// The part's cfRule elements in the order the reader lists them: file order,
// stably sorted by priority.
std::vector<SourceRule> sourceRuleTexts(std::string_view part) {
    // A part with no root element, such as the empty part of a new package, has no source rules.
    std::vector<SourceRule> out;
    auto root = xp::rootElement(part);
    if (!root) return out;
    for (const auto& cf : xp::childrenNamed(part, *root, "conditionalFormatting"))
        for (const auto& rule : xp::childrenNamed(part, cf, "cfRule")) {
            SourceRule r;
            r.text = std::string(rule.whole(part));
            r.el = rule;
            r.el.begin = 0;
            r.el.openEnd = rule.openEnd - rule.begin;
            auto p = xp::attr(rule.startTag(part), "priority");
            // A missing or unreadable priority counts as 0, which sorts first.
            r.priority = p ? xml::parseNumber(*p).value_or(0) : 0;
            out.push_back(std::move(r));
        }
    std::stable_sort(out.begin(), out.end(), [](const SourceRule& a, const SourceRule& b) { return a.priority < b.priority; });
    return out;
}

// Both rules are taken by value, so clearing their ranges compares everything else without
// touching the caller's rules.
bool sameRule(ConditionalFormat a, ConditionalFormat b) {
    a.ranges.clear();
    b.ranges.clear();
    return a == b;
}

std::string sqrefText(const std::vector<CellRange>& ranges) {
    std::string o;
    for (const auto& r : ranges) {
        if (!o.empty()) o += ' ';
        o += rangeText(r);
    }
    return o;
}

// Only Top10 rules are written as top10; any other type is written as cellIs. The rank defaults to
// 10 and the operator to "equal".
std::string newRuleXml(const ConditionalFormat& rule, const std::string& dxfRef, double priority) {
    const bool top10 = rule.type == RuleType::Top10;
    std::string o = "<cfRule type=\"" + std::string(top10 ? "top10" : "cellIs") + "\" dxfId=\"" + dxfRef +
                    "\" priority=\"" + numberToText(priority) + "\"";
    if (rule.stopIfTrue) o += " stopIfTrue=\"1\"";
    if (top10) {
        o += " rank=\"" + numberToText(rule.rank.value_or(10)) + "\"";
        if (rule.percent) o += " percent=\"1\"";
        if (rule.bottom) o += " bottom=\"1\"";
        return o + "/>";
    }
    o += " operator=\"" + escapeXml(rule.op.value_or("equal")) + "\">";
    if (rule.formula) o += "<formula>" + escapeXml(*rule.formula) + "</formula>";
    return o + "</cfRule>";
}

}  // namespace

CfPlan planConditionalFormats(std::string_view part, const std::vector<ConditionalFormat>& sourceRules,
                              const Sheet& sheet, const std::vector<DxfStyle>& sourceDxfs, bool newPart) {
    CfPlan plan;
    const auto& model = *sheet.cf;
    // A new part needs nothing when the model has no rules; an existing part needs nothing when
    // the model equals what was read. A rewrite with an empty model leaves xml empty, which
    // removes the part's elements.
    if (newPart ? model.empty() : model == sourceRules) return plan;
    plan.rewrite = true;
    if (model.empty()) return plan;

    std::vector<SourceRule> texts = sourceRuleTexts(part);
    // Source texts are reused only when their count equals the rules read. Otherwise every rule is
    // written new, and Other rules are dropped.
    const bool aligned = texts.size() == sourceRules.size();
    std::vector<bool> used(sourceRules.size(), false);

    struct Planned {
        const ConditionalFormat* rule;
        int source = -1;  // index into texts, or -1: new
        double priority;
    };
    std::vector<Planned> planned;
    for (const auto& rule : model) {
        int pick = -1;
        if (aligned) {
            // Prefer an unused source rule under the same ranges, else one that moved.
            for (std::size_t i = 0; i < sourceRules.size() && pick < 0; ++i)
                if (!used[i] && sourceRules[i] == rule) pick = static_cast<int>(i);
            for (std::size_t i = 0; i < sourceRules.size() && pick < 0; ++i)
                if (!used[i] && sameRule(sourceRules[i], rule)) pick = static_cast<int>(i);
        }
        if (pick >= 0) {
            used[static_cast<std::size_t>(pick)] = true;
            // A reused rule keeps the priority written in the source.
            planned.push_back({&rule, pick, texts[static_cast<std::size_t>(pick)].priority});
        } else if (rule.type != RuleType::Other) {
            planned.push_back({&rule, -1, rule.priority});
        }
        // an "other" rule with no text of its own cannot be written
    }
    // Reading sorts rules by priority (ties in file order); keep the model's
    // order by renumbering when the priorities would reorder it.
    bool ordered = std::is_sorted(planned.begin(), planned.end(),
                                  [](const Planned& a, const Planned& b) { return a.priority < b.priority; });
    // For example, priorities 5 and 2 in model order would be reordered on reading, so they become
    // 1 and 2.
    if (!ordered)
        for (std::size_t i = 0; i < planned.size(); ++i) planned[i].priority = static_cast<double>(i + 1);

    // The root's namespace prefix is applied to the new elements, so they match the rest of the
    // part.
    const std::string prefix = [&] {
        auto root = xp::rootElement(part);
        return root ? std::string(xp::prefixOf(root->qname)) : std::string();
    }();
    std::string xml;
    // Consecutive rules with identical ranges share one element; equal ranges that are not
    // adjacent get separate elements.
    for (std::size_t i = 0; i < planned.size();) {
        const auto& ranges = planned[i].rule->ranges;
        xml += xp::withPrefix("<conditionalFormatting sqref=\"" + sqrefText(ranges) + "\">", prefix);
        for (; i < planned.size() && planned[i].rule->ranges == ranges; ++i) {
            const Planned& p = planned[i];
            if (p.source >= 0) {
                const SourceRule& s = texts[static_cast<std::size_t>(p.source)];
                // When renumbering, only the priority in the start tag is replaced; the rest of
                // the source text is kept byte for byte.
                std::string tag(std::string_view(s.text).substr(0, s.el.openEnd));
                if (!ordered) tag = xp::setAttr(tag, "priority", numberToText(p.priority));
                xml += tag + s.text.substr(s.el.openEnd);
                continue;
            }
            std::string dxfRef;
            // A dxf equal to a source one is referenced by its source index. Others are
            // deduplicated within newDxfs and referenced by a placeholder.
            auto existing = std::find(sourceDxfs.begin(), sourceDxfs.end(), p.rule->dxf);
            if (existing != sourceDxfs.end()) {
                dxfRef = std::to_string(existing - sourceDxfs.begin());
            } else {
                auto added = std::find(plan.newDxfs.begin(), plan.newDxfs.end(), p.rule->dxf);
                std::size_t n = static_cast<std::size_t>(added - plan.newDxfs.begin());
                if (added == plan.newDxfs.end()) plan.newDxfs.push_back(p.rule->dxf);
                // For example, the second new dxf gives "\x01" "1" "\x02", which becomes "5" when
                // firstId is 4.
                dxfRef = "\x01" + std::to_string(n) + "\x02";
            }
            xml += xp::withPrefix(newRuleXml(*p.rule, dxfRef, p.priority), prefix);
        }
        xml += xp::withPrefix("</conditionalFormatting>", prefix);
    }
    plan.xml = std::move(xml);
    return plan;
}

// Copies the plan's XML, replacing each placeholder with firstId plus the number inside its
// markers.
std::string conditionalFormattingXml(const CfPlan& plan, int firstId) {
    std::string out;
    out.reserve(plan.xml.size());
    for (std::size_t i = 0; i < plan.xml.size(); ++i) {
        if (plan.xml[i] != '\x01') {
            out += plan.xml[i];
            continue;
        }
        std::size_t end = plan.xml.find('\x02', i);
        out += std::to_string(firstId + std::stoi(plan.xml.substr(i + 1, end - i - 1)));
        i = end;
    }
    return out;
}

// With no root, the part is returned unchanged. When the part has no conditionalFormatting yet,
// xml is inserted at its schema-order position. Otherwise xml takes the first element's place and
// all the existing elements are dropped.
std::string replaceConditionalFormats(std::string_view part, const std::string& xml) {
    auto root = xp::rootElement(part);
    if (!root) return std::string(part);
    auto list = xp::childrenNamed(part, *root, "conditionalFormatting");
    if (list.empty()) {
        if (xml.empty()) return std::string(part);
        return xp::insertChildInOrder(part, *root, "conditionalFormatting", xp::worksheetOrder(), xml);
    }
    std::string out;
    out.reserve(part.size() + xml.size());
    std::size_t at = 0;
    for (std::size_t i = 0; i < list.size(); ++i) {
        out.append(part.substr(at, list[i].begin - at));
        if (i == 0) out += xml;
        at = list[i].end;
    }
    out.append(part.substr(at));
    return out;
}

}  // namespace qz
