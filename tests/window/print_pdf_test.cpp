// Printing sheets to PDF files and reading them back with poppler's tools:
// page count, paper size, and a known cell's text on the page it belongs to.
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "bench/ledger.h"
#include "engine/recalc/recalc.h"
#include "files/templates/templates.h"
#include "files/xlsx/writer.h"
#include "tests/window/poppler.h"
#include "tests/window/qt_app.h"
#include "window/print/pdf_export.h"
#include "window/print/print_layout.h"

namespace qz {
namespace {

using test::popplerOutput;

// Reads the count from the "Pages:" line of pdfinfo's report. When that line is missing, because
// the tool failed or the file is not a PDF, the result is -1, so it can never match a real page
// count.
int pageCount(const QString& pdf) {
    const auto m = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(popplerOutput("pdfinfo", {pdf}));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// Captures only the two numbers and the " x " between them, in points, for example "612 x 792".
// Any text after the second number is left out. The result is empty when the line is missing.
QString pageSize(const QString& pdf) {
    const auto m = QRegularExpression(QStringLiteral("Page size:\\s+([0-9.]+ x [0-9.]+)")).match(popplerOutput("pdfinfo", {pdf}));
    return m.hasMatch() ? m.captured(1) : QString();
}

// Setting both -f and -l to the same number extracts that one page only. -layout keeps words in
// their printed columns, and "-" sends the text to standard output, which popplerOutput returns.
QString pageText(const QString& pdf, int page) {
    return popplerOutput("pdftotext", {"-layout", "-f", QString::number(page), "-l", QString::number(page), pdf, "-"});
}

// The page (from 1) of a plan that holds a cell.
int pageOf(const PrintPlan& plan, int row, int col) {
    // Walks the pages in plan order and returns the first whose row span and column span both
    // contain the cell. Both ends of each span count as inside.
    for (std::size_t i = 0; i < plan.pages.size(); ++i) {
        const PrintPage& p = plan.pages[i];
        if (row >= p.rows.first && row <= p.rows.last && col >= p.cols.first && col <= p.cols.last)
            return static_cast<int>(i) + 1;
    }
    // Returns 0 when no page holds the cell. No page number from 1 upwards can equal 0, so a
    // comparison with a real page fails.
    return 0;
}

// Each test gets its own temporary directory for its workbooks and PDFs. QTemporaryDir removes the
// directory when the fixture is destroyed.
class PrintPdfTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Creates the shared QApplication before anything prints. It runs offscreen unless
        // QT_QPA_PLATFORM is already set.
        test::app();
        ASSERT_TRUE(dir.isValid());
    }
    QString save(Workbook wb, const char* name) {
        // Recalculates before writing, so the saved package carries formula results. The ledger
        // test looks for those results on the page, not for the formulas.
        recalculate(wb);
        const std::string bytes = writeXlsx(wb);
        const QString path = dir.filePath(name);
        QFile f(path);
        // A failed open is recorded as a test failure, but the test keeps going and the path is
        // still returned.
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes.data(), static_cast<qint64>(bytes.size()));
        // The QFile closes when this function returns, so the bytes are on disk before exportPdf
        // reads the path.
        return path;
    }
    QTemporaryDir dir;
};

TEST_F(PrintPdfTest, LedgerContinuesOnFurtherPagesWithEachCellOnItsPage) {
    Workbook ledger = bench::makeLedger(300);
    const QString in = save(ledger, "ledger.xlsx");
    const QString out = dir.filePath("ledger.pdf");
    // A request without a sheet name. The plan below is computed for sheet 0 with the default
    // setup, and the page checks rely on this export producing those same pages.
    ASSERT_EQ(exportPdf({in, out, std::nullopt}), std::nullopt);

    // Letter, portrait, fit to width: six narrow columns print at full size,
    // 46 rows of 20 pixels under the headers on each page.
    const PrintPlan plan = planSheetPages(ledger.sheet(0), PageSetup{});
    EXPECT_EQ(plan.scale, 1);
    // Pages hold 46 rows each, so six pages hold only 276 rows and the 300 ledger rows spill onto
    // a seventh page.
    EXPECT_EQ(pageCount(out), 7);
    EXPECT_EQ(static_cast<int>(plan.pages.size()), 7);
    // Letter paper is 8.5 by 11 inches, which at 72 points per inch gives 612 by 792.
    EXPECT_EQ(pageSize(out), "612 x 792");
    const int page = pageOf(plan, 100, 3);
    // With pages of rows 1–46, 47–92 and 93–138, row 100 falls on page 3.
    EXPECT_EQ(page, 3);
    const QString text = pageText(out, page);
    EXPECT_TRUE(text.contains("Name 100")) << text.toStdString();
    EXPECT_TRUE(text.contains("small") || text.contains("big"));  // formula results, not formulas
    // The cell must not also show up on page 2, the page before its own.
    EXPECT_FALSE(pageText(out, page - 1).contains("Name 100"));
    // Every page repeats the column headers, and holds its own rows only.
    for (int p = 1; p <= 7; ++p) {
        // Splitting on whitespace yields whole words. A header letter such as "A" then counts only
        // where it stands alone, not inside another word.
        const QStringList words = pageText(out, p).split(QRegularExpression(QStringLiteral("\\s+")));
        for (const char* letter : {"A", "B", "C", "D", "E", "F"})
            EXPECT_TRUE(words.contains(letter)) << "page " << p << " " << letter;
        const PrintSpan rows = plan.pages[static_cast<std::size_t>(p - 1)].rows;
        // The page's first row number appears as a word of its own, which shows the row headers
        // are printed.
        EXPECT_TRUE(words.contains(QStringLiteral("%1").arg(rows.first))) << "page " << p;
        // The word boundaries stop "Name 47" from matching inside "Name 470". On the last page the
        // number is past the data, so the check passes trivially there.
        const QRegularExpression next(QStringLiteral("\\bName %1\\b").arg(rows.last + 1));
        EXPECT_FALSE(next.match(pageText(out, p)).hasMatch()) << "page " << p;
    }
}

