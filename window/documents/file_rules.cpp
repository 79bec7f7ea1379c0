/*
 * Window-free helpers for the file flows: each is a pure function of a path, a workbook, a count
 * or a status word, building the names, sheet choice and status texts that the document and link
 * commands show, without touching the disk or the window.
 */
#include "window/documents/file_rules.h"

#include <QLocale>
#include "engine/model/numeric_text.h"
#include "files/save.h"

namespace qz {

QString fileBaseName(const QString& path) {
    // Cuts at whichever separator comes last, so mixed paths work: "C:\a/b\c.xlsx" cuts at the
    // final backslash and gives "c.xlsx". Both searches answer -1 when absent, so the maximum is
    // negative only when neither separator occurs.
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return cut < 0 ? path : path.mid(cut + 1);
}

int initialSheetIndex(const Workbook& wb) {
    const std::size_t n = wb.sheetCount();
    // The "Jan" pass runs over every sheet before the "dashboard" pass starts, so a "Jan" sheet
    // wins even when a dashboard sheet comes earlier.
    for (std::size_t i = 0; i < n; ++i)
        if (QString::fromStdString(wb.sheet(i).name).compare(QLatin1String("Jan"), Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    for (std::size_t i = 0; i < n; ++i)
        if (QString::fromStdString(wb.sheet(i).name).contains(QLatin1String("dashboard"), Qt::CaseInsensitive))
            return static_cast<int>(i);
    // An active index that is negative or not below the sheet count falls through to 0; an empty
    // workbook also answers 0.
    if (wb.activeIndex >= 0 && static_cast<std::size_t>(wb.activeIndex) < n) return wb.activeIndex;
    return 0;
}

QString openedStatus(const Workbook& wb) {
    const MatchReport report = wb.match.value_or(MatchReport{});
    const auto counted = [](std::size_t n, const char* one, const char* many) {
        return QLocale().toString(static_cast<qlonglong>(n)) + QLatin1Char(' ') + QLatin1String(n == 1 ? one : many);
    };
    // Skipped formulas are counted with the matched total: a total of 40 and 2 skipped reads "42
    // formulas". The percentage only appears when the total is above zero.
    QString text = counted(wb.sheetCount(), "sheet", "sheets") + QStringLiteral(" · ") +
                   counted(static_cast<std::size_t>(report.total) + report.skipped, "formula", "formulas");
    if (report.total > 0)
        text += QStringLiteral(" · %1% match cached values").arg(QString::fromStdString(numberToText(report.percent)));
    const std::size_t links = wb.externalLinks ? wb.externalLinks->size() : 0;
    if (links == 1) text += QStringLiteral(" · links to 1 file");
    else if (links > 1) text += QStringLiteral(" · links to %1 files").arg(links);
    return text;
}

QString defaultSaveName(const std::string& workbookName) {
    QString name = QString::fromStdString(workbookName);
    // "Book.XLS" becomes "Book.XLSx"; a name without that ending comes back unchanged.
    if (name.endsWith(QLatin1String(".xls"), Qt::CaseInsensitive)) name += QLatin1Char('x');
    return name;
}

bool isMacroEnabledName(const QString& name) { return name.endsWith(QLatin1String(".xlsm"), Qt::CaseInsensitive); }

bool keepMacrosFor(const QString& targetPath, const std::string& workbookName) {
    return keepsMacros(targetPath.toStdString(), workbookName);
}

QString linksUpdatedStatus(int missing) {
    if (missing <= 0) return QStringLiteral("Links updated.");
    if (missing == 1) return QStringLiteral("Updated links; 1 file could not be found.");
    return QStringLiteral("Updated links; %1 files could not be found.").arg(missing);
}

QString linkStatusLabel(const std::string& status) {
    if (status == "ok") return QStringLiteral("OK");
    if (status == "missing") return QStringLiteral("Not found");
    if (status == "error") return QStringLiteral("Error");
    if (status == "stale") return QStringLiteral("Needs update");
    return QStringLiteral("Unknown");
}

}  // namespace qz
