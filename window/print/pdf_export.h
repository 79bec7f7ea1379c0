// Printing a workbook's sheet to a PDF file without a window, for scripts:
// the sheet's stored page setup (else letter, portrait, fit to width).
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace qz {

struct PdfExportRequest {
    QString input, output;
    std::optional<QString> sheet;  // the workbook's active sheet when none
};

// The request in program arguments "--export-pdf IN OUT [--sheet NAME]";
// none when they hold no "--export-pdf"; an error text when they are
// incomplete.
struct PdfExportArgs {
    std::optional<PdfExportRequest> request;
    QString error;
};
std::optional<PdfExportArgs> pdfExportArguments(const QStringList& args);

// Reads the workbook and writes the PDF (beside the target first, then
// renamed into place). Answers an error text, or none on success.
std::optional<QString> exportPdf(const PdfExportRequest& request);

}  // namespace qz
