/*
 * Builds, once, the fixed table the ribbon draws: six tabs, each made of groups of controls that
 * carry an id, a kind, a text and a tooltip. Helper functions in an anonymous namespace make
 * buttons and lists, rewrite "(Ctrl+…)" tooltips into the platform's shortcut notation, and prefix
 * each tab with the shared File and Undo groups. ribbonTabs() builds the table on its first call
 * and returns the same static object after that. The widget keeps pointers into it, so it must
 * never be rebuilt or changed.
 */
#include "window/ribbon/ribbon_layout.h"

#include <QKeySequence>

#include "window/ribbon/vocabulary.h"

namespace qz {

namespace {

// A tooltip's "(Ctrl+S)" is written as the platform writes that shortcut.
QString nativeTip(const char* tip) {
    QString text = QString::fromUtf8(tip);
    // Only a tooltip that ends in " (Ctrl+…)" is rewritten. Tooltips without one, or with text
    // after the closing parenthesis, are returned unchanged.
    const int open = text.lastIndexOf(QLatin1String(" (Ctrl+"));
    if (open < 0 || !text.endsWith(QLatin1Char(')'))) return text;
    // The key text starts after " (" and stops before ")". For "Save (Ctrl+S)", open is 4, so
    // mid(6, 13 - 4 - 3) gives "Ctrl+S".
    const QString keys = text.mid(open + 2, text.size() - open - 3);
    // The keys are parsed in Qt's portable notation and written out in native notation, so on
    // macOS "Ctrl+S" comes out as the Command symbol plus S.
    return text.left(open + 2) + QKeySequence(keys, QKeySequence::PortableText).toString(QKeySequence::NativeText) +
           QLatin1Char(')');
}

RibbonControl button(const char* id, const QString& text, const char* tip = "") {
    // Button tooltips go through nativeTip() before they are stored.
    return {QString::fromLatin1(id), RibbonKind::Button, text, nativeTip(tip)};
}
RibbonControl menu(const char* id, const char* placeholder) {
    // A list's text is only its placeholder. Lists such as font-name start with an empty one, and
    // the widget later fills in the current value.
    return {QString::fromLatin1(id), RibbonKind::Menu, QString::fromUtf8(placeholder), {}};
}

// Every tab starts with these groups. Clipboard is added only when asked for, which build() does
// for Home and Insert.
std::vector<RibbonGroup> common(bool clipboard) {
    std::vector<RibbonGroup> groups{
        {"File", {button("file-save", "Save", "Save (Ctrl+S)"), button("file-save-as", "Save As", "Save As"), button("file-open", "Open", "Open")}},
        {"Undo", {button("edit-undo", "Undo", "Undo (Ctrl+Z)"), button("edit-redo", "Redo", "Redo (Ctrl+Y)")}},
    };
    if (clipboard)
        groups.push_back({"Clipboard",
                          {button("edit-paste", "Paste", "Paste (Ctrl+V)"), button("edit-cut", "Cut", "Cut (Ctrl+X)"),
                           button("edit-copy", "Copy", "Copy (Ctrl+C)"), button("painter", "Painter", "Format Painter")}});
    return groups;
}

// Both vectors are taken by value, so the rest is appended to a copy and neither argument is
// modified.
std::vector<RibbonGroup> with(std::vector<RibbonGroup> first, std::vector<RibbonGroup> rest) {
    first.insert(first.end(), rest.begin(), rest.end());
    return first;
}

// Gives the Data tab the same sort and filter ids that Home's Editing group lists inline.
RibbonGroup sortAndFilter(const char* label) {
    return {label, {button("sort-asc", "A→Z", "Sort A to Z"), button("sort-desc", "Z→A", "Sort Z to A"),
                    button("filter", "Filter", "Sort & Filter")}};
}

std::vector<RibbonTab> build() {
    std::vector<RibbonTab> tabs;
    // Home carries every formatting control. Its ids match those registered in defineCommands() or
    // listed as choosers in RibbonActions.
    tabs.push_back({"Home", with(common(true), {
        {"Font", {menu("font-name", ""), menu("font-size", ""), button("font-grow", "A+", "Increase font"),
                  button("font-shrink", "A-", "Decrease font"), button("format-bold", "B", "Bold (Ctrl+B)"),
                  button("format-italic", "I", "Italic (Ctrl+I)"), button("format-underline", "U", "Underline (Ctrl+U)"),
                  button("strike", "ab", "Strikethrough"),
                  {"font-color", RibbonKind::Swatches, "A", "Font color"},
                  {"fill-color", RibbonKind::Swatches, "", "Fill color"}, menu("borders", "Borders")}},
        {"Alignment", {button("align-left", "Left", "Align left"), button("align-center", "Center", "Align center"),
                       button("align-right", "Right", "Align right"), button("align-top", "Top", "Align top"),
                       button("align-middle", "Middle", "Align middle"), button("align-bottom", "Bottom", "Align bottom"),
                       button("wrap", "Wrap", "Wrap text"), button("merge", "Merge", "Merge & Center")}},
        {"Number", {menu("number-format", ""), button("currency", "$", "Currency"), button("percent", "%", "Percent"),
                    button("comma", ",", "Comma style"), button("decimals-up", ".0+", "Increase decimals"),
                    button("decimals-down", ".0-", "Decrease decimals")}},
        {"Styles", {menu("cell-styles", "Cell styles"), menu("conditional", "Conditional formatting")}},
        {"Cells", {button("insert-row", "Ins row", "Insert row"), button("insert-col", "Ins col", "Insert column"),
                   button("delete-row", "Del row", "Delete row"), button("delete-col", "Del col", "Delete column"),
                   button("col-width", "Width", "Column width"), button("row-height", "Height", "Row height"),
                   button("fit-col", "Fit col", "Autofit column"), button("fit-row", "Fit row", "Autofit row")}},
        {"Editing", {button("autosum", "Σ", "AutoSum"), menu("function", "Function"),
                     button("sort-asc", "A→Z", "Sort A to Z"), button("sort-desc", "Z→A", "Sort Z to A"),
                     button("filter", "Filter", "Sort & Filter"), button("edit-find", "Find", "Find & Replace (Ctrl+F)"),
                     menu("clear", "Clear")}},
    })});
    // These buttons pass no tooltip, so nativeTip gets an empty string and the widget falls back
    // to the button text.
    tabs.push_back({"Insert", with(common(true), {
        {"Cells", {button("insert-row", "Insert row"), button("insert-col", "Insert column")}},
        {"Charts", {button("insert-quick-chart", "Quick chart", "Insert a recommended chart for the selection")}},
        {"Workbook", {button("file-new-template", "Templates", "New from template")}},
    })});
    // Page Layout and View both hold a "gridlines" check box with the same id. The widget keeps
    // its controls per page, so each tab gets its own box and both are kept in step on refresh.
    tabs.push_back({"Page Layout", with(common(false), {
        {"Page Setup", {button("file-page-setup", "Page setup", "Paper, orientation, and print-to-fit")}},
        {"Sheet Options", {{"gridlines", RibbonKind::Check, " Gridlines", {}}}},
    })});
    // The Formulas library is AutoSum followed by one button per function. Each button's id is
    // "fn:" plus the function name, as defineCommands() registers them.
    std::vector<RibbonControl> library{button("autosum", "Σ AutoSum", "AutoSum")};
    for (const QString& fn : ribbonFunctions()) library.push_back({"fn:" + fn, RibbonKind::Button, fn, {}});
    tabs.push_back({"Formulas", with(common(false), {{"Function Library", library}})});
    tabs.push_back({"Data", with(common(false), {
        sortAndFilter("Sort & Filter"),
        {"Connections", {button("data-edit-links", "Edit Links", "Edit links to other workbooks")}},
        {"Get data", {button("data-import-csv", "Import CSV", "Import a CSV file")}},
        {"Data tools", {button("data-pivot", "Pivot summary", "Pivot-style summary of the selection"),
                        button("data-validation", "Dropdown", "Add a dropdown list to the selection")}},
    })});
    // The zoom slider's text and tooltip are empty. The widget builds it specially and shows the
    // percentage beside it.
    tabs.push_back({"View", with(common(false), {
        {"Window", {button("view-freeze", "Freeze panes", "Freeze panes at the selected cell"),
                    button("view-freeze-row", "Freeze top row", "Freeze the first row"),
                    button("view-freeze-col", "Freeze first column", "Freeze the first column"),
                    button("view-unfreeze", "Unfreeze", "Unfreeze panes")}},
        {"Zoom", {{"zoom", RibbonKind::Slider, "", {}}}},
        {"Show", {{"gridlines", RibbonKind::Check, " Gridlines", {}}, {"view-banded", RibbonKind::Check, " Banded rows", {}}}},
        {"Color Scale", {button("format-scale-2", "2-color", "Apply a 2-color scale to the selection (view only)"),
                         button("format-scale-3", "3-color", "Apply a 3-color scale to the selection (view only)"),
                         button("format-scale-clear", "Clear", "Clear the view-level color scale")}},
    })});
    return tabs;
}

}  // namespace

const std::vector<RibbonTab>& ribbonTabs() {
    // The table is built once, on the first call, as a function-local static. RibbonWidget stores
    // pointers to its groups, which stay valid because the object lives until the program ends.
    static const std::vector<RibbonTab> tabs = build();
    return tabs;
}

}  // namespace qz
