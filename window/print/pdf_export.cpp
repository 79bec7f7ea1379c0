/*
 * Runs the headless PDF export. pdfExportArguments turns the command line into a request or a
 * usage error. exportPdf reads and recalculates the workbook and picks the sheet. It then prints
 * through the shared page-setup and printer code into a temporary file, which is renamed onto the
 * target. Each failure comes back as a message text.
 */
#include "window/print/pdf_export.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPrinter>
#include <QTemporaryFile>

#include "window/appearance/palettes.h"
#include "window/documents/workbook_loader.h"
#include "window/print/print_layout.h"
#include "window/print/sheet_printer.h"

namespace qz {

std::optional<PdfExportArgs> pdfExportArguments(const QStringList& args) {
    const qsizetype at = args.indexOf(QStringLiteral("--export-pdf"));
    // Without the flag the program starts as usual. Only the arguments after the flag are
    // examined.
    if (at < 0) return std::nullopt;
    PdfExportArgs out;
    const QString usage = QStringLiteral("Usage: qzrare --export-pdf IN.xlsx OUT.pdf [--sheet NAME]");
    QStringList rest = args.mid(at + 1);
    std::optional<QString> sheet;
    const qsizetype sheetAt = rest.indexOf(QStringLiteral("--sheet"));
    if (sheetAt >= 0) {
        // "--sheet" as the last argument has no name after it, so it is a usage error.
        if (sheetAt + 1 >= rest.size()) {
            out.error = usage;
            return out;
        }
        sheet = rest.at(sheetAt + 1);
        // The option and its value are cut out, so exactly two positional arguments must remain.
        // Example: a.xlsx --sheet Q1 b.pdf leaves a.xlsx b.pdf.
        rest.remove(sheetAt, 2);
    }
    if (rest.size() != 2) {
        out.error = usage;
        return out;
    }
    out.request = PdfExportRequest{rest.at(0), rest.at(1), sheet};
    return out;
}

std::optional<QString> exportPdf(const PdfExportRequest& request) {
    QFile in(request.input);
    if (!in.open(QIODevice::ReadOnly))
        return QStringLiteral("Could not read %1: %2").arg(request.input, in.errorString());
    LoadOutcome loaded = readAndRecalculate(in.readAll(), QFileInfo(request.input).fileName(), request.input);
    if (!loaded.workbook)
        return QStringLiteral("Could not read %1: %2")
            .arg(request.input, loaded.error.isEmpty() ? QStringLiteral("not a workbook") : loaded.error);
    const Workbook& wb = *loaded.workbook;
    // A negative active index counts as the first sheet. A workbook with no sheets is caught by
    // the bounds check below.
    std::size_t index = static_cast<std::size_t>(std::max(0, wb.activeIndex));
    if (request.sheet) {
        const auto found = wb.sheetIndexByName(request.sheet->toStdString());
        if (!found) return QStringLiteral("There is no sheet named \"%1\" in %2.").arg(*request.sheet, request.input);
        index = *found;
    }
    if (index >= wb.sheetCount()) return QStringLiteral("%1 has no sheet to print.").arg(request.input);

    // Written beside the target and renamed into place: a failed export never
    // leaves half a file where the PDF should be.
    const QFileInfo target(request.output);
    QTemporaryFile part(QDir(target.absolutePath()).filePath(QStringLiteral(".%1.XXXXXX").arg(target.fileName())));
    if (!part.open()) return QStringLiteral("Could not write %1: %2").arg(request.output, part.errorString());
    // Only the unique name is needed; the printer writes to that path itself. The object still
    // deletes the file on any early return.
    part.close();
    const PageSetup setup = effectivePageSetup(wb.sheet(index));
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(part.fileName());
    printer.setCreator(QStringLiteral("QZ Rare"));
    printer.setDocName(QFileInfo(request.input).completeBaseName());
    preparePrinter(printer, setup);
    // Always the default palette in the light theme, whatever a window's appearance is.
    if (auto error = printSheet(printer, wb, index, setup, themeVars(kDefaultPalette, Theme::Light)))
        return QStringLiteral("Could not write %1: %2").arg(request.output, *error);
    // The old target is removed first, because QFile::rename fails when the destination already
    // exists.
    QFile::remove(request.output);
    if (!QFile::rename(part.fileName(), request.output))
        return QStringLiteral("Could not write %1.").arg(request.output);
    // Auto-removal is turned off only once the rename has succeeded.
    part.setAutoRemove(false);
    return std::nullopt;
}

}  // namespace qz
