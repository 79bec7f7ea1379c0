// The window as a whole, headless: menu ids and keys sent to it, what it
// shows, and pictures of it in light and dark for review.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QMenu>
#include <QTabBar>
#include <QToolButton>
#include <QTest>
#include <map>

#include "engine/format/display_colors.h"
#include "tests/window/fake_host.h"
#include "tests/window/qt_app.h"
#include "window/appearance/sheet_tabs.h"
#include "window/appearance/title_controls.h"
#include "window/appearance/popup_list.h"
#include "window/dialogs/unsaved_dialog.h"
#include "window/editor/formula_bar.h"
#include "window/shell/start_screen.h"
#include "window/shell/status_row.h"
#include "window/shell/title_bar.h"
#include "window/shell/workbook_view.h"
#include "window/shell/workbook_window.h"
#include "window/prefs/view_prefs.h"
#include "window/ribbon/ribbon_widget.h"
#include <QScrollArea>
#include <QTabBar>

namespace qz {
namespace {

// Each test opens windows through open(); QPointer lets TearDown skip any window already deleted.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::app();
        ASSERT_TRUE(dir.isValid());
        // A fresh store per test, so geometry and appearance written by a window start empty and
        // can be read back through prefs.
        prefs = PrefStore::atPath(dir.filePath("view.ini"));
    }

    // systemDark seeds a fixed operating-system scheme; scheme_ keeps a raw pointer before
    // ownership moves into Setup, so it refers to the scheme of the last window opened and tests
    // can flip it later.
    WorkbookWindow* open(bool systemDark = false) {
        auto scheme = std::make_unique<FixedColorScheme>(systemDark);
        scheme_ = scheme.get();
        WorkbookWindow::Setup setup;
        setup.label = "main";
        setup.prefs = prefs;
        setup.host = &host;
        setup.events = &events;
        setup.colorScheme = std::move(scheme);
        auto* w = new WorkbookWindow(std::move(setup));
        w->resize(1400, 900);
        w->show();
        w->activateWindow();
        // Waiting for activation makes the key clicks and focus checks that follow land on this
        // window.
        EXPECT_TRUE(QTest::qWaitForWindowActive(w));
        windows.push_back(w);
        return w;
    }

    void TearDown() override {
        for (auto& w : windows)
            if (w) {
                // The window gets a fresh workbook, and the next line clears its dirty flag, so
                // deleting the window raises no question.
                w->controller()->replaceDocument(newWorkbook(), std::nullopt);  // nothing unsaved to ask about
                const_cast<Workbook*>(w->controller()->workbook())->dirty = false;
                delete w.data();
            }
    }

    // Saves a picture of the widget under the render folder; it asserts nothing.
    static void render(QWidget* w, const QString& name) {
        w->grab().save(test::renderDir() + "/" + name + ".png");
    }

    static void type(QWidget* w, const QString& text) {
        // Each character goes to the focused widget, or to w when nothing has focus; toLatin1
        // means only Latin-1 text types as written.
        for (QChar ch : text) QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : w, ch.toLatin1());
    }

    QTemporaryDir dir;
    std::shared_ptr<PrefStore> prefs;
    test::FakeHost host;
    HostEvents events;
    FixedColorScheme* scheme_ = nullptr;
    std::vector<QPointer<WorkbookWindow>> windows;
};

TEST_F(WindowTest, StartsOnTheStartScreenWithTitleAndStatus) {
    WorkbookWindow* w = open();
    EXPECT_EQ(w->windowTitle(), "QZ Rare");
    EXPECT_TRUE(w->view()->showsStartScreen());
    TitleBar* bar = w->view()->titleBar();
    EXPECT_EQ(bar->statusLabel()->text(), "Open a workbook to get started.");
    EXPECT_EQ(bar->documentTitle()->text(), "Untitled");
    EXPECT_FALSE(bar->saveButton()->isEnabled());
    EXPECT_TRUE(bar->openButton()->isEnabled());
    EXPECT_FALSE(bar->dirtyDot()->isVisible());
    EXPECT_EQ(bar->brandButton()->toolTip(), "About QZ Rare");
    EXPECT_EQ(w->view()->startScreen()->openButton()->text(), "Open workbook");
    EXPECT_EQ(w->view()->startScreen()->templateButton()->text(), "New from template");
    // Opening a window reports the dirty state exactly once, as false.
    EXPECT_EQ(host.dirtyReports, QList<bool>{false});  // reported once at start
    render(w, "start-light");
}

