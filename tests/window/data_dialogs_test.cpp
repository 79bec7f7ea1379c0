// Import CSV, Pivot summary, Data validation and Page setup panels over a
// controller: their lists, defaults, previews, button states and failure
// lines, the one edit each makes, and undo right after it.
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include "engine/edits/validation.h"
#include "tests/window/commands_fixture.h"
#include "window/dialogs/csv_import_dialog.h"
#include "window/dialogs/data_commands.h"
#include "window/dialogs/data_dialogs.h"
#include "window/dialogs/page_setup_dialog.h"

namespace qz {
namespace {

// Fixture for the data dialog tests: a temporary directory that holds the CSV files written by
// file(), and a shown host widget that every dialog here is parented to.
class DataDialogsTest : public test::CommandsTest {
protected:
    // The base fixture's setup runs first. The ASSERT stops the test if the temporary directory
    // could not be made, because file() writes into it.
    void SetUp() override {
        test::CommandsTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        // The host is shown because QWidget::isVisible() is true only when every ancestor is
        // visible. Without this, every check that an error line or list is visible would fail.
        host = std::make_unique<QWidget>();
        host->resize(900, 700);
        host->show();
    }

    // Writes the bytes to a file of that name in the temporary directory and returns its path. A
    // failed open is recorded as a non-fatal failure, and the path is still returned. The QFile
    // closes when it goes out of scope, so the bytes are on disk before a dialog reads them.
    QString file(const char* name, const QByteArray& bytes) {
        const QString path = dir.filePath(name);
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        return path;
    }

    // Collects one string per preview column. A column with no item gives an empty string, so the
    // list length always equals columnCount().
    static QStringList rowTexts(QTableWidget* t, int row) {
        QStringList out;
        for (int c = 0; c < t->columnCount(); ++c) out << (t->item(row, c) ? t->item(row, c)->text() : QString());
        return out;
    }
    // Lists a combo box's entries in their display order, so tests can compare whole lists.
    static QStringList listItems(QComboBox* list) {
        QStringList out;
        for (int i = 0; i < list->count(); ++i) out << list->itemText(i);
        return out;
    }
    // The sheet's cells as "A1=text" entries, to compare whole states.
    QStringList cells() {
        QStringList out;
        // Each stored cell becomes "A1=text": cellKey gives its name and text() gives its content.
        // Sorting afterwards makes the comparison independent of storage order.
        for (const Cell& x : sheet().cells) {
            const std::string a1 = cellKey(x.row, x.col);
            out << QString::fromStdString(a1 + "=" + text(a1.c_str()));
        }
        // Sorting is lexical ("A10" before "A2"). That is harmless, because before and after lists
        // are sorted the same way.
        out.sort();
        return out;
    }

    // Destroying the host also deletes, through Qt's parent ownership, any dialog still parented
    // to it. This is why the tests create dialogs with new and never delete them.
    void TearDown() override { host.reset(); }

