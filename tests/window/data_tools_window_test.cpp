// The data commands of a window: each opens its dialog over a sheet that
// takes cell input, and Import CSV runs from the file chooser to the sheet.
#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include "tests/window/window_tools_fixture.h"
#include "window/dialogs/csv_import_dialog.h"

namespace qz::test {
namespace {

// Adds nothing to ToolsWindowTest; the tests use its window, controller and tools.
class DataToolsWindowTest : public ToolsWindowTest {};

TEST_F(DataToolsWindowTest, CommandsOpenTheirDialogsOnlyOverCells) {
    const struct {
        const char* id;
        const char* dialog;
    } commands[] = {{"data-import-csv", "csvImportDialog"},
                    {"data-pivot", "pivotDialog"},
                    {"data-validation", "validationDialog"},
                    {"file-page-setup", "pageSetupDialog"}};
    for (const auto& k : commands) {
        c().handleMenu(k.id);  // the start screen: no sheet
        // On the start screen, only Page Setup may open. The other three need a sheet, so the bool
        // comparison fails if any of them opens, or if Page Setup does not.
        EXPECT_EQ(tools()->openDialog(k.dialog) != nullptr, QString(k.id) == "file-page-setup") << k.id;
        // Closes whichever dialog did open, so the next command starts clear.
        if (auto* d = tools()->openDialog(k.dialog)) d->reject();
    }
    c().replaceDocument(newWorkbook(), std::nullopt);
    for (const auto& k : commands) {
        c().handleMenu(k.id);
        DialogFrame* d = tools()->openDialog(k.dialog);
        ASSERT_TRUE(d) << k.id;
        // Asking again while the dialog is open must not stack a second instance under the same
        // object name.
        c().handleMenu(k.id);  // at most one of each
        EXPECT_EQ(window->findChildren<DialogFrame*>(k.dialog).size(), 1) << k.id;
        d->reject();
        // The dialog closes asynchronously, so the event loop runs until tools() no longer finds
        // it.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !tools()->openDialog(k.dialog); })) << k.id;
    }
    Workbook charts = newWorkbook();
    // A sheet whose holdsCells is false refuses the pivot dialog.
    charts.mutSheet(0).holdsCells = false;  // a chart sheet read from a package
    c().replaceDocument(std::move(charts), std::nullopt);
    c().handleMenu("data-pivot");
    EXPECT_FALSE(tools()->openDialog("pivotDialog"));
}

TEST_F(DataToolsWindowTest, ImportFromTheChosenFileIsOneUndoableEdit) {
    c().replaceDocument(newWorkbook(), std::nullopt);
    c().setSelection(singleCellSelection(2, 2));
    QFile csv(dir.filePath("fees.csv"));
    ASSERT_TRUE(csv.open(QIODevice::WriteOnly));
    // Pipe-separated with CRLF line ends, so detection has to pick Pipe despite the \r.
    csv.write("Name|Fee\r\nAnn|=1+1\r\n");
    csv.close();
    int asked = 0;
    // Replaces the file chooser with a function that counts calls and returns the written file, so
    // no real chooser opens.
    tools()->setCsvFileChooser([&](QWidget*) -> std::optional<QString> {
        ++asked;
        return csv.fileName();
    });
    c().handleMenu("data-import-csv");
    auto* d = qobject_cast<CsvImportDialog*>(tools()->openDialog("csvImportDialog"));
    ASSERT_TRUE(d);
    d->chooseButton()->click();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(d->fileLabel()->text(), "fees.csv");
    EXPECT_EQ(d->delimiterList()->currentText(), "Pipe");
    QCoreApplication::processEvents();
    window->grab().save(renderDir() + "/import-csv-dialog.png");  // for review, outside the repository
    const std::size_t depth = c().undoDepth();
    d->importButton()->click();
    EXPECT_EQ(c().undoDepth(), depth + 1);
    // The selection is (2,2), so the header occupies row 2. Ann's "=1+1" lands one row down and
    // one column right, at (3,3), and evaluates to 2.
    const Cell* two = c().activeSheet()->cells.find(3, 3);
    ASSERT_TRUE(two);
    EXPECT_EQ(two->value.asNumber(), 2);
    EXPECT_EQ(c().status(), "Imported CSV.");
    c().undo();
    // Undoing the single import edit leaves the new sheet empty again.
    EXPECT_TRUE(c().activeSheet()->cells.empty());
}

}  // namespace
}  // namespace qz::test
