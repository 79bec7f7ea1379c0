// The texts the window shows about its document: titles, the selection
// summary, the match badge, the zoom label and the unsaved-changes question.
#pragma once

#include <QString>
#include <optional>
#include <string>

namespace qz {

// The workbook's trimmed name, or "Untitled" when there is none or it is empty.
QString documentName(const std::optional<std::string>& workbookName);
// "{name} - QZ Rare".
QString windowTitleFor(const std::optional<std::string>& workbookName);
// "Do you want to save changes to {name}?" with the name's base name.
QString unsavedQuestion(const std::optional<std::string>& workbookName);
// "{p}% formulas match".
QString matchBadgeText(double percent);
// "{n}%" of the rounded percentage.
QString zoomLabel(double zoom);

// A number rounded to 2 decimals: without decimals when whole, else with
// exactly two; empty for a non-finite number.
QString summaryNumber(double x);
// "Sum {s}  Average {a}  Count {c}" when numbers were found, "Count {c}"
// otherwise, nothing when nothing was counted.
QString selectionSummary(double sum, double average, long long count, long long numericCount);

}  // namespace qz