    // Removed together with its files when the fixture is destroyed, since QTemporaryDir removes
    // its directory by default.
    QTemporaryDir dir;
    std::unique_ptr<QWidget> host;
};

TEST_F(DataDialogsTest, ImportCsvPreviewsDelimiterAndEncodingAndImportsAsOneEdit) {
    put("B3", "kept?");
    put("D9", "outside");
    select("B3");
    const QStringList before = cells();
    // The view extent and undo depth are captured so the test can show that the import moves each
    // forward by exactly one edit and that undo restores both.
    const int extentBefore = sheet().viewMaxRow;
    const std::size_t depth = c.undoDepth();
    // A QPointer becomes null when the dialog deletes itself, which the check after Import waits
    // for.
    QPointer<CsvImportDialog> d = new CsvImportDialog(host.get(), c);
    d->show();
    EXPECT_EQ(d->heading()->text(), "Import CSV");
    // With no file loaded, Import is disabled and the delimiter list stays hidden.
    EXPECT_FALSE(d->importButton()->isEnabled());
    EXPECT_FALSE(d->delimiterList()->isVisible());
    EXPECT_FALSE(d->errorLine()->isVisible());

    d->loadFile(dir.filePath("missing.csv"));
    EXPECT_TRUE(d->errorLine()->isVisible());
    EXPECT_EQ(d->errorLine()->text(), "Could not read that CSV.");
    EXPECT_FALSE(d->importButton()->isEnabled());

    QByteArray csv = "Name;Stage;Fee\n";
    // 40 data lines of the form "P<i>;Offer;=<i>*2" follow the header, so the file has 41 lines
    // separated by semicolons.
    for (int i = 1; i <= 40; ++i) csv += "P" + QByteArray::number(i) + ";Offer;=" + QByteArray::number(i) + "*2\n";
    d->loadFile(file("people.csv", csv));
    EXPECT_FALSE(d->errorLine()->isVisible());
    EXPECT_EQ(listItems(d->delimiterList()), (QStringList{"Comma", "Tab", "Semicolon", "Pipe"}));
    EXPECT_EQ(d->delimiterList()->currentText(), "Semicolon");
    EXPECT_EQ(d->encodingList()->currentText(), "UTF-8");
    EXPECT_TRUE(d->headerBox()->isChecked());
    // The start comes from the selection: B3 is row 3, column 2.
    EXPECT_EQ(d->startLine()->text(), "Starting at row 3, column 2. First rows:");
    EXPECT_EQ(d->preview()->rowCount(), 6);  // the header row counted
    EXPECT_EQ(rowTexts(d->preview(), 0), (QStringList{"Name", "Stage", "Fee"}));
    EXPECT_EQ(rowTexts(d->preview(), 1), (QStringList{"P1", "Offer", "=1*2"}));  // texts as they are
    EXPECT_TRUE(d->importButton()->isEnabled());

    // setCurrentIndex alone does not emit QComboBox::activated, which fires only on user
    // interaction, so the signal is emitted by hand. With Comma, no line splits and each whole
    // line fills a single column.
    d->delimiterList()->setCurrentIndex(0);
    emit d->delimiterList()->activated(0);  // as a user's choice
    EXPECT_EQ(d->preview()->columnCount(), 1);
    EXPECT_EQ(rowTexts(d->preview(), 0), (QStringList{"Name;Stage;Fee"}));
    // Switching back to Semicolon (index 2) restores the three-column table for the failing load
    // and the import below.
    d->delimiterList()->setCurrentIndex(2);
    emit d->delimiterList()->activated(2);

    // A file that cannot be read keeps the table parsed before.
    d->loadFile(dir.filePath("gone.csv"));
    EXPECT_TRUE(d->errorLine()->isVisible());
    EXPECT_TRUE(d->importButton()->isEnabled());
    // The table parsed earlier survives the failed load: 40 rows, one per data line.
    EXPECT_EQ(d->table()->rows.size(), 40u);
    EXPECT_EQ(c.undoDepth(), depth);  // nothing changes before Import
    EXPECT_EQ(cells(), before);

    d->importButton()->click();
    EXPECT_EQ(c.undoDepth(), depth + 1);
    EXPECT_EQ(c.status(), "Imported CSV.");
    EXPECT_EQ(text("B3"), "Name");
    EXPECT_EQ(text("C4"), "Offer");
    EXPECT_EQ(text("D4"), "=1*2");
    EXPECT_EQ(cell("D4")->value.asNumber(), 2);  // a formula, evaluated
    EXPECT_EQ(text("D9"), "=6*2");               // overwritten
    // 52 = start row 3 + 41 imported lines + 8. The last imported line is row 43.
    EXPECT_EQ(sheet().viewMaxRow, 3 + 41 + 8);
    EXPECT_TRUE(c.isDirty());
    // The dialog's deletion may be deferred, so the event loop runs until the QPointer reports it
    // gone.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !d; }));  // closed and gone

    // A single undo reverts both the cells and the view extent, which shows the import was one
    // edit.
    c.undo();
    EXPECT_EQ(cells(), before);
    EXPECT_EQ(sheet().viewMaxRow, extentBefore);
}

TEST_F(DataDialogsTest, ImportCsvRedecodesWhenTheEncodingChanges) {
    // "Café;Fee" in UTF-16LE with its mark.
    QByteArray utf16("\xFF\xFE", 2);
    // Builds UTF-16LE by hand. After the FF FE byte-order mark, each UTF-16 code unit is appended
    // low byte first.
    for (QChar ch : QStringLiteral("Caf\u00e9;Fee\nA;1\n")) {
        const char16_t u = ch.unicode();
        utf16.append(char(u & 0xFF)).append(char(u >> 8));
    }
    auto* d = new CsvImportDialog(host.get(), c);
    d->show();
    d->loadFile(file("utf16.csv", utf16));
    // The byte-order mark picks UTF-16LE, and the preview shows the decoded text.
    EXPECT_EQ(d->encodingList()->currentText(), "UTF-16LE");
    EXPECT_EQ(rowTexts(d->preview(), 0), (QStringList{"Caf\u00e9", "Fee"}));

    // Forcing Windows-1252 onto UTF-16 bytes fails. The error line names the chosen encoding, and
    // the previous table stays in the preview.
    d->encodingList()->setCurrentIndex(d->encodingList()->findText("Windows-1252"));
    emit d->encodingList()->activated(d->encodingList()->currentIndex());
    EXPECT_TRUE(d->errorLine()->isVisible());
    EXPECT_TRUE(d->errorLine()->text().contains("Windows-1252"));
    EXPECT_EQ(rowTexts(d->preview(), 0), (QStringList{"Caf\u00e9", "Fee"}));  // the earlier table stays

    // Legacy bytes: é as 0xE9 reads as Windows-1252 when it is not UTF-8.
    d->loadFile(file("legacy.csv", "Caf\xe9,Fee\n"));
    // Loading a new file runs detection again: both the encoding and the delimiter change, here to
    // Windows-1252 and Comma.
    EXPECT_EQ(d->encodingList()->currentText(), "Windows-1252");
    EXPECT_FALSE(d->errorLine()->isVisible());
    EXPECT_EQ(rowTexts(d->preview(), 0), (QStringList{"Caf\u00e9", "Fee"}));
    EXPECT_EQ(d->delimiterList()->currentText(), "Comma");
}

// Data: A1:B22 with 20 distinct recruiters R100 to R119, each with fee 10, plus a second R100 row
// whose fee is the text "$1,000". C1 is an empty header inside the selected range A1:C22.
TEST_F(DataDialogsTest, PivotListsDefaultsPreviewAndInsertBelowTheData) {
    put("A1", "Recruiter");
    put("B1", "Fee");
    put("C1", "");
    for (int i = 0; i < 20; ++i) {
        put(("A" + std::to_string(i + 2)).c_str(), ("R" + std::to_string(100 + i)).c_str());
        put(("B" + std::to_string(i + 2)).c_str(), "10");
    }
    put("A22", "R100");
    put("B22", "$1,000");
    select("A1", "C22");
    const QStringList before = cells();
    auto* d = new PivotDialog(host.get(), c, c.selection().ranges.back());
    d->show();
    EXPECT_EQ(d->heading()->text(), "Pivot summary");
    // The empty header C1 is listed under its cell name.
    EXPECT_EQ(listItems(d->groupList()), (QStringList{"Recruiter", "Fee", "C1"}));
    EXPECT_EQ(listItems(d->summaryList()), (QStringList{"Sum", "Count", "Average", "Min", "Max"}));
    EXPECT_EQ(d->groupList()->currentText(), "Recruiter");
    EXPECT_EQ(d->valueList()->currentText(), "Fee");
    EXPECT_EQ(d->summaryList()->currentText(), "Sum");
    EXPECT_EQ(d->insertButton()->text(), "Insert below the data");
    // 13 rows = one header row + the first 12 of the 20 groups.
    EXPECT_EQ(d->preview()->rowCount(), 13);  // the header and the first 12 of 20 groups
    EXPECT_EQ(rowTexts(d->preview(), 0), (QStringList{"Recruiter", "Sum of Fee"}));
    // R100 sums 10 + 1000 = 1010, so "$1,000" counts as the number 1000.
    EXPECT_EQ(rowTexts(d->preview(), 1), (QStringList{"R100", "1010"}));

    // No activated signal is emitted here. The preview follows the current index change alone.
    d->summaryList()->setCurrentIndex(1);
    EXPECT_EQ(rowTexts(d->preview(), 0), (QStringList{"Recruiter", "Count of Fee"}));
    // Count of Fee for R100 is 2, because two data rows carry R100.
    EXPECT_EQ(rowTexts(d->preview(), 1), (QStringList{"R100", "2"}));
    // Changing the preview leaves the sheet untouched.
    EXPECT_EQ(cells(), before);

    const std::size_t depth = c.undoDepth();
    d->insertButton()->click();
    EXPECT_EQ(c.undoDepth(), depth + 1);
    EXPECT_EQ(c.status(), "Inserted a pivot summary.");
    // The data ends at row 22. Row 23 is left blank, the header goes to row 24, and the 20 groups
    // fill rows 25 to 44, so the 20th group, R119, is at A44.
    EXPECT_EQ(text("A23"), "");
    EXPECT_EQ(text("A24"), "Recruiter");
    EXPECT_EQ(text("B24"), "Count of Fee");
    EXPECT_EQ(text("A25"), "R100");
    EXPECT_EQ(text("B25"), "2");
    // The count is stored as a number, not as text.
    EXPECT_TRUE(cell("B25")->value.isNumber());
    EXPECT_EQ(text("A44"), "R119");
    c.undo();
    EXPECT_EQ(cells(), before);
}

// With only a header cell B2, the one column is both group and value. The summary goes two rows
// down at B4, and no group rows follow it.
TEST_F(DataDialogsTest, PivotOverAHeaderAloneInsertsJustTheHeader) {
    put("B2", "Stage");
    select("B2");
    auto* d = new PivotDialog(host.get(), c, c.selection().ranges.back());
    d->show();
    EXPECT_EQ(d->valueList()->currentText(), "Stage");  // the only column serves both
    d->insertButton()->click();
    EXPECT_EQ(text("B4"), "Stage");
    EXPECT_EQ(text("C4"), "Sum of Stage");
    EXPECT_EQ(text("B5"), "");
}

TEST_F(DataDialogsTest, SummariesAndImportsAtTheSheetsEdgeSaySoInsteadOfCuttingSilently) {
    put("A1", "Name");
    put("B1", "Fee");
    put("A2", "Ann");
    put("B2", "5");
    const std::size_t depth = c.undoDepth();
    // When the range reaches the last sheet row, nothing is inserted. The status says why, and the
    // undo depth is unchanged.
    insertPivotCommand(c, {1, 1, kMaxSheetRow, 2}, {1, 2, PivotKind::Sum});  // whole columns: no room below
    EXPECT_EQ(c.status(), "There is no room below the data for a pivot summary.");
    EXPECT_EQ(c.undoDepth(), depth);
    // The range ends at row 1048572. Row 1048573 stays blank, the header goes to 1048574, and the
    // single group Ann, with sum 5, goes to 1048575.
    insertPivotCommand(c, {1, 1, kMaxSheetRow - 4, 2}, {1, 2, PivotKind::Sum});  // header and one row just fit
    EXPECT_EQ(c.status(), "Inserted a pivot summary.");
    EXPECT_EQ(text("A1048574"), "Name");
    EXPECT_EQ(text("B1048575"), "5");

    // Importing two lines at the last row keeps the first and drops the second. The status says
    // part of the table was left out.
    importCsvCommand(c, {kMaxSheetRow, 1}, parseCsv("a,b\nc,d\n"));
    EXPECT_EQ(c.status(), "Imported CSV. What lay past the sheet's last row or column was left out.");
    EXPECT_EQ(text("A1048576"), "a");
    // Starting at row 1, column 5, both lines fit, so the plain status is shown.
    importCsvCommand(c, {1, 5}, parseCsv("a,b\nc,d\n"));
    EXPECT_EQ(c.status(), "Imported CSV.");
}

TEST_F(DataDialogsTest, ValidationPrefillsAndReplacesOverlappingListsAsOneEdit) {
    select("A1", "A10");
    auto* first = new ValidationDialog(host.get(), c, c.selection().ranges.back());
    first->show();
    // With no list on the selection, the field is prefilled with a default set of choices.
    EXPECT_EQ(first->listField()->text(), "Sourced,Submitted,Interview,Offer,Placed,Fell through");
    EXPECT_TRUE(test::visibleTexts(first).contains(
        "Add a dropdown list to the selected cells. Type the choices separated by commas, or a cell range such as "
        "$H$2:$H$8."));
    first->reject();

    // A list covering A5:B5 is set directly through an edit, so that A5 overlaps the A1:A10
    // selection used later.
    c.edit([](Workbook& wb) { setValidation(wb.mutSheet(0), ListValidation{5, 1, 5, 2, "list", "Yes,No", true}); });
    select("A5");
    auto* prefilled = new ValidationDialog(host.get(), c, c.selection().ranges.back());
    // A selection inside an existing list prefills that list's choices.
    EXPECT_EQ(prefilled->listField()->text(), "Yes,No");
    prefilled->reject();

    select("A1", "A10");
    const auto before = *sheet().validations;
    auto* d = new ValidationDialog(host.get(), c, c.selection().ranges.back());
    d->show();
    d->listField()->setText("$H$2:$H$8");
    const std::size_t depth = c.undoDepth();
    // Applying to A1:A10 removes every list that overlaps the range, including its cells outside
    // the range, and adds the new list. All of this is one undo step.
    d->applyButton()->click();
    EXPECT_EQ(c.undoDepth(), depth + 1);
    EXPECT_EQ(c.status(), "Added a dropdown list.");
    ASSERT_EQ(sheet().validations->size(), 1u);  // the A5:B5 list is gone, its B5 part too
    EXPECT_EQ(sheet().validations->front(), (ListValidation{1, 1, 10, 1, "list", "$H$2:$H$8", true}));
    EXPECT_FALSE(validationAt(sheet(), 5, 2));
    c.undo();
    EXPECT_EQ(*sheet().validations, before);
}

TEST_F(DataDialogsTest, PageSetupStartsFromTheStoredRecordAndHandsOnTheChoice) {
    auto* fresh = new PageSetupDialog(host.get(), PageSetup{});
    // A default PageSetup gives the three paper sizes, two orientations and three scaling modes,
    // with "Fit to page width" chosen and gridlines off.
    EXPECT_EQ(listItems(fresh->paperList()), (QStringList{"Letter", "Legal", "A4"}));
    EXPECT_EQ(listItems(fresh->orientationList()), (QStringList{"Portrait", "Landscape"}));
    EXPECT_EQ(listItems(fresh->scalingList()), (QStringList{"Fit to page width", "Fit to one page", "Actual size"}));
    EXPECT_EQ(fresh->scalingList()->currentText(), "Fit to page width");
    EXPECT_FALSE(fresh->gridlinesBox()->isChecked());
    EXPECT_EQ(fresh->printButton()->text(), "Print");
    fresh->reject();

    PageSetup stored;
    stored.size = PaperSize::A4;
    stored.orientation = PageOrientation::Landscape;
    stored.fit = PrintFit::Page;
    stored.printGridlines = true;
    stored.margins.top = 1;
    stored.header = "Q3";
    auto* d = new PageSetupDialog(host.get(), stored);
    d->show();
    EXPECT_EQ(d->paperList()->currentText(), "A4");
    EXPECT_EQ(d->orientationList()->currentText(), "Landscape");
    EXPECT_EQ(d->scalingList()->currentText(), "Fit to one page");
    EXPECT_TRUE(d->gridlinesBox()->isChecked());
    std::optional<PageSetup> handed;
    // printRequested carries the whole setup. It is captured so it can be compared field by field
    // with the stored record plus the two changes made in the dialog.
    QObject::connect(d, &PageSetupDialog::printRequested, [&](const PageSetup& s) { handed = s; });
    // Index 1 of the paper list is Legal.
    d->paperList()->setCurrentIndex(1);
    d->gridlinesBox()->setChecked(false);
    d->printButton()->click();
    ASSERT_TRUE(handed);
    PageSetup expected = stored;  // margins, header and footer ride along
    expected.size = PaperSize::Legal;
    expected.printGridlines = false;
    EXPECT_EQ(*handed, expected);
}

}  // namespace
}  // namespace qz
