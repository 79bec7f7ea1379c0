// Names the workbook defines (the definedNames of its workbook part):
// workbook-wide or local to one sheet, each standing for a formula text —
// a range, a constant or a formula. Read-only once built; an edit builds a
// new set, so workbook copies share one.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace qz {

struct DefinedName {
    std::string name;                  // as written ("Rate", "_xlnm.Print_Area")
    std::optional<std::string> sheet;  // local to the sheet of this name; none: workbook-wide
    std::string formula;               // without "="; edits rewrite it
    std::string written;               // the formula as the package wrote it (the writer patches a changed one)
    bool operator==(const DefinedName&) const = default;
};

class DefinedNames {
public:
    DefinedNames() = default;
    explicit DefinedNames(std::vector<DefinedName> names);

    const std::vector<DefinedName>& all() const { return names_; }
    bool empty() const { return names_.empty(); }
    // The name as a formula on sheet `sheetName` sees it (letter case
    // ignored): the one local to that sheet, else the workbook-wide one.
    const DefinedName* find(std::string_view name, std::string_view sheetName) const;

private:
    std::vector<DefinedName> names_;
    std::unordered_map<std::string, std::vector<std::size_t>> byUpper_;
};

using DefinedNamesPtr = std::shared_ptr<const DefinedNames>;

// Whether a defined name is one of the format's built-in ones (print area,
// filter database, ...): those describe the sheet, formulas never read them.
inline bool isBuiltInName(std::string_view name) { return name.starts_with("_xlnm.") || name.starts_with("_XLNM."); }

}  // namespace qz