TEST_F(WindowTest, TheRibbonFitsTheWindowInBothThemes) {
    WorkbookWindow* w = open();
    emit events.appMenu("file-new", "main");
    auto* ribbon = w->findChild<RibbonWidget*>();
    ASSERT_TRUE(ribbon);
    for (const QString appearance : {"light", "dark"}) {
        emit events.appMenu("view-appearance-" + appearance, "main");
        for (int width : {1400, 1100, 900}) {
            w->resize(width, 900);
            // Tabs are walked from last to first; processEvents lets each page lay out before it
            // is measured.
            for (int tab = ribbon->tabBar()->count() - 1; tab >= 0; --tab) {
                ribbon->tabBar()->setCurrentIndex(tab);
                QCoreApplication::processEvents();
                // Every group is in view: none behind a scroll bar.
                QScrollArea* shown = nullptr;
                // The last visible scroll area found is taken as the current tab's page, and its
                // content's preferred width must fit the viewport.
                for (auto* scroll : ribbon->findChildren<QScrollArea*>())
                    if (scroll->isVisible()) shown = scroll;
                ASSERT_TRUE(shown);
                EXPECT_LE(shown->widget()->sizeHint().width(), shown->viewport()->width())
                    << appearance.toStdString() << " " << width << " px, tab " << tab;
            }
            // The first arg fills %1 and %2, the second fills %3 with the width.
            ribbon->grab().save(QStringLiteral("%1/ribbon-%2-%3.png").arg(test::renderDir(), appearance).arg(width));
        }
    }
}

TEST_F(WindowTest, NewFromTheMenuShowsTheSheetAndReportsDirty) {
    WorkbookWindow* w = open();
    emit events.appMenu("file-new", "main");
    EXPECT_FALSE(w->view()->showsStartScreen());
    EXPECT_EQ(w->windowTitle(), "Untitled.xlsx - QZ Rare");
    TitleBar* bar = w->view()->titleBar();
    EXPECT_EQ(bar->statusLabel()->text(), "New workbook.");
    EXPECT_TRUE(bar->dirtyDot()->isVisible());
    EXPECT_EQ(bar->documentTitle()->toolTip(), "Untitled.xlsx — unsaved changes");
    EXPECT_TRUE(bar->saveButton()->isEnabled());
    // File New adds a true report after the first false.
    EXPECT_EQ(host.dirtyReports, (QList<bool>{false, true}));
    StatusRow* row = w->view()->statusRow();
    EXPECT_EQ(row->tabs()->count(), 1);
    EXPECT_EQ(row->zoomLabel()->text(), "100%");
}

TEST_F(WindowTest, BusyDisablesOpeningAndSavingOnly) {
    WorkbookWindow* w = open();
    // Busy blocks opening and saving but leaves New from template enabled; clearing it enables
    // Save again.
    w->controller()->setBusy(true);
    EXPECT_FALSE(w->view()->startScreen()->openButton()->isEnabled());
    EXPECT_TRUE(w->view()->startScreen()->templateButton()->isEnabled());
    emit events.appMenu("file-new", "main");
    EXPECT_FALSE(w->view()->titleBar()->openButton()->isEnabled());
    EXPECT_FALSE(w->view()->titleBar()->saveButton()->isEnabled());
    w->controller()->setBusy(false);
    EXPECT_TRUE(w->view()->titleBar()->saveButton()->isEnabled());
}

TEST_F(WindowTest, MatchBadgeAndLinksBannerFollowTheWorkbook) {
    WorkbookWindow* w = open();
    Workbook wb = newWorkbook("Linked.xlsx");
    TitleBar* bar = w->view()->titleBar();
    Workbook unsaved = newWorkbook("Template.xlsx");
    unsaved.match = MatchReport{};
    unsaved.match->skipped = 4;  // formulas without stored results: nothing was compared
    // A report whose formulas were all skipped compared nothing, so the badge stays hidden.
    w->controller()->replaceDocument(std::move(unsaved), "/x/Template.xlsx");
    EXPECT_FALSE(bar->matchBadge()->isVisible());
    wb.match = MatchReport{};
    wb.match->total = 8;
    wb.match->percent = 87.5;
    wb.externalLinks = std::vector<ExternalLink>(3);
    w->controller()->replaceDocument(std::move(wb), "/x/Linked.xlsx");
    EXPECT_TRUE(bar->matchBadge()->isVisible());
    // With 8 formulas compared at 87.5 percent, the badge shows that percentage.
    EXPECT_EQ(bar->matchBadge()->text(), "87.5% formulas match");
    EXPECT_EQ(bar->matchBadge()->toolTip(), "Formulas that match the values saved in the file");
    EXPECT_FALSE(w->view()->linksBanner()->isVisible());
    // The banner appears only when asked for, and counts the workbook's three external links.
    w->controller()->setLinksBanner(true);
    EXPECT_TRUE(w->view()->linksBanner()->isVisible());
    EXPECT_TRUE(w->view()->linksBanner()->findChild<QLabel*>()->text() == "This workbook links to 3 files.");
    render(w, "links-light");
    QPushButton* dismiss = nullptr;
    for (auto* b : w->view()->linksBanner()->findChildren<QPushButton*>())
        if (b->text() == "Don't update") dismiss = b;
    ASSERT_TRUE(dismiss);
    // Don't update hides the banner.
    dismiss->click();
    EXPECT_FALSE(w->view()->linksBanner()->isVisible());
}

