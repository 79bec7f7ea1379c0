// The document's file flows through a real window: open (off the interface
// thread), save, save as, failed saves, recent files, templates, drops,
// reload, and the round trip of a corpus package.
#include <QLabel>
#include <QProgressBar>

#include "engine/model/address.h"
#include "files/xlsx/reader.h"
#include "tests/window/window_tools_fixture.h"
#include "window/dialogs/list_dialogs.h"
#include "window/documents/file_rules.h"
#include "window/documents/loading_indicator.h"
#include "window/shell/start_screen.h"
#include "window/shell/workbook_view.h"

namespace qz {
namespace {

using test::ToolsWindowTest;

// Reads a saved package back with the xlsx reader and names the workbook after the file's base
// name; EXPECT_TRUE records a failed open without stopping the test.
Workbook readBack(const QString& path) {
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return readXlsx(f.readAll().toStdString(), fileBaseName(path).toStdString());
}

// Turns A1 text into the row and column that parseA1 gives and looks the cell up in that sheet's
// cells.
const Cell* cellAt(const Workbook& wb, std::size_t sheet, const char* a1) {
    const A1Ref ref = parseA1(a1);
    return wb.sheet(sheet).cells.find(ref.row, ref.col);
}

TEST_F(ToolsWindowTest, CorpusRoundTripThroughTheWindow) {
    const QString source = copyOfCorpus("calamine/formula.issue.xlsx", "formula.xlsx");
    openThroughMenu(source);
    ASSERT_TRUE(c().workbook());
    EXPECT_EQ(c().status(), openedStatus(*c().workbook()));
    // The corpus file holds one sheet with three formulas; only the start of the status is fixed,
    // and openedStatus supplies the rest.
    EXPECT_TRUE(c().status().startsWith("1 sheet · 3 formulas · ")) << c().status().toStdString();
    EXPECT_EQ(c().currentPath(), source);
    EXPECT_EQ(host.recent.value(0).path, source);
    EXPECT_FALSE(c().isDirty());
    EXPECT_FALSE(c().canUndo());

    // Format: bold and a fill on E2; edit: a number in E3 and a formula in E4.
    c().setSelection(singleCellSelection(2, 5));
    c().handleMenu(QStringLiteral("format-bold"));
    format().setFill(QStringLiteral("#FFFF00"));
    c().openEdit(3, 5, QStringLiteral("41.5"), EditOrigin::Grid);
    c().commitCellEdit();
    c().openEdit(4, 5, QStringLiteral("=E3*2"), EditOrigin::Grid);
    c().commitCellEdit();
    ASSERT_TRUE(c().isDirty());
    window->grab().save(test::renderDir() + "/window-tools-home.png");  // for review, outside the repository

    // The subfolder is made first; the space in the name shows up unchanged in the status, title
    // and workbook name below.
    const QString target = dir.filePath("saved/formula copy.xlsx");
    QDir().mkpath(dir.filePath("saved"));
    // The save dialog answers with this path, so Save As writes there without a prompt.
    host.saveAnswer = target;
    c().handleMenu(QStringLiteral("file-save-as"));
    EXPECT_EQ(c().status(), "Saved formula copy.xlsx");
    EXPECT_FALSE(c().isDirty());
    EXPECT_EQ(c().currentPath(), target);
    EXPECT_EQ(c().workbook()->name, "formula copy.xlsx");
    EXPECT_EQ(c().windowTitle(), "formula copy.xlsx - QZ Rare");

    const Workbook again = readBack(target);
    // The source is read from disk too, so the loop compares against the file as it was, not
    // against what the window holds.
    const Workbook original = readBack(source);
    // Untouched cells keep their values and formulas.
    for (const Cell& cell : original.sheet(0).cells) {
        const Cell* copy = again.sheet(0).cells.find(cell.row, cell.col);
        ASSERT_TRUE(copy) << cellKey(cell.row, cell.col);
        EXPECT_EQ(copy->formulaText(), cell.formulaText()) << cellKey(cell.row, cell.col);
    }
    const Cell* e2 = cellAt(again, 0, "E2");
    ASSERT_TRUE(e2);
    // The style is looked up in the saved file's own table, so this shows that the bold and the
    // fill were written to disk.
    EXPECT_TRUE(again.styles[static_cast<std::size_t>(e2->styleId)].bold);
    EXPECT_EQ(again.styles[static_cast<std::size_t>(e2->styleId)].fill, std::optional<std::string>("#FFFF00"));
    ASSERT_TRUE(cellAt(again, 0, "E3"));
    EXPECT_EQ(cellAt(again, 0, "E3")->value.asNumber(), 41.5);
    ASSERT_TRUE(cellAt(again, 0, "E4"));
    // The formula text is stored without the equals sign that was typed in the editor.
    EXPECT_EQ(cellAt(again, 0, "E4")->formulaText(), "E3*2");

    // Reopening the saved file through the window shows the same cells.
    openThroughMenu(target);
    // 41.5 * 2 = 83, so the formula is evaluated after reopening rather than kept only as text.
    EXPECT_EQ(cellAt(*c().workbook(), 0, "E4")->value.asNumber(), 83);

    // A plain Save now goes to the current path without asking.
    c().openEdit(5, 5, QStringLiteral("x"), EditOrigin::Grid);
    c().commitCellEdit();
    // The dialog calls are counted before the plain Save, so an unchanged count afterwards shows
    // that no dialog was asked.
    const int asked = host.saveDialogCalls.size();
    c().handleMenu(QStringLiteral("file-save"));
    EXPECT_EQ(host.saveDialogCalls.size(), asked);
    // Reading the file again shows that the plain Save wrote the new E5 text to the current path.
    EXPECT_EQ(cellAt(readBack(target), 0, "E5")->value.asText(), "x");
}

TEST_F(ToolsWindowTest, OpenRunsOffTheInterfaceThreadWithProgress) {
    const QString source = copyOfCorpus("xlsxwriter/format01.xlsx", "format01.xlsx");
    host.openAnswer = source;
    auto* indicator = window->findChild<LoadingIndicator*>();
    ASSERT_TRUE(indicator);
    QLabel* startLabel = window->view()->startScreen()->loadingLabel();
    // handleMenu returns while the read is still running, so the checks below see the loading
    // state.
    c().handleMenu(QStringLiteral("file-open"));
    // The call returned before the workbook was read: the window is busy and
    // says at once, in place of the start screen's buttons, what it is opening.
    EXPECT_TRUE(files().loading());
    EXPECT_TRUE(c().busy());
    EXPECT_EQ(c().status(), kOpeningStatus);
    EXPECT_TRUE(startLabel->isVisible());
    EXPECT_EQ(startLabel->text(), "Opening format01.xlsx…");
    EXPECT_FALSE(window->view()->startScreen()->openButton()->isVisible());
    EXPECT_FALSE(indicator->isVisible());
    // A second open meanwhile is refused rather than racing the first.
    bool second = true;
    // A direct load while another is running reports failure through its callback instead of
    // waiting its turn.
    files().load(QByteArray("x"), "x.xlsx", std::nullopt, false, [&](bool ok) { second = ok; });
    EXPECT_FALSE(second);
    // The background read must finish and hand its workbook to the window before the result can be
    // checked.
    waitLoaded();
    EXPECT_FALSE(c().busy());
    EXPECT_FALSE(window->view()->showsStartScreen());
    // format01.xlsx holds three sheets.
    EXPECT_EQ(c().workbook()->sheetCount(), 3u);

    // Over an open sheet a floating note shows the progress instead.
    c().handleMenu(QStringLiteral("file-open"));
    // With a workbook already shown, the start screen is gone, so the floating indicator shows the
    // progress instead.
    EXPECT_TRUE(indicator->isVisible());
    EXPECT_EQ(indicator->label()->text(), "Opening format01.xlsx…");
    waitLoaded();
    EXPECT_FALSE(indicator->isVisible());
    EXPECT_FALSE(startLabel->isVisible());
}

TEST_F(ToolsWindowTest, AFailedReadKeepsThePreviousWorkbook) {
    c().newWorkbook();
    const QString bad = dir.filePath("notes.xlsx");
    QFile f(bad);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Plain text is not a valid package, so the read fails after the open has started.
    f.write("just some text, not a package");
    f.close();
    c().openEdit(1, 1, QStringLiteral("keep me"), EditOrigin::Grid);
    c().commitCellEdit();
    host.openAnswer = bad;
    c().handleMenu(QStringLiteral("file-open"));
    // The edit made the document dirty, so the open asks first; Don't Save lets the read start.
    answerUnsaved(QStringLiteral("Don't Save"));
    waitLoaded();
    EXPECT_FALSE(c().busy());
    EXPECT_FALSE(c().status().startsWith("Opening")) << c().status().toStdString();
    EXPECT_FALSE(c().status().isEmpty());
    EXPECT_EQ(c().workbook()->name, "Untitled.xlsx");
    EXPECT_EQ(cellAt(*c().workbook(), 0, "A1")->value.asText(), "keep me");
    EXPECT_EQ(host.recent.value(0).path, bad);  // remembered whether or not the load worked
}

TEST_F(ToolsWindowTest, AFailedSaveTellsWhyKeepsDirtyAndStopsTheClose) {
    c().newWorkbook();
    c().openEdit(1, 1, QStringLiteral("42"), EditOrigin::Grid);
    c().commitCellEdit();
    host.saveAnswer = dir.filePath("out.xlsx");
    // Every write now throws HostError with this text, and the status below must show it word for
    // word.
    host.writeFailure = QStringLiteral("Could not write out.xlsx: No space left on device");

    window->close();  // asks first
    answerUnsaved(QStringLiteral("Save"));
    QCoreApplication::processEvents();
    EXPECT_TRUE(window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(host.permitExitCalls, 0);
    EXPECT_TRUE(c().isDirty());
    EXPECT_EQ(c().status(), "Could not write out.xlsx: No space left on device");
    // The failed Save As leaves the document without a current path.
    EXPECT_EQ(c().currentPath(), std::nullopt);

    // Quitting goes the same way: the exit is not allowed.
    c().onAppExitRequested();
    answerUnsaved(QStringLiteral("Save"));
    QCoreApplication::processEvents();
    EXPECT_EQ(host.allowExitCalls, 0);

    // Once the disk is back, Save lets the quit go ahead.
    host.writeFailure.reset();
    c().onAppExitRequested();
    answerUnsaved(QStringLiteral("Save"));
    QCoreApplication::processEvents();
    // Only this third attempt, with writes working again, allows the exit, and the document is
    // clean afterwards.
    EXPECT_EQ(host.allowExitCalls, 1);
    EXPECT_FALSE(c().isDirty());
}

// With no save answer the dialog counts as cancelled, so choosing Save in the guard leaves the
// exit blocked and the document dirty.
TEST_F(ToolsWindowTest, CancelledSaveAsKeepsTheApplicationOpen) {
    c().newWorkbook();
    host.saveAnswer.reset();
    c().onAppExitRequested();
    answerUnsaved(QStringLiteral("Save"));
    QCoreApplication::processEvents();
    EXPECT_EQ(host.allowExitCalls, 0);
    EXPECT_TRUE(c().isDirty());
}

// A dropped file loads with no path and no recent entry; Save then asks, offering the file's name
// with the macro-enabled flag set for this .xlsm file.
TEST_F(ToolsWindowTest, DroppedFileHasNoPathSoSaveAsksWithMacroFiltersFirst) {
    const QString source = copyOfCorpus("calamine/issue221.xlsm", "Book.xlsm");
    files().openDropped(source);
    waitLoaded();
    ASSERT_TRUE(c().workbook());
    EXPECT_EQ(c().currentPath(), std::nullopt);
    EXPECT_TRUE(host.recent.isEmpty());
    host.saveAnswer.reset();
    c().handleMenu(QStringLiteral("file-save"));
    ASSERT_EQ(host.saveDialogCalls.size(), 1);
    EXPECT_EQ(host.saveDialogCalls[0].first, "Book.xlsm");
    EXPECT_TRUE(host.saveDialogCalls[0].second);
}

TEST_F(ToolsWindowTest, OpenRecentLoadsTheChosenEntryAndCloses) {
    const QString source = copyOfCorpus("xlsxwriter/format01.xlsx", "recent.xlsx");
    // The recent list is set directly, and clicking the dialog's only entry opens it.
    host.recent = {{source, QStringLiteral("recent.xlsx")}};
    c().handleMenu(QStringLiteral("file-open-recent"));
    auto* dialog = window->findChild<OpenRecentDialog*>();
    ASSERT_TRUE(dialog);
    ASSERT_EQ(dialog->entries().size(), 1);
    // The guard allows for the dialog being deleted once it closes, as well as merely hidden.
    QPointer<OpenRecentDialog> guard(dialog);
    dialog->entries()[0]->click();
    waitLoaded();
    QCoreApplication::processEvents();
    EXPECT_TRUE(!guard || !guard->isVisible());
    EXPECT_EQ(c().currentPath(), source);
    EXPECT_EQ(host.recent.size(), 1);  // choosing from the list does not add to it
}

TEST_F(ToolsWindowTest, EmptyRecentListSaysSo) {
    c().handleMenu(QStringLiteral("file-open-recent"));
    auto* dialog = window->findChild<OpenRecentDialog*>();
    ASSERT_TRUE(dialog);
    bool found = false;
    for (QLabel* l : dialog->findChildren<QLabel*>()) found = found || l->text() == "No recent files yet.";
    EXPECT_TRUE(found);
}

TEST_F(ToolsWindowTest, TemplateReplacesTheDocumentAfterTheGuard) {
    c().handleMenu(QStringLiteral("file-new-template"));
    auto* chooser = window->findChild<TemplateDialog*>();
    ASSERT_TRUE(chooser);
    // The chooser offers three cards, and the second is the commission template.
    ASSERT_EQ(chooser->cards().size(), 3);
    chooser->cards()[1]->click();
    EXPECT_EQ(c().status(), "Commission template. Example names are invented.");
    EXPECT_TRUE(c().isDirty());
    EXPECT_EQ(c().currentPath(), std::nullopt);
    // A template starts dirty, with no path and no undo history.
    EXPECT_FALSE(c().canUndo());

    // With unsaved changes the guard asks; Cancel keeps the commission sheet.
    const std::string name = c().workbook()->name;
    // A direct newFromTemplate goes through the same unsaved-changes guard as the menu does.
    files().newFromTemplate("goals");
    answerUnsaved(QStringLiteral("Cancel"));
    EXPECT_EQ(c().workbook()->name, name);
}

TEST_F(ToolsWindowTest, ReloadKeepsTheActiveSheet) {
    const QString source = copyOfCorpus("xlsxwriter/format01.xlsx", "reload.xlsx");
    openThroughMenu(source);
    c().selectSheet(2);
    bool reloaded = false;
    // The reload keeps the active sheet, index 2, instead of going back to the first.
    files().reload([&](bool ok) { reloaded = ok; });
    waitLoaded();
    EXPECT_TRUE(reloaded);
    EXPECT_EQ(c().activeSheetIndex(), 2);

    QFile::remove(source);
    // failed starts true and turns false only if the callback reports success, so a reload of the
    // removed file must not succeed.
    bool failed = true;
    files().reload([&](bool ok) { failed = !ok; });
    EXPECT_TRUE(failed);
}

TEST_F(ToolsWindowTest, DesktopOpenTakesTheFirstPathAndLeavesRecentAlone) {
    const QString first = copyOfCorpus("xlsxwriter/format01.xlsx", "first.xlsx");
    const QString second = copyOfCorpus("calamine/formula.issue.xlsx", "second.xlsx");
    // Only the first path is opened, and a desktop open does not add to the recent list.
    c().openPaths({first, second});
    waitLoaded();
    EXPECT_EQ(c().currentPath(), first);
    EXPECT_TRUE(host.recent.isEmpty());
}

}  // namespace
}  // namespace qz
