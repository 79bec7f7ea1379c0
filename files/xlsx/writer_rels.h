// Relationship parts and the content-types part, edited as text by the
// patching writer (ids, targets, overrides added and removed in place).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "files/xlsx/package.h"

namespace qz::rels {

inline constexpr const char* kOfficeRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
inline constexpr const char* kPackageRels = "http://schemas.openxmlformats.org/package/2006/relationships";
inline constexpr const char* kContentTypes = "http://schemas.openxmlformats.org/package/2006/content-types";
std::string relType(std::string_view name);  // kOfficeRel + "/" + name

struct Relationship {
    std::string id, type, target, targetMode;
    std::size_t begin = 0, end = 0;  // the element's span in the part text
};
std::vector<Relationship> relationships(std::string_view text);
std::optional<Relationship> byId(std::string_view text, std::string_view id);

// "rId" + one more than the largest rId number (rId1 when none).
std::string nextId(std::string_view text);
// A relationships part holding nothing.
std::string emptyPart();
// A relationships part holding exactly these relationships.
std::string fromList(const std::vector<::qz::Relationship>& list);
// Adds a relationship before </Relationships> on a line of its own; a text
// without that closing tag is replaced by a new part holding only it.
std::string add(std::string_view text, const std::string& id, const std::string& type, const std::string& target,
                bool external = false);
std::string removeById(std::string_view text, std::string_view id);
std::string setTarget(std::string_view text, std::string_view id, const std::string& target);

// Target text for `toPart` written from the part at `fromPart`
// (xl/worksheets/sheet1.xml -> xl/drawings/drawing1.xml gives
// ../drawings/drawing1.xml). Resolving goes through resolveRelativeTarget.
std::string relativeTarget(std::string_view fromPart, std::string_view toPart);

// Content types.
bool declaresPart(std::string_view ct, std::string_view partName);  // "/xl/..."
std::string addOverride(std::string_view ct, std::string_view partName, std::string_view contentType);
std::string removeOverride(std::string_view ct, std::string_view partName);
std::optional<std::string> overrideType(std::string_view ct, std::string_view partName);

}  // namespace qz::rels
