// The fixed vocabulary of the formatting controls: fonts, sizes, colour
// swatches, borders, number formats, cell styles and the ribbon's functions.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <string>
#include <vector>

#include "engine/model/workbook.h"

namespace qz {

const QStringList& fontList();
// The sizes offered; `activeSize` first when it is not among them.
std::vector<double> fontSizesFor(double activeSize);
const QStringList& fontColors();
// The first entry is "no fill" (empty text).
const QStringList& fillColors();

struct BorderChoice {
    QString id;
    QString label;
};
const std::vector<BorderChoice>& borderChoices();

struct NumberFormatChoice {
    QString id;
    QString label;
    std::string code;
    int formatId;
};
const std::vector<NumberFormatChoice>& numberFormats();
// The entry whose code equals `code` (the first such); nothing means "Custom".
std::optional<NumberFormatChoice> numberFormatFor(const std::string& code);

struct CellStyleChoice {
    QString name;
    StylePatch patch;
};
const std::vector<CellStyleChoice>& cellStyles();

const QStringList& ribbonFunctions();

struct ConditionalChoice {
    QString id;
    QString label;
};
const std::vector<ConditionalChoice>& conditionalChoices();

struct ClearChoice {
    QString label;
    std::string mode;  // contents, formats, all
};
const std::vector<ClearChoice>& clearChoices();

}  // namespace qz
