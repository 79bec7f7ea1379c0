// List validations written into worksheet parts, keeping the validations of
// the part that the model does not hold.
#include <algorithm>
#include <climits>

#include "engine/model/address.h"
#include "engine/model/text_trim.h"
#include "files/xlsx/writer_sheet.h"
#include "files/xlsx/writer_shifts.h"
#include "files/xlsx/xml_patch.h"

namespace qz {

namespace xp = xmlpatch;

namespace {

// Whether `s` parses as a single cell whose row and column each lie from 1 to INT_MAX; zero, a
// failed parse or a value beyond int fails.
bool corner(std::string_view s) {
    auto a = tryParseA1(s);
    return a && a->row >= 1 && a->col >= 1 && a->row <= INT_MAX && a->col <= INT_MAX;
}

// "A1" or "A1:B9", with or without "$" markers.
bool isRangeReference(std::string_view s) {
    std::string r(s);
    // Markers go before parsing, so "$A$1:$B$9" is checked as "A1:B9".
    r.erase(std::remove(r.begin(), r.end(), '$'), r.end());
    auto colon = r.find(':');
    // With no colon, substr(0, npos) is the whole text, so a lone cell is checked alone.
    if (!corner(std::string_view(r).substr(0, colon))) return false;
    return colon == std::string::npos || corner(std::string_view(r).substr(colon + 1));
}

// Examples: "=Sheet1!A1" gives "Sheet1!A1"; "A1:B3" stays a reference; "Yes,No" gives
// "\"Yes,No\""; "\"a,b\"" loses its outer quotes and gets them back once, so quotes never double.
std::string formula1Text(const std::string& source) {
    std::string_view s = trimUnicodeSpace(source);
    if (!s.empty() && s.front() == '=') return std::string(s.substr(1));
    if (s.find('!') != std::string_view::npos || isRangeReference(s)) return std::string(s);
    if (!s.empty() && s.front() == '"') s.remove_prefix(1);
    if (!s.empty() && s.back() == '"') s.remove_suffix(1);
    return "\"" + std::string(s) + "\"";
}

// A range whose corners are equal is written as one cell; the quoted formula is escaped
// afterwards, so its quotes become entities.
std::string validationXml(const ListValidation& v) {
    std::string sqref = cellKey(v.r1, v.c1);
    if (v.r1 != v.r2 || v.c1 != v.c2) sqref += ":" + cellKey(v.r2, v.c2);
    return "<dataValidation type=\"list\" allowBlank=\"" + std::string(v.allowBlank ? "1" : "0") +
           "\" showDropDown=\"0\" sqref=\"" + sqref + "\"><formula1>" + escapeXml(formula1Text(v.source)) +
           "</formula1></dataValidation>";
}

// Whether the reader takes this element as a list validation of the model:
// type list over a single range.
bool heldByModel(std::string_view tag) {
    // The same corner test as isRangeReference, but on sqref as written, without removing "$".
    auto type = xp::attr(tag, "type");
    if (!type || *type != "list") return false;
    auto sqref = xp::attr(tag, "sqref");
    if (!sqref) return false;
    auto colon = sqref->find(':');
    if (!corner(sqref->substr(0, colon))) return false;
    return colon == std::string_view::npos || corner(sqref->substr(colon + 1));
}

}  // namespace

std::string dataValidationsXml(const std::vector<ListValidation>& list) {
    // An empty list writes no element at all rather than one with count 0.
    if (list.empty()) return {};
    std::string o = "<dataValidations count=\"" + std::to_string(list.size()) + "\">";
    for (const auto& v : list) o += validationXml(v);
    return o + "</dataValidations>";
}

std::string dataValidationsKeeping(const std::vector<ListValidation>& list, std::string_view part,
                                   const PartShifts& shifts) {
    std::string prefix;
    std::vector<std::string> kept;
    if (auto root = xp::rootElement(part)) {
        prefix = std::string(xp::prefixOf(root->qname));
        if (auto dvs = xp::firstChild(part, *root, "dataValidations"))
            for (const auto& dv : xp::childrenNamed(part, *dvs, "dataValidation"))
                if (!heldByModel(dv.startTag(part)))
                    if (auto moved = shiftValidationElement(dv.whole(part), shifts)) kept.push_back(std::move(*moved));
    }
    // Neither model nor part has a validation: the caller gets nothing to write.
    if (list.empty() && kept.empty()) return {};
    std::string ours;
    for (const auto& v : list) ours += validationXml(v);
    // The root's prefix is applied so new elements match the part; the model's go first, and count
    // covers both sets.
    std::string o = xp::withPrefix("<dataValidations count=\"" + std::to_string(list.size() + kept.size()) + "\">" + ours, prefix);
    for (const auto& k : kept) o += k;  // as written (moved), prefix included
    return o + xp::withPrefix("</dataValidations>", prefix);
}

}  // namespace qz
