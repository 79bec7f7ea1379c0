// Page setup and Print from a window: the stored setup is one edit, and the
// printer receives the active sheet with its charts, their labels as text.
#include <QComboBox>
#include <QPrinter>
#include <QRegularExpression>
#include <QPushButton>

#include "engine/model/address.h"
#include "files/xlsx/reader.h"
#include "files/xlsx/writer.h"
#include "tests/window/poppler.h"
#include "tests/window/window_tools_fixture.h"
#include "window/dialogs/page_setup_dialog.h"

namespace qz::test {
namespace {

SheetChart chart(const char* id, ChartType type, int col) {
    SheetChart c;
    c.id = id;
    c.type = type;
    ChartSeries fee;
    fee.idx = 0;
    fee.titleRef = "'Data'!B1";
    fee.catRef = "'Data'!A2:A4";
    fee.valRef = "'Data'!B2:B4";
    ChartSeries bonus = fee;
    bonus.idx = 1;
    bonus.titleRef = "'Data'!C1";
    bonus.valRef = "'Data'!C2:C4";
    c.series = {fee, bonus};
    c.from = {col, 2, 0, 0};
    c.to = {col + 4, 16, 0, 0};
    return c;
}

class PrintWindowTest : public ToolsWindowTest {};

TEST_F(PrintWindowTest, PrintStoresTheSetupAsOneEditAndPrintsChartsWhereTheyStand) {
    Workbook wb = newWorkbook("Charts.xlsx");
    Sheet data = newSheet("Data");
    const char* rows[][3] = {{"Quarter", "Fee", "Bonus"}, {"Zephyr", "120", "30"}, {"Quokka", "90", "45"}, {"Xylo", "150", "20"}};
    for (int r = 0; r < 4; ++r)
        for (int k = 0; k < 3; ++k) setCellInput(data, r + 1, k + 1, rows[r][k]);
    wb.sheets.emplace_back(std::move(data));
    wb.rebuildSheetIndex();
    Sheet& board = wb.mutSheet(0);
    setCellInput(board, 1, 1, "Board");
    board.charts.mut() = {chart("chart1", ChartType::Column, 0), chart("chart2", ChartType::Bar, 5), chart("chart3", ChartType::Line, 10)};
    c().replaceDocument(std::move(wb), std::nullopt);

    const QString pdf = dir.filePath("charts.pdf");
    int asked = 0;
    tools()->setPrinterDialog([&](QPrinter& printer, QWidget*) {
        ++asked;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        return true;
    });
    const std::size_t depth = c().undoDepth();
    c().handleMenu("file-print");
    auto* dialog = qobject_cast<PageSetupDialog*>(tools()->openDialog("pageSetupDialog"));
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->paperList()->currentText(), "Letter");
    dialog->orientationList()->setCurrentIndex(1);
    dialog->printButton()->click();
    EXPECT_EQ(c().undoDepth(), depth + 1);
    ASSERT_TRUE(c().activeSheet()->pageSetup);
    EXPECT_EQ(c().activeSheet()->pageSetup->orientation, PageOrientation::Landscape);
    {
        // Saved, the setup goes into the package and reads back.
        Workbook saved = cloneWorkbook(*c().workbook());
        const Workbook back = readXlsx(writeXlsx(saved));
        ASSERT_TRUE(back.sheet(0).pageSetup);
        EXPECT_EQ(*back.sheet(0).pageSetup, *c().activeSheet()->pageSetup);
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(pdf); }, 60000));
    EXPECT_EQ(asked, 1);

    const QString info = popplerOutput("pdfinfo", {pdf});
    EXPECT_TRUE(info.contains(QRegularExpression("Page size:\\s+792 x 612"))) << info.toStdString();
    EXPECT_TRUE(info.contains(QRegularExpression("Pages:\\s+1\\b"))) << info.toStdString();
    // The categories live on another sheet: on paper they can only be chart labels.
    const QString text = popplerOutput("pdftotext", {pdf, "-"});
    for (const char* label : {"Board", "Zephyr", "Quokka", "Xylo", "Bonus"})
        EXPECT_TRUE(text.contains(label)) << label << "\n" << text.toStdString();
    // A picture of the page for people to look at, outside the repository.
    popplerOutput("pdftoppm", {"-png", "-r", "70", "-singlefile", pdf, renderDir() + "/printed-charts"});

    c().undo();
    EXPECT_FALSE(c().activeSheet()->pageSetup);
    tools()->print(PageSetup{});  // the defaults are stored too: the sheet had none
    EXPECT_EQ(c().undoDepth(), depth + 1);
    tools()->print(PageSetup{});  // the same setup again stores nothing
    EXPECT_EQ(c().undoDepth(), depth + 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return asked == 3; }, 60000));
}

}  // namespace
}  // namespace qz::test