TEST_F(WindowTest, MenuEventsForAnotherWindowAreLeftAlone) {
    WorkbookWindow* w = open();
    // Menu events carry the target window's label, and "cellvane-1" is not this window's "main",
    // so nothing happens.
    emit events.appMenu("file-new", "cellvane-1");
    EXPECT_TRUE(w->view()->showsStartScreen());
}

TEST_F(WindowTest, TypingIntoCellsUpdatesTheSummaryAndZoomKeysTheLabel) {
    WorkbookWindow* w = open();
    emit events.appMenu("file-new", "main");
    QWidget* grid = w->view()->grid();
    grid->setFocus();
    type(grid, "12");
    QTest::keyClick(grid, Qt::Key_Return);
    type(grid, "30");
    QTest::keyClick(grid, Qt::Key_Return);
    // 12 goes into A1 and 30 into A2, each Return moving down; two Shift+Up from A3 select A1:A3,
    // and the empty A3 is left out of the count and average: 42 over 2 gives 21.
    QTest::keyClick(grid, Qt::Key_Up, Qt::ShiftModifier);
    QTest::keyClick(grid, Qt::Key_Up, Qt::ShiftModifier);
    EXPECT_EQ(w->view()->statusRow()->summary()->text(), "Sum 42  Average 21  Count 2");
    // Ctrl+= zooms in by 10 to 110, Ctrl+0 returns to 100.
    QTest::keyClick(grid, Qt::Key_Equal, Qt::ControlModifier);
    EXPECT_EQ(w->view()->statusRow()->zoomLabel()->text(), "110%");
    EXPECT_EQ(w->view()->statusRow()->zoomSlider()->value(), 110);
    QTest::keyClick(grid, Qt::Key_0, Qt::ControlModifier);
    EXPECT_EQ(w->view()->statusRow()->zoomLabel()->text(), "100%");
    render(w, "sheet-light");
    w->appearance()->setAppearance("dark");
    render(w, "sheet-dark");
}

TEST_F(WindowTest, KeysClosingAnEditInTheFormulaBarGiveTheKeyboardBackToTheSheet) {
    struct Case {
        Qt::Key key;
        const char* stored;  // A1 afterwards
        CellAddress active;  // then one arrow right
    };
    // Return commits 42 and moves down to A2, so the arrow ends at B2; Tab commits and moves to
    // B1, then C1; Escape drops the edit, leaving A1 without a cell and the arrow at B1.
    for (const Case& c : {Case{Qt::Key_Return, "number:42", {2, 2}}, Case{Qt::Key_Tab, "number:42", {1, 3}},
                          Case{Qt::Key_Escape, "null", {1, 2}}}) {
        WorkbookWindow* w = open();
        emit events.appMenu("file-new", "main");
        auto* bar = w->findChild<FormulaBar*>();
        ASSERT_TRUE(bar);
        // Clicking the formula bar field starts an edit with the keyboard in the bar.
        QTest::mouseClick(bar->field(), Qt::LeftButton);
        ASSERT_TRUE(w->controller()->isEditing());
        ASSERT_TRUE(bar->field()->hasFocus());
        QTest::keyClicks(bar->field(), "42");
        QTest::keyClick(bar->field(), c.key);
        EXPECT_FALSE(w->controller()->isEditing()) << c.key;
        // Every closing key must hand focus back to the grid.
        EXPECT_EQ(QApplication::focusWidget(), w->view()->grid()) << c.key;
        const Cell* a1 = w->controller()->activeSheet()->cells.find(1, 1);
        EXPECT_EQ(a1 ? describe(a1->value) : std::string("null"), c.stored) << c.key;
        // The arrow moves in the sheet; the next typing opens an edit in the grid, not the bar.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
        EXPECT_EQ(w->controller()->selection().active, c.active) << c.key;
        QTest::keyClicks(QApplication::focusWidget(), "7");
        EXPECT_EQ(w->controller()->cellEdit().origin, EditOrigin::Grid) << c.key;
        // Escape cancels the grid edit before the next case opens a new window.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    }
}

// The contrast of the text drawn inside `area` against the colour most of
// the area shows: the inked pixel farthest from the background decides.
double inkContrast(const QImage& image, const QRect& area) {
    // Counts each colour in the area; the most frequent becomes the background, and on a tie the
    // first colour in map order is kept because the comparison is strict.
    std::map<QRgb, int> counts;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) ++counts[image.pixel(x, y)];
    QRgb background = 0;
    int most = -1;
    for (const auto& [rgb, n] : counts)
        if (n > most) most = n, background = rgb;
    // contrastRatio takes colour names, so both sides are passed as name strings.
    const std::string bg = QColor(background).name().toStdString();
    // Starting at 1 keeps the result from going below 1.
    double best = 1;
    for (const auto& [rgb, n] : counts) best = std::max(best, contrastRatio(QColor(rgb).name().toStdString(), bg));
    return best;
}

