/*
 * Reads and edits relationship parts and the content-types part as text, so everything outside the
 * touched element stays as written. relationships() scans every Relationship element and records
 * its decoded attributes with the element's span; byId, nextId, removeById and setTarget each
 * rescan the text they are given, so a span is only valid for the text it came from. New elements
 * go in through insertBeforeRootClose, which puts them before the root's closing tag in the root's
 * prefix. Content-type overrides are found by PartName compared without regard to ASCII case.
 */
#include "files/xlsx/writer_rels.h"

#include <algorithm>
#include <cctype>

#include "files/xlsx/xml_patch.h"

namespace qz::rels {

namespace xp = xmlpatch;

namespace {

// Lowercases byte by byte through unsigned char, so bytes above 127 reach tolower as non-negative
// values; used to match part names without regard to case.
std::string lower(std::string_view s) {
    std::string o(s);
    for (auto& c : o) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return o;
}

// An absent attribute and an empty one both give "", so callers cannot tell them apart.
std::string decoded(std::optional<std::string_view> v) { return v ? xp::decodeXml(*v) : std::string(); }

// Inserts `line` before the last closing tag of the root, on a line of its own.
std::optional<std::string> insertBeforeRootClose(std::string_view text, std::string_view element) {
    auto root = xp::rootElement(text);
    // No root element: nullopt, and each caller picks its own fallback.
    if (!root) return std::nullopt;
    // The new element takes the root's prefix, so a part whose root is prefixed gets a child in
    // the same namespace.
    std::string el = xp::withPrefix(element, xp::prefixOf(root->qname));
    // A self-closing root has no closing tag to splice before, so the element, framed by newlines,
    // goes through insertChildInOrder with no name and no order.
    if (root->selfClosing) return xp::insertChildInOrder(text, *root, "", {}, "\n" + el + "\n");
    std::size_t at = root->closeBegin;
    std::string ins;
    // A newline is added only when the closing tag does not already start a line. With
    // "...\n</Relationships>" only el + "\n" is inserted, so repeated adds give one element per
    // line and no blank lines.
    if (at == 0 || text[at - 1] != '\n') ins += '\n';
    ins += el;
    ins += '\n';
    return xp::splice(text, at, at, ins);
}

}  // namespace

std::string relType(std::string_view name) { return std::string(kOfficeRel) + "/" + std::string(name); }

std::vector<Relationship> relationships(std::string_view text) {
    std::vector<Relationship> out;
    std::size_t pos = 0;
    // Each search starts at the previous element's end, so every element is visited once, in
    // document order.
    while (auto el = xp::findElement(text, "Relationship", pos)) {
        auto tag = el->startTag(text);
        Relationship r;
        r.id = decoded(xp::attr(tag, "Id"));
        r.type = decoded(xp::attr(tag, "Type"));
        r.target = decoded(xp::attr(tag, "Target"));
        // Backslashes become forward slashes, so a target is read with package path separators.
        for (auto& c : r.target)
            if (c == '\\') c = '/';
        r.targetMode = decoded(xp::attr(tag, "TargetMode"));
        r.begin = el->begin;
        r.end = el->end;
        out.push_back(std::move(r));
        pos = el->end;
    }
    return out;
}

std::optional<Relationship> byId(std::string_view text, std::string_view id) {
    // When an id is repeated, the first element holding it wins.
    for (auto& r : relationships(text))
        if (r.id == id) return r;
    return std::nullopt;
}

std::string nextId(std::string_view text) {
    long long best = 0;
    for (const auto& r : relationships(text)) {
        // Only ids of the form "rId" plus at least one digit, all digits, count. Ids rId1, rId7
        // and rIdX give rId8.
        if (r.id.size() < 4 || r.id.compare(0, 3, "rId") != 0) continue;
        std::string digits = r.id.substr(3);
        if (!std::all_of(digits.begin(), digits.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
            continue;
        // More than 15 digits is skipped so stoll cannot overflow and best + 1 stays in range.
        if (digits.size() > 15) continue;
        best = std::max(best, std::stoll(digits));
    }
    return "rId" + std::to_string(best + 1);
}

std::string emptyPart() {
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<Relationships xmlns=\"") +
           kPackageRels + "\"></Relationships>";
}

// Takes the package's Relationship type, not this namespace's; all elements are built into one
// string and inserted in a single splice.
std::string fromList(const std::vector<::qz::Relationship>& list) {
    std::string out = emptyPart();
    std::string items;
    for (const auto& r : list)
        items += "<Relationship Id=\"" + xp::escapeXml(r.id) + "\" Type=\"" + xp::escapeXml(r.type) + "\" Target=\"" +
                 xp::escapeXml(r.target) + "\"" + (r.targetMode.empty() ? "" : " TargetMode=\"" + xp::escapeXml(r.targetMode) + "\"") +
                 "/>";
    return *insertBeforeRootClose(out, items);
}

std::string add(std::string_view text, const std::string& id, const std::string& type, const std::string& target,
                bool external) {
    std::string el = "<Relationship Id=\"" + xp::escapeXml(id) + "\" Type=\"" + xp::escapeXml(type) +
                     "\" Target=\"" + xp::escapeXml(target) + "\"" + (external ? " TargetMode=\"External\"" : "") +
                     "/>";
    auto root = xp::rootElement(text);
    // Only a root whose local name is Relationships is added to; any other text, or a failed
    // insert, is replaced by a new part holding just this element.
    if (root && xp::localName(root->qname) == "Relationships")
        if (auto out = insertBeforeRootClose(text, el)) return *out;
    return *insertBeforeRootClose(emptyPart(), el);
}

std::string removeById(std::string_view text, std::string_view id) {
    // Only the first element with this id is removed.
    for (const auto& r : relationships(text)) {
        if (r.id != id) continue;
        std::size_t end = r.end;
        // The following newline goes too, but only when the element sits on a line of its own:
        // "\n<Relationship .../>\n</Relationships>" becomes "\n</Relationships>".
        if (end < text.size() && text[end] == '\n' && r.begin > 0 && text[r.begin - 1] == '\n') ++end;
        return xp::splice(text, r.begin, end, "");
    }
    return std::string(text);
}

std::string setTarget(std::string_view text, std::string_view id, const std::string& target) {
    for (const auto& r : relationships(text)) {
        if (r.id != id) continue;
        // The element is found again at its start to learn where its start tag ends; only that tag
        // is rewritten and any content is kept. An unknown id leaves the text unchanged.
        auto el = xp::elementAt(text, r.begin);
        std::string tag = xp::setAttr(el->startTag(text), "Target", xp::escapeXml(target));
        return xp::splice(text, el->begin, el->openEnd, tag);
    }
    return std::string(text);
}

std::string relativeTarget(std::string_view fromPart, std::string_view toPart) {
    auto split = [](std::string_view p) {
        std::vector<std::string> v;
        std::size_t s = 0;
        while (true) {
            auto e = p.find('/', s);
            v.emplace_back(p.substr(s, e == std::string_view::npos ? std::string_view::npos : e - s));
            if (e == std::string_view::npos) break;
            s = e + 1;
        }
        return v;
    };
    // An empty fromPart splits to one empty segment, which pop_back removes, so the result is
    // toPart itself.
    auto from = split(fromPart), to = split(toPart);
    from.pop_back();  // the folder of the source part
    std::size_t common = 0;
    while (common < from.size() && common + 1 < to.size() && from[common] == to[common]) ++common;
    std::string out;
    for (std::size_t i = common; i < from.size(); ++i) out += "../";
    for (std::size_t i = common; i < to.size(); ++i) {
        out += to[i];
        if (i + 1 < to.size()) out += '/';
    }
    return out;
}

namespace {
// Returns the first Override whose decoded PartName matches; partName is expected with its leading
// "/".
std::optional<xp::Element> findOverride(std::string_view ct, std::string_view partName) {
    const std::string want = lower(partName);
    std::size_t pos = 0;
    while (auto el = xp::findElement(ct, "Override", pos)) {
        if (lower(decoded(xp::attr(el->startTag(ct), "PartName"))) == want) return el;
        pos = el->end;
    }
    return std::nullopt;
}
}  // namespace

bool declaresPart(std::string_view ct, std::string_view partName) { return findOverride(ct, partName).has_value(); }

std::optional<std::string> overrideType(std::string_view ct, std::string_view partName) {
    auto el = findOverride(ct, partName);
    if (!el) return std::nullopt;
    // An Override without ContentType gives "", not nullopt.
    return decoded(xp::attr(el->startTag(ct), "ContentType"));
}

std::string addOverride(std::string_view ct, std::string_view partName, std::string_view contentType) {
    std::string el = "<Override PartName=\"" + xp::escapeXml(partName) + "\" ContentType=\"" +
                     xp::escapeXml(contentType) + "\"/>";
    // A text with no root element comes back unchanged, so the override is not added.
    if (auto out = insertBeforeRootClose(ct, el)) return *out;
    return std::string(ct);
}

std::string removeOverride(std::string_view ct, std::string_view partName) {
    auto el = findOverride(ct, partName);
    if (!el) return std::string(ct);
    std::size_t end = el->end;
    // Same line rule as removeById: the trailing newline is removed only when the element is on a
    // line of its own. Only the first matching Override goes.
    if (end < ct.size() && ct[end] == '\n' && el->begin > 0 && ct[el->begin - 1] == '\n') ++end;
    return xp::splice(ct, el->begin, end, "");
}

}  // namespace qz::rels