TEST_F(PrintPdfTest, TemplateOnA4LandscapeAtActualSizeSplitsItsColumns) {
    Workbook wb = findTemplate("placement")->build();
    PageSetup setup;
    setup.size = PaperSize::A4;
    setup.orientation = PageOrientation::Landscape;
    setup.fit = PrintFit::Actual;
    wb.mutSheet(0).pageSetup = setup;
    wb.mutSheet(0).showGridLines = true;
    const QString in = save(wb, "placement.xlsx");
    const QString out = dir.filePath("placement.pdf");
    // This time the sheet is named in the request, which exercises the sheet selection.
    ASSERT_EQ(exportPdf({in, out, QString::fromStdString(wb.sheet(0).name)}), std::nullopt);

    // The plan uses the same setup stored on the sheet, so its page count can be compared with the
    // PDF's.
    const PrintPlan plan = planSheetPages(wb.sheet(0), setup);
    ASSERT_GE(plan.pages.size(), 2u);  // eight wide columns do not fit 10.69 inches
    EXPECT_EQ(pageCount(out), static_cast<int>(plan.pages.size()));
    // 11.69 × 72 is about 841.7 and 8.27 × 72 is about 595.4, which round to 842 and 595.
    EXPECT_EQ(pageSize(out), "842 x 595");  // A4 in whole points
    EXPECT_TRUE(pageText(out, 1).contains("Candidate"));
    // Pages go down before across, so column 8 of row 1 lands on a later band of columns. That
    // page must not show "Candidate", which page 1 shows.
    const int notes = pageOf(plan, 1, 8);
    ASSERT_GT(notes, 1);
    EXPECT_TRUE(pageText(out, notes).contains("Notes"));
    EXPECT_FALSE(pageText(out, notes).contains("Candidate"));
}

TEST_F(PrintPdfTest, ExportFailuresSayWhatWentWrong) {
    const QString good = save(newWorkbook(), "one.xlsx");
    // This file exists but is not a zip archive, so reading fails even though the path is found.
    QFile junk(dir.filePath("junk.xlsx"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not a zip");
    junk.close();
    const struct {
        PdfExportRequest request;
        const char* says;
    } cases[] = {
        {{dir.filePath("missing.xlsx"), dir.filePath("a.pdf"), std::nullopt}, "Could not read"},
        {{junk.fileName(), dir.filePath("b.pdf"), std::nullopt}, "Could not read"},
        {{good, dir.filePath("no/such/folder/c.pdf"), std::nullopt}, "Could not write"},
        {{good, dir.filePath("d.pdf"), QStringLiteral("Nope")}, "no sheet named \"Nope\""},
    };
    for (const auto& k : cases) {
        const auto error = exportPdf(k.request);
        // Asserting here stops the case before the missing error would be dereferenced.
        ASSERT_TRUE(error) << k.says;
        EXPECT_TRUE(error->contains(k.says)) << error->toStdString();
        EXPECT_FALSE(QFile::exists(k.request.output)) << k.says;
    }
    // No output file may remain after any failure. The patterns also catch hidden names starting
    // with a dot and names carrying a suffix after ".pdf".
    EXPECT_EQ(QDir(dir.path()).entryList({"*.pdf*", ".*.pdf*"}, QDir::Files | QDir::Hidden), QStringList{});
}

// A result is absent when --export-pdf is missing, meaning no export was asked for. It is present
// with an empty request and a usage error when the arguments are incomplete. --sheet may come
// before or after the two paths.
TEST(PdfExportArguments, ReadFromTheCommandLine) {
    const struct {
        QStringList args;
        bool asked, complete;
        QString in, out, sheet;
    } cases[] = {
        {{"book.xlsx"}, false, false, {}, {}, {}},
        {{"--export-pdf", "a.xlsx", "a.pdf"}, true, true, "a.xlsx", "a.pdf", {}},
        {{"--export-pdf", "a.xlsx", "a.pdf", "--sheet", "Fees"}, true, true, "a.xlsx", "a.pdf", "Fees"},
        {{"--export-pdf", "--sheet", "Fees", "a.xlsx", "a.pdf"}, true, true, "a.xlsx", "a.pdf", "Fees"},
        {{"--export-pdf", "a.xlsx"}, true, false, {}, {}, {}},
        {{"--export-pdf", "a.xlsx", "a.pdf", "--sheet"}, true, false, {}, {}, {}},
    };
    for (const auto& k : cases) {
        const auto got = pdfExportArguments(k.args);
        ASSERT_EQ(got.has_value(), k.asked) << k.args.join(' ').toStdString();
        if (!got) continue;
        ASSERT_EQ(got->request.has_value(), k.complete) << k.args.join(' ').toStdString();
        if (!got->request) {
            EXPECT_TRUE(got->error.startsWith("Usage: qzrare --export-pdf"));
            continue;
        }
        EXPECT_EQ(got->request->input, k.in);
        EXPECT_EQ(got->request->output, k.out);
        // An absent sheet compares as an empty QString, which matches the cases that give no
        // sheet.
        EXPECT_EQ(got->request->sheet.value_or(QString()), k.sheet);
    }
}

}  // namespace
}  // namespace qz