TEST_F(WindowTest, ChromeTextIsReadableInEveryPaletteAndTheme) {
    WorkbookWindow* w = open();
    emit events.appMenu("file-new", "main");
    // A1 gets text and is selected so the formula bar and address box have text to measure.
    w->controller()->edit([](Workbook& wb) { setCellInput(wb.mutSheet(0), 1, 1, "Jane Doe"); });
    w->controller()->setSelection(singleCellSelection(1, 1));
    auto* bar = w->findChild<FormulaBar*>();
    auto* ribbonTabs = w->findChild<QTabBar*>("ribbonTabs");
    ASSERT_TRUE(bar && ribbonTabs);
    // Every palette in both themes is chosen from the menu, then the whole window is grabbed once
    // and each text box is measured against 4.5.
    for (const PaletteInfo& palette : palettes()) {
        for (const char* theme : {"light", "dark"}) {
            emit events.appMenu("view-palette-" + palette.id, "main");
            emit events.appMenu(QString("view-appearance-") + theme, "main");
            QCoreApplication::processEvents();
            const QImage shot = w->grab().toImage();
            // Each text with its own box; tab boxes leave out their accent and colour lines.
            std::vector<std::pair<QString, QRect>> texts;
            auto add = [&](const QString& what, QWidget* widget, QRect box) {
                // Boxes are mapped from widget to window coordinates so they index the window's
                // picture.
                texts.push_back({what, QRect(widget->mapTo(w, box.topLeft()), box.size())});
            };
            for (int i = 0; i < ribbonTabs->count(); ++i)
                add("ribbon tab " + ribbonTabs->tabText(i), ribbonTabs, ribbonTabs->tabRect(i).adjusted(0, 0, 0, -4));
            add("formula text", bar->field(), bar->field()->rect());
            add("cell address", bar->addressBox(), bar->addressBox()->rect());
            auto* sheetTabs = w->findChild<SheetTabStrip*>();
            add("sheet tab", sheetTabs, sheetTabs->tabRect(0).adjusted(0, 4, -1, 0));
            for (QLabel* label : w->findChildren<QLabel*>("ribbonGroupLabel"))  // those the ribbon shows
                if (!label->visibleRegion().isEmpty()) add("group " + label->text(), label, label->visibleRegion().boundingRect());
            // Each box is clipped to the picture so pixel reads stay inside it.
            for (const auto& [what, area] : texts)
                EXPECT_GE(inkContrast(shot, area.intersected(shot.rect())), 4.5)
                    << palette.id.toStdString() << " " << theme << ": " << what.toStdString();
            // A list the ribbon opens: its entries against the menu's own background.
            QMenu* fonts = w->findChild<QToolButton*>("font-name")->menu();
            // The font-name button's menu is popped up and grabbed so its second entry can be
            // measured against the menu's own background.
            fonts->popup(QPoint(0, 0));
            const QImage list = fonts->grab().toImage();
            EXPECT_GE(inkContrast(list, fonts->actionGeometry(fonts->actions().value(1))), 4.5)
                << palette.id.toStdString() << " " << theme << ": font list";
            // The list is hidden before the next palette is chosen.
            fonts->hide();
        }
    }
    render(w, "chrome-contrast-last");
}

