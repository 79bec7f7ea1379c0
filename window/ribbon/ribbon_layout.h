// What the ribbon shows: six tabs of groups of controls, each control with
// its text, tooltip and command id. The widget draws this table; the
// commands behind the ids are RibbonActions.
#pragma once

#include <QString>
#include <vector>

namespace qz {

enum class RibbonKind {
    Button,    // runs its id
    Menu,      // a drop-down list of choices (RibbonActions::choices)
    Swatches,  // a drop-down of colours
    Check,     // a check box bound to a state
    Slider,    // the zoom slider
};

struct RibbonControl {
    QString id;
    RibbonKind kind = RibbonKind::Button;
    QString text;     // shown text, or the placeholder of a list
    QString tooltip;  // empty: the text serves
};

struct RibbonGroup {
    QString label;
    std::vector<RibbonControl> controls;
};

struct RibbonTab {
    QString name;
    std::vector<RibbonGroup> groups;
};

// "Home", "Insert", "Page Layout", "Formulas", "Data", "View", each with
// the File and Undo groups first (and Clipboard on Home and Insert).
const std::vector<RibbonTab>& ribbonTabs();

}  // namespace qz
