/*
 * Keeps defined names consistent with edits elsewhere: rewriteDefinedNames applies a caller's
 * rewrite to each name's formula, and renameSheetInDefinedNames moves names local to a renamed
 * sheet and renames references to it. Both go through editNames, which copies all names, lets a
 * callback change each copy, and swaps in a new immutable set only when some callback reported a
 * change.
 */
#include "engine/edits/defined_names.h"

#include "engine/edits/refshift.h"

namespace qz {

namespace {

// A new set when `edit` changed any name; the workbook keeps sharing its set otherwise.
void editNames(Workbook& wb, const std::function<bool(DefinedName&)>& edit) {
    if (!wb.definedNames) return;
    std::vector<DefinedName> names = wb.definedNames->all();
    bool changed = false;
    // edit runs before the `||`, so every name is visited even after one has changed.
    for (DefinedName& n : names) changed = edit(n) || changed;
    if (changed) wb.definedNames = std::make_shared<const DefinedNames>(std::move(names));
}

}  // namespace

void rewriteDefinedNames(Workbook& wb, const std::function<std::optional<std::string>(std::string_view)>& rewrite) {
    editNames(wb, [&](DefinedName& n) {
        // Built-in names are never rewritten.
        if (isBuiltInName(n.name)) return false;
        auto r = rewrite(n.formula);
        if (!r || *r == n.formula) return false;
        n.formula = std::move(*r);
        return true;
    });
}

void renameSheetInDefinedNames(Workbook& wb, const std::string& oldName, std::size_t index, const std::string& newName) {
    const SheetTarget target{&wb, index, oldName};
    editNames(wb, [&](DefinedName& n) {
        bool changed = false;
        if (n.sheet && *n.sheet == oldName) {
            n.sheet = newName;
            changed = true;
        }
        // A returned value means references to the old sheet name were rewritten.
        if (auto r = renameSheetReferences(n.formula, target, newName)) {
            n.formula = std::move(*r);
            changed = true;
        }
        return changed;
    });
}

}  // namespace qz