TEST_F(WindowTest, SystemAppearanceFollowsTheOperatingSystemLive) {
    WorkbookWindow* w = open(/*systemDark=*/false);
    EXPECT_EQ(w->view()->property("theme").toString(), "light");
    scheme_->setPrefersDark(true);
    // While the appearance follows the system, a change of preference restyles the view at once.
    EXPECT_EQ(w->view()->property("theme").toString(), "dark");
    render(w, "start-dark");
    // Choosing light from the menu pins the appearance: later system changes have no effect, and
    // the choice is stored.
    emit events.appMenu("view-appearance-light", "main");
    scheme_->setPrefersDark(false);
    scheme_->setPrefersDark(true);
    EXPECT_EQ(w->view()->property("theme").toString(), "light");
    EXPECT_EQ(prefs->get("cellvane.appearance"), "light");
}

TEST_F(WindowTest, GlobalKeysWorkInsideTextFieldsOtherKeysTypeThere) {
    WorkbookWindow* w = open();
    emit events.appMenu("file-new", "main");
    auto* field = new QLineEdit;
    // A plain line edit placed as the formula bar stands for any text field of the window.
    w->view()->setFormulaBar(field);  // any text field of the window
    ASSERT_TRUE(QTest::qWaitFor([&] { return field->isVisible(); }));
    w->controller()->edit([](Workbook& wb) { setCellInput(wb.mutSheet(0), 1, 1, "5"); });
    field->setFocus();
    // Shift+Space and A type a space and "a" into the field, and Shift+Space does not select rows.
    QTest::keyClick(field, Qt::Key_Space, Qt::ShiftModifier);
    QTest::keyClick(field, Qt::Key_A);
    EXPECT_EQ(field->text(), " a");
    EXPECT_EQ(w->controller()->selection(), singleCellSelection(1, 1));  // Shift+Space did not select rows
    // Ctrl+Z undoes the edit that filled A1, so A1 has no cell while the field keeps " a".
    QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier);  // the workbook's undo, not the field's
    EXPECT_EQ(field->text(), " a");
    EXPECT_FALSE(w->controller()->activeSheet()->cells.find(1, 1));
}

TEST_F(WindowTest, GridKeysMoveSelectRowsAndClear) {
    WorkbookWindow* w = open();
    emit events.appMenu("file-new", "main");
    QWidget* grid = w->view()->grid();
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_Right);
    QTest::keyClick(grid, Qt::Key_Down);
    EXPECT_EQ(w->controller()->selection(), singleCellSelection(2, 2));
    // Shift+Space selects all of row 2 up to viewMaxCol, which depends on the window's width, and
    // moves the active cell to A2.
    QTest::keyClick(grid, Qt::Key_Space, Qt::ShiftModifier);
    const int lastCol = w->controller()->activeSheet()->viewMaxCol;  // the grid fills the window
    EXPECT_GE(lastCol, 16);
    EXPECT_EQ(w->controller()->selection().ranges, (std::vector<CellRange>{{2, 1, 2, lastCol}}));
    type(grid, "7");
    // 7 goes into A2, the active cell, and Tab commits it and moves to B2, ending the row
    // selection.
    QTest::keyClick(grid, Qt::Key_Tab);
    EXPECT_EQ(w->controller()->selection(), singleCellSelection(2, 2));
    QTest::keyClick(grid, Qt::Key_Left);
    // Delete on A2 leaves the cell in place with a null value.
    QTest::keyClick(grid, Qt::Key_Delete);
    EXPECT_EQ(describe(w->controller()->activeSheet()->cells.find(2, 1)->value), "null");
}

TEST_F(WindowTest, WindowGeometryIsStoredAfterResizingAndRestored) {
    WorkbookWindow* w = open();
    w->resize(1000, 700);
    // The geometry is stored once resizing has settled.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        const auto g = prefs::readWindowGeometry(*prefs);
        return g && g->width == 1000 && g->height == 700;
    }));
    const auto stored = prefs::readWindowGeometry(*prefs);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->width, 1000);
    EXPECT_EQ(stored->height, 700);
    // A size with no position, which a second window must restore.
    prefs::storeWindowGeometry(*prefs, {1111, 777, std::nullopt, std::nullopt});
    WorkbookWindow* again = open();
    again->restoreGeometryFromPrefs();
    EXPECT_EQ(again->size(), QSize(1111, 777));
}

TEST_F(WindowTest, PaletteFromTheMenuRestylesTheWindow) {
    WorkbookWindow* w = open();
    emit events.appMenu("view-palette-matrix", "main");
    EXPECT_EQ(w->view()->property("paletteId").toString(), "matrix");
    // The window's style sheet must carry the palette's light accent fill colour.
    EXPECT_TRUE(w->styleSheet().contains(themeVars("matrix", Theme::Light).accentFill.name()));
    emit events.appMenu("file-new", "main");
    render(w, "matrix-light");
}

}  // namespace
}  // namespace qz
