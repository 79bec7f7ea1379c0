// The ribbon's vocabulary and states, its widget driving commands, and the
// context menus' items and rules.
#include <QAbstractButton>
#include <QKeySequence>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QToolButton>
#include <QTabBar>

#include "tests/window/commands_fixture.h"
#include "window/menus/context_menus.h"
#include "window/ribbon/ribbon_actions.h"
#include "window/ribbon/ribbon_layout.h"
#include "window/ribbon/ribbon_widget.h"
#include "window/ribbon/vocabulary.h"

namespace qz {
namespace {

using test::CommandsTest;

// Searches only the tab with the given name. It walks its groups in order and returns the first
// control with the id, or nullptr when either the tab or the id is missing.
const RibbonControl* findControl(const QString& tab, const QString& id) {
    for (const RibbonTab& t : ribbonTabs()) {
        if (t.name != tab) continue;
        for (const RibbonGroup& g : t.groups)
            for (const RibbonControl& c : g.controls)
                if (c.id == id) return &c;
    }
    return nullptr;
}

TEST(RibbonLayout, TabsGroupsAndTooltips) {
    QStringList names;
    for (const RibbonTab& t : ribbonTabs()) {
        names << t.name;
        // Asserting at least two groups keeps the indexing of groups[0] and groups[1] in range.
        ASSERT_GE(t.groups.size(), 2u);
        EXPECT_EQ(t.groups[0].label, "File") << t.name.toStdString();
        EXPECT_EQ(t.groups[1].label, "Undo") << t.name.toStdString();
        // The size check comes before the index, so a tab with only two groups reads as having no
        // Clipboard group.
        const bool clipboard = t.groups.size() > 2 && t.groups[2].label == "Clipboard";
        EXPECT_EQ(clipboard, t.name == "Home" || t.name == "Insert") << t.name.toStdString();
    }
    EXPECT_EQ(names, QStringList({"Home", "Insert", "Page Layout", "Formulas", "Data", "View"}));
    struct Case {
        const char* tab;
        const char* id;
        const char* tooltip;
    } cases[] = {
        {"Home", "file-save", "Save (Ctrl+S)"},          {"Home", "painter", "Format Painter"},
        {"Home", "font-color", "Font color"},       {"Home", "decimals-up", "Increase decimals"},
        {"Home", "edit-find", "Find & Replace (Ctrl+F)"}, {"Insert", "insert-quick-chart", "Insert a recommended chart for the selection"},
        {"Data", "data-edit-links", "Edit links to other workbooks"},
        {"View", "format-scale-3", "Apply a 3-color scale to the selection (view only)"},
    };
    for (const auto& k : cases) {
        const RibbonControl* control = findControl(k.tab, k.id);
        // Asserting here ends the test before a missing control would be dereferenced.
        ASSERT_TRUE(control) << k.id;
        EXPECT_EQ(control->tooltip, k.tooltip) << k.id;
    }
    // Formula controls use an "fn:" id followed by the function name. Running one opens an edit
    // with the call started, as fn:SUMIF shows below.
    EXPECT_TRUE(findControl("Formulas", "fn:IFERROR"));
}

TEST(RibbonVocabulary, SizesAndFormats) {
    EXPECT_EQ(fontSizesFor(11).size(), 16u);
    // Asking for size 13 puts 13 first in the list. The ribbon's size choices show the same after
    // font-size 13 is run below.
    EXPECT_EQ(fontSizesFor(13).front(), 13);
    EXPECT_EQ(numberFormatFor("#,##0.00")->label, "Number");  // the first of two with this code
    // A code with no named format gives an empty result.
    EXPECT_FALSE(numberFormatFor("0.000"));
    EXPECT_EQ(fillColors().size(), 20);
    EXPECT_EQ(fontColors().size(), 14);
}

TEST_F(CommandsTest, RibbonStatesFollowTheActiveCellAndHistory) {
    RibbonActions actions(c, f);
    // The fixture starts with no history, so Undo is disabled.
    EXPECT_FALSE(actions.enabled("edit-undo"));
    select("A1");
    actions.run("format-bold");
    EXPECT_TRUE(actions.pressed("format-bold"));
    EXPECT_TRUE(actions.enabled("edit-undo"));
    EXPECT_FALSE(actions.enabled("edit-redo"));
    actions.run("align-center");
    EXPECT_TRUE(actions.pressed("align-center"));
    EXPECT_FALSE(actions.pressed("align-left"));
    EXPECT_EQ(actions.currentText("number-format"), "General");
    actions.run("number-format", "percent");
    EXPECT_EQ(actions.currentText("number-format"), "Percent");
    actions.run("decimals-up");
    // Adding a decimal gives a code that matches no named format. The list then reads Custom, and
    // Custom is added as the last choice.
    EXPECT_EQ(actions.currentText("number-format"), "Custom");
    EXPECT_EQ(actions.choices("number-format").back().label, "Custom");
    actions.run("font-size", "13");
    EXPECT_EQ(actions.choices("font-size").front().label, "13");
    actions.run("format-scale-2");
    EXPECT_TRUE(actions.pressed("format-scale-2"));
    actions.run("format-scale-clear");
    // Clearing the scale releases the scale button.
    EXPECT_FALSE(actions.pressed("format-scale-2"));
    actions.run("filter");
    // A command that is not available yet only sets a status message.
    EXPECT_EQ(c.status(), "AutoFilter is not available yet.");
    actions.run("fn:SUMIF");
    // A function button starts editing the active cell instead of changing it directly.
    EXPECT_TRUE(c.isEditing());
    EXPECT_EQ(c.cellEdit().value, "=SUMIF(");
}

TEST_F(CommandsTest, RibbonWidgetDrivesCommandsAndShowsState) {
    RibbonWidget ribbon(c, f);
    ribbon.resize(1400, 90);
    ribbon.show();
    select("A1");
    QAbstractButton* bold = ribbon.control("format-bold");
    ASSERT_TRUE(bold);
    EXPECT_EQ(bold->toolTip(), "Bold (Ctrl+B)");
    // A click runs the same command as RibbonActions, and the button's checked state follows the
    // cell's style afterwards, including after Undo.
    bold->click();
    EXPECT_TRUE(style("A1").bold);
    EXPECT_TRUE(bold->isChecked());
    EXPECT_TRUE(ribbon.control("edit-undo")->isEnabled());
    EXPECT_FALSE(ribbon.control("edit-redo")->isEnabled());
    ribbon.control("edit-undo")->click();
    EXPECT_FALSE(style("A1").bold);
    EXPECT_FALSE(bold->isChecked());

    ribbon.tabBar()->setCurrentIndex(5);  // View
    ASSERT_TRUE(ribbon.zoomSlider());
    ribbon.zoomSlider()->setValue(150);
    // The slider works in percent: 150 becomes a zoom of 1.5.
    EXPECT_DOUBLE_EQ(c.effectiveZoom(), 1.5);
    ribbon.control("gridlines")->click();
    EXPECT_FALSE(sheet().showGridLines);
    // The gridlines button's checked state follows the sheet's flag.
    EXPECT_FALSE(ribbon.control("gridlines")->isChecked());
}

TEST_F(CommandsTest, RibbonGroupsCollapseFromTheRightToFitTheWidth) {
    RibbonWidget ribbon(c, f);
    select("A1");
    ribbon.show();
    // Returns -1 when no scroll area is shown, which fails the check against 0.
    auto scrollMax = [&ribbon] {
        QCoreApplication::processEvents();  // the scroll area lays out its page on the posted layout request
        for (auto* scroll : ribbon.findChildren<QScrollArea*>())
            if (scroll->isVisible()) return scroll->horizontalScrollBar()->maximum();  // the shown tab's page
        return -1;
    };
    int collapsedAtDefault = -1;
    // Each width is tried on every tab, from wider than any layout needs down to narrow enough to
    // collapse everything.
    for (int width : {3000, 1400, 1100, 900, 640}) {
        ribbon.resize(width, 90);
        for (int tab = 0; tab < ribbon.tabBar()->count(); ++tab) {
            ribbon.tabBar()->setCurrentIndex(tab);
            const auto forms = ribbon.groupForms();
            // Nothing sits behind a scroll bar; groups collapse from the right, so
            // a group is never drawn smaller than one to its right.
            EXPECT_EQ(scrollMax(), 0) << width << " px, tab " << tab;
            // A larger GroupForm value counts as a more collapsed form, so each group may be at
            // most as collapsed as the one to its right.
            for (int i = 1; i < forms.size(); ++i) EXPECT_LE(forms[i - 1], forms[i]) << width << " px, tab " << tab;
        }
        ribbon.tabBar()->setCurrentIndex(0);
        const auto home = ribbon.groupForms();
        // The count at 1400 pixels is kept for the check after the loop.
        if (width == 1400) collapsedAtDefault = static_cast<int>(home.count(GroupForm::DropDown));
        if (width == 3000) {
            // At 3000 pixels every Home group shows in full; at 640 every one collapses to a
            // drop-down.
            EXPECT_EQ(home.count(GroupForm::Full), home.size());
        }
        if (width == 640) {
            EXPECT_EQ(home.count(GroupForm::DropDown), home.size());
        }
    }
    // The default window shows nearly every Home group's controls.
    EXPECT_LE(collapsedAtDefault, 2);

    // At the narrowest, a collapsed group still offers each control through its drop-down.
    ribbon.resize(640, 90);
    ribbon.tabBar()->setCurrentIndex(0);
    const auto forms = ribbon.groupForms();
    ASSERT_TRUE(forms.contains(GroupForm::DropDown));
    int font = -1;
    // Finds the Font group by its drop-down button's text; each group index has a drop-down.
    for (int i = 0; i < forms.size(); ++i)
        if (ribbon.groupDropDown(i)->text() == "Font") font = i;
    ASSERT_GE(font, 0);
    ASSERT_EQ(forms[font], GroupForm::DropDown);
    QMenu* menu = ribbon.groupDropDown(font)->menu();
    // Emitting aboutToShow fills the menu as a real opening would. The labels are read only after
    // that.
    emit menu->aboutToShow();
    QStringList labels;
    for (QAction* a : menu->actions()) labels << a->text();
    EXPECT_EQ(labels, (QStringList{"Font", "Font size", "Increase font", "Decrease font", "Bold", "Italic", "Underline",
                                   "Strikethrough", "Font color", "Fill color", "Borders"}));
    // Index 4 is "Bold" in the list above, so triggering it bolds A1.
    menu->actions()[4]->trigger();
    EXPECT_TRUE(style("A1").bold);
    // Emitting again refreshes the items, so the Bold item now shows as checked from the cell's
    // style.
    emit menu->aboutToShow();
    EXPECT_TRUE(menu->actions()[4]->isChecked());
}

TEST_F(CommandsTest, RibbonFontButtonsShowWhatTheyDo) {
    RibbonWidget ribbon(c, f);
    ribbon.resize(1600, 90);
    ribbon.show();
    select("A1");
    EXPECT_TRUE(ribbon.control("strike")->font().strikeOut());
    EXPECT_FALSE(ribbon.control("format-bold")->font().strikeOut());
    // The ribbon is refreshed after the colour change, before its icon is read.
    f.setFontColor("#FF0000");
    ribbon.refresh();
    // An "A" over a bar in the active font colour.
    const QImage icon = ribbon.control("font-color")->icon().pixmap(16, 16).toImage();
    ASSERT_FALSE(icon.isNull());
    const int h = icon.height(), w = icon.width();
    // Two pixels above the bottom lies in the colour bar, which must be exactly the chosen red.
    EXPECT_EQ(icon.pixelColor(w / 2, h - 2), QColor("#FF0000"));
    int glyph = 0;
    // Rows above the bottom four are the glyph's area. Counting pixels more than half opaque there
    // shows that the "A" was drawn.
    for (int y = 0; y < h - 4; ++y)
        for (int x = 0; x < w; ++x)
            if (icon.pixelColor(x, y).alpha() > 128) ++glyph;
    EXPECT_GT(glyph, 6);
}

// Searches depth first: an entry is checked before its children, and the children are searched
// recursively. Returns nullptr when no entry at any depth has the id.
const ContextMenuEntry* entry(const std::vector<ContextMenuEntry>& entries, const QString& id) {
    for (const auto& e : entries) {
        if (e.id == id) return &e;
        if (const auto* inner = entry(e.children, id)) return inner;
    }
    return nullptr;
}

TEST_F(CommandsTest, CellMenuItemsByKind) {
    struct Case {
        ContextKind kind;
        const char* present;
        const char* absent;
        const char* hideLabel;
    } cases[] = {
        {ContextKind::Row, "insert-rows", "insert-columns", "Hide Rows"},
        {ContextKind::Column, "delete-columns", "delete-rows", "Hide Columns"},
        {ContextKind::Cell, "insert-right", "insert-rows", "Hide"},
    };
    for (const auto& k : cases) {
        const auto entries = cellMenuEntries(k.kind, c, f);
        EXPECT_TRUE(entry(entries, k.present)) << k.present;
        EXPECT_FALSE(entry(entries, k.absent)) << k.absent;
        // The entries found here are dereferenced unchecked, so every kind must offer hide,
        // paste-special, new-comment, hyperlink, format-cells and edit-cut.
        EXPECT_EQ(entry(entries, "hide")->label, k.hideLabel);
        EXPECT_TRUE(entry(entries, "paste-special")->disabled);
        EXPECT_TRUE(entry(entries, "new-comment")->disabled);
        EXPECT_TRUE(entry(entries, "hyperlink")->disabled);
        // Shortcuts are written as the platform writes them.
        EXPECT_EQ(entry(entries, "hyperlink")->shortcut, QKeySequence(Qt::CTRL | Qt::Key_K).toString(QKeySequence::NativeText));
        EXPECT_EQ(entry(entries, "format-cells")->shortcut, QKeySequence(Qt::CTRL | Qt::Key_1).toString(QKeySequence::NativeText));
        EXPECT_EQ(entry(entries, "edit-cut")->shortcut, QKeySequence(Qt::CTRL | Qt::Key_X).toString(QKeySequence::NativeText));
    }
    put("A1", "x");
    select("A1");
    f.copy();
    // Paste Special becomes enabled once something has been copied.
    EXPECT_FALSE(entry(cellMenuEntries(ContextKind::Cell, c, f), "paste-special")->disabled);

    // A cell selection spanning every row in view hides its columns.
    c.setSelection(selectRange({1, 2}, {sheet().viewMaxRow, 2}));
    entry(cellMenuEntries(ContextKind::Cell, c, f), "hide")->action();
    ASSERT_FALSE(sheet().columns->empty());
    bool hidden = false;
    // Column formats cover ranges from min to max; column 2 is hidden when any hidden range covers
    // it.
    for (const ColumnFormat& col : *sheet().columns) hidden = hidden || (col.min <= 2 && col.max >= 2 && col.hidden);
    EXPECT_TRUE(hidden);
    entry(cellMenuEntries(ContextKind::Cell, c, f), "format-cells")->action();
    EXPECT_EQ(c.status(), "Use the toolbar to format the selection.");
}

TEST_F(CommandsTest, SheetTabMenuDisablesDeleteForTheOnlySheet) {
    // Delete is disabled for the only sheet and enabled once a second sheet exists.
    EXPECT_TRUE(entry(sheetTabMenuEntries(0, c, f), "delete")->disabled);
    entry(sheetTabMenuEntries(0, c, f), "insert")->action();
    EXPECT_EQ(c.workbook()->sheetCount(), 2u);
    EXPECT_EQ(c.workbook()->sheet(1).name, "Sheet2");
    EXPECT_FALSE(entry(sheetTabMenuEntries(0, c, f), "delete")->disabled);
    // The answers are handed out in order to prompts. Each prompt is recorded as its title, label
    // and default value joined by "|".
    answers = {"Budget"};
    entry(sheetTabMenuEntries(1, c, f), "rename")->action();
    EXPECT_EQ(prompts.last(), "Rename Sheet|Name|Sheet2");
    EXPECT_EQ(c.workbook()->sheet(1).name, "Budget");
}

TEST_F(CommandsTest, SheetsMoveByTheTabMenuAndSwitchByKeys) {
    auto names = [this] {
        QStringList out;
        for (std::size_t i = 0; i < c.workbook()->sheetCount(); ++i)
            out << QString::fromStdString(c.workbook()->sheet(i).name);
        return out;
    };
    entry(sheetTabMenuEntries(0, c, f), "insert")->action();
    entry(sheetTabMenuEntries(1, c, f), "insert")->action();
    ASSERT_EQ(names(), (QStringList{"Sheet1", "Sheet2", "Sheet3"}));
    // Moving past either end is disabled: left for the first tab, right for the last.
    EXPECT_TRUE(entry(sheetTabMenuEntries(0, c, f), "move-left")->disabled);
    EXPECT_TRUE(entry(sheetTabMenuEntries(2, c, f), "move-right")->disabled);
    EXPECT_FALSE(entry(sheetTabMenuEntries(1, c, f), "move-left")->disabled);

    const std::size_t steps = c.undoDepth();
    entry(sheetTabMenuEntries(0, c, f), "move-right")->action();
    EXPECT_EQ(names(), (QStringList{"Sheet2", "Sheet1", "Sheet3"}));
    // The active sheet follows the moved sheet. Sheet1 now sits at index 1, and after the drag
    // below Sheet3 is active at index 0.
    EXPECT_EQ(c.activeSheetIndex(), 1);  // the moved sheet stays in view
    EXPECT_EQ(c.undoDepth(), steps + 1);
    f.moveSheet(2, 0);  // a tab dropped on the first tab's place
    EXPECT_EQ(names(), (QStringList{"Sheet3", "Sheet2", "Sheet1"}));
    EXPECT_EQ(c.activeSheetIndex(), 0);
    // Undo reverts only the drag, as one step, leaving the earlier menu move in place.
    c.undo();
    EXPECT_EQ(names(), (QStringList{"Sheet2", "Sheet1", "Sheet3"}));

    // Ctrl+PageDown and Ctrl+PageUp walk the tabs and stop at either end.
    c.selectSheet(0);
    const KeyPress next{Qt::Key_PageDown, {}, true, false, false}, previous{Qt::Key_PageUp, {}, true, false, false};
    // handleKey returns true when it acts on the key.
    EXPECT_TRUE(c.handleKey(next, false));
    EXPECT_EQ(c.activeSheetIndex(), 1);
    c.handleKey(next, false);
    // From index 1, the first press reaches the last sheet and the second leaves it there.
    c.handleKey(next, false);
    EXPECT_EQ(c.activeSheetIndex(), 2);
    c.handleKey(previous, false);
    EXPECT_EQ(c.activeSheetIndex(), 1);
    c.openEdit(1, 1, QStringLiteral("x"), EditOrigin::Grid);
    // While a cell is being edited, the key does not switch sheets.
    c.handleKey(previous, false);  // not while editing
    EXPECT_EQ(c.activeSheetIndex(), 1);
}

}  // namespace
}  // namespace qz
