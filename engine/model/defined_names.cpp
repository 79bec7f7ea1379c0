/*
 * Indexes the defined names by upper-cased text and finds a name as a given sheet sees it,
 * ignoring letter case.
 */
#include "engine/model/defined_names.h"

#include "engine/model/ascii_case.h"

namespace qz {

DefinedNames::DefinedNames(std::vector<DefinedName> names) : names_(std::move(names)) {
    for (std::size_t i = 0; i < names_.size(); ++i) byUpper_[ascii::upper(names_[i].name)].push_back(i);
}

const DefinedName* DefinedNames::find(std::string_view name, std::string_view sheetName) const {
    auto it = byUpper_.find(ascii::upper(name));
    if (it == byUpper_.end()) return nullptr;
    const DefinedName* global = nullptr;
    // A matching sheet-local entry returns at once; only the first workbook-wide entry is kept as
    // the fallback.
    for (std::size_t i : it->second) {
        const DefinedName& n = names_[i];
        if (!n.sheet) {
            if (!global) global = &n;
        } else if (ascii::equalsIgnoreCase(*n.sheet, sheetName)) {
            return &n;
        }
    }
    return global;
}

}  // namespace qz
