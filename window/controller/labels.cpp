/*
 * Formats the window's texts from plain values. Missing or blank names fall back to "Untitled",
 * and numbers are rounded half up before display.
 */
#include "window/controller/labels.h"

#include <cmath>

#include "engine/model/file_paths.h"
#include "engine/model/numeric_text.h"
#include "window/host/app_config.h"

namespace qz {

QString documentName(const std::optional<std::string>& workbookName) {
    const QString name = workbookName ? QString::fromStdString(*workbookName).trimmed() : QString();
    return name.isEmpty() ? QStringLiteral("Untitled") : name;
}

QString windowTitleFor(const std::optional<std::string>& workbookName) {
    return documentName(workbookName) + QStringLiteral(" - ") + QString::fromLatin1(app::kProductName);
}

QString unsavedQuestion(const std::optional<std::string>& workbookName) {
    // Unlike documentName, baseName is applied before trimming; a result that trims to empty still
    // falls back to Untitled.
    QString name = workbookName ? QString::fromStdString(baseName(*workbookName)).trimmed() : QString();
    if (name.isEmpty()) name = QStringLiteral("Untitled");
    return QStringLiteral("Do you want to save changes to %1?").arg(name);
}

QString matchBadgeText(double percent) {
    return QString::fromStdString(numberToText(percent)) + QStringLiteral("% formulas match");
}

QString zoomLabel(double zoom) {
    // Adding 0.5 before floor rounds halves up; for example, zoom 0.875 gives 87.5 + 0.5 = 88,
    // shown as "88%".
    return QString::number(static_cast<long long>(std::floor(zoom * 100 + 0.5))) + QLatin1Char('%');
}

QString summaryNumber(double x) {
    if (!std::isfinite(x)) return {};
    // Rounds to cents half up; for example, 2.125 becomes 212.5 + 0.5 = 213, then 2.13.
    // Multiplying a huge x by 100 can overflow to infinity, hence the second check.
    const double r = std::floor(x * 100 + 0.5) / 100;
    if (!std::isfinite(r)) return {};
    // A whole result goes through numberToText instead of the fixed two-decimal form, so 7 is not
    // shown as 7.00.
    if (r == std::floor(r)) return QString::fromStdString(numberToText(r));
    return QString::number(r, 'f', 2);
}

QString selectionSummary(double sum, double average, long long count, long long numericCount) {
    // An empty selection shows no summary at all, even though Count would be 0.
    if (count == 0) return {};
    const QString c = QString::number(count);
    if (numericCount == 0) return QStringLiteral("Count ") + c;
    return QStringLiteral("Sum %1  Average %2  Count %3").arg(summaryNumber(sum), summaryNumber(average), c);
}

}  // namespace qz
