// Pictures of the grid for people to look at (./qz pictures): styled cells in both
// themes, the editor open, and workbooks from the corpus. Not run by ctest: they
// assert nothing beyond having written the picture.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "engine/edits/layout.h"
#include "files/xlsx/reader.h"
#include "tests/support/corpus.h"
#include "tests/window/grid_ui.h"
#include "window/appearance/palettes.h"

using namespace qz;
using gridtest::plain;
using gridtest::Ui;

namespace {

// QZ_PICTURES names the folder; by default one in the temporary folder, never the repository.
QString pictureFolder() {
    // An empty or unset QZ_PICTURES falls back to a qz-pictures folder under the system temporary
    // folder.
    const QString dir = qEnvironmentVariableIsEmpty("QZ_PICTURES") ? QDir::temp().filePath(QStringLiteral("qz-pictures"))
                                                                   : qEnvironmentVariable("QZ_PICTURES");
    // mkpath also creates missing parent folders and succeeds when the folder already exists. Its
    // result is not checked, so a failure shows up only when a picture cannot be saved.
    QDir().mkpath(dir);
    return dir;
}

void save(QWidget& w, const QString& name) {
    // QPixmap::save picks the image format from the .png suffix added here.
    const QString path = pictureFolder() + QLatin1Char('/') + name + QStringLiteral(".png");
    // grab renders the widget and its children into a pixmap. This expectation is the only check
    // these tests make.
    EXPECT_TRUE(w.grab().save(path)) << path.toStdString();
}

}  // namespace

TEST(GridPictures, StylesThemesAndEditing) {
    Workbook wb = plain(30, 10);
    Sheet& s = wb.mutSheet(0);
    // Each styled cell starts from the default style, so it differs only in what its lambda sets.
    // The interned style is passed with the input.
    auto styled = [&](int r, int c, const std::string& input, auto change) {
        CellStyle st = defaultCellStyle();
        change(st);
        setCellInput(wb.mutSheet(0), r, c, input, internStyle(wb, st));
    };
    styled(1, 1, "Quarterly report for the northern region", [](CellStyle& st) { st.bold = true; st.fontSize = 14; });
    styled(2, 1, "Yellow", [](CellStyle& st) { st.fill = "#FFFF00"; });
    styled(2, 2, "Red text", [](CellStyle& st) { st.fontColor = "#FF0000"; });
    styled(2, 3, "White", [](CellStyle& st) { st.fill = "#FFFFFF"; });
    styled(3, 6, "Right aligned spills left", [](CellStyle& st) { st.hAlign = HorizontalAlign::Right; });
    styled(4, 2, "Wrapped text that breaks over lines", [](CellStyle& st) { st.wrap = true; });
    styled(4, 4, "Up", [](CellStyle& st) { st.textRotation = 90; });
    styled(4, 5, "Stack", [](CellStyle& st) { st.textRotation = 255; });
    styled(6, 2, "1234.5", [](CellStyle& st) {
        st.numFmt = "#,##0.00";
        st.border.set(BorderEdge::Bottom, {BorderLine::Thin, "#2B6CB0"});
        st.border.set(BorderEdge::Right, {BorderLine::Thin, "#C53030"});
    });
    // Row 4 holds the wrapped and rotated cells, so it is made taller to show them.
    setRowHeight(s, 4, 60);
    setCellInput(wb.mutSheet(0), 8, 2, "Merged");
    mergeCells(wb.mutSheet(0), CellRange{8, 2, 9, 4});
    setCellInput(wb.mutSheet(0), 10, 1, "=SUM(B6:B7)+A2");
    wb.mutSheet(0).freezeRow = 1;
    // The workbook is moved into the Ui, so wb and the Sheet reference s are not used after this
    // line.
    Ui ui(std::move(wb));
    ui.controller->setSelection(singleCellSelection(10, 1));
    ui.grid->setTheme(themeVars(kDefaultPalette, Theme::Light), false);
    save(ui.frame, QStringLiteral("grid-light"));
    // The dark picture themes both the grid and the bar, while the light one changes only the
    // grid.
    ui.grid->setTheme(themeVars(kDefaultPalette, Theme::Dark), true);
    ui.bar->setTheme(themeVars(kDefaultPalette, Theme::Dark), true);
    save(ui.frame, QStringLiteral("grid-dark"));
    // Clicking and typing leaves the editor open, holding a formula that mixes local and external
    // references, when the last picture is taken.
    ui.click(12, 1);
    ui.type(QStringLiteral("=B6+C2+'[Other.xlsx]Data'!C4"));
    save(ui.frame, QStringLiteral("grid-editing-dark"));
}

TEST(GridPictures, CorpusWorkbooks) {
    const QString corpus = QString::fromStdString(test::corpusDir()) + QLatin1Char('/');
    for (const char* file : {"xlsxwriter/format12.xlsx", "xlsxwriter/merge_range02.xlsx", "xlsxwriter/cond_format01.xlsx",
                             "xlsxwriter/panes01.xlsx", "calamine/merge_cells.xlsx"}) {
        QFile f(corpus + QString::fromLatin1(file));
        // FAIL returns from the test, so one missing file stops the pictures of the remaining
        // files.
        if (!f.open(QIODevice::ReadOnly)) FAIL() << test::corpusMissing();
        const QByteArray bytes = f.readAll();
        Ui ui(readXlsx(bytes.toStdString(), file));
        // The picture is named from the file name without its folder and extension, so
        // <folder>/format12.xlsx becomes corpus-format12.png.
        save(ui.frame, QStringLiteral("corpus-") + QString::fromLatin1(file).section('/', 1).section('.', 0, 0));
    }
}
