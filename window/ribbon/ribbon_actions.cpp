#include "window/ribbon/ribbon_actions.h"

#include <QHash>

#include "engine/model/address.h"
#include "window/ribbon/vocabulary.h"

namespace qz {

RibbonActions::RibbonActions(DocumentController& controller, FormatCommands& format) : c_(controller), f_(format) {}

void RibbonActions::run(const QString& id, const QString& arg) {
    // Ids that are menu commands of the window go through its menu routing.
    static const QHash<QString, QString> menuIds{
        {"save", "file-save"},          {"save-as", "file-save-as"},       {"open", "file-open"},
        {"find", "edit-find"},          {"templates", "file-new-template"}, {"edit-links", "data-edit-links"},
        {"import-csv", "data-import-csv"}, {"pivot", "data-pivot"},        {"dropdown", "data-validation"},
        {"quick-chart", "insert-quick-chart"}, {"page-setup", "file-page-setup"},
    };
    if (auto it = menuIds.constFind(id); it != menuIds.constEnd()) return c_.handleMenu(*it);
    if (id == "undo") return c_.undo();
    if (id == "redo") return c_.redo();
    if (id == "banded") return c_.toggleBandedRows();
    if (id == "zoom") return c_.setZoomOverride(arg.toDouble() / 100);
    if (!c_.hasSheet()) return;
    if (id.startsWith("fn:")) return f_.startFunction(id.mid(3));
    if (id == "paste") return f_.paste();
    if (id == "cut") return f_.cut();
    if (id == "copy") return f_.copy();
    if (id == "painter") return f_.togglePainter();
    if (id == "font-name") return f_.setFontName(arg);
    if (id == "font-size") return f_.setFontSize(arg.toDouble());
    if (id == "font-grow") return f_.stepFontSize(1);
    if (id == "font-shrink") return f_.stepFontSize(-1);
    if (id == "bold") return f_.toggleBold();
    if (id == "italic") return f_.toggleItalic();
    if (id == "underline") return f_.toggleUnderline();
    if (id == "strike") return f_.toggleStrike();
    if (id == "font-color") return f_.setFontColor(arg);
    if (id == "fill-color") return f_.setFill(arg);
    if (id == "borders") return f_.applyBorder(arg);
    if (id == "align-left") return f_.setHAlign("left");
    if (id == "align-center") return f_.setHAlign("center");
    if (id == "align-right") return f_.setHAlign("right");
    if (id == "align-top") return f_.setVAlign("top");
    if (id == "align-middle") return f_.setVAlign("center");
    if (id == "align-bottom") return f_.setVAlign("bottom");
    if (id == "wrap") return f_.toggleWrap();
    if (id == "merge") return f_.mergeAndCenter();
    if (id == "number-format") return f_.setNumberFormat(arg);
    if (id == "currency" || id == "percent") return f_.setNumberFormat(id);
    if (id == "comma") return f_.setNumberFormat("comma");
    if (id == "decimals-up") return f_.stepDecimals(1);
    if (id == "decimals-down") return f_.stepDecimals(-1);
    if (id == "cell-styles") return f_.applyCellStyle(arg);
    if (id == "conditional") return f_.conditionalFormat(arg);
    if (id == "insert-row") return f_.insertRows();
    if (id == "insert-col") return f_.insertColumns();
    if (id == "delete-row") return f_.deleteRows();
    if (id == "delete-col") return f_.deleteColumns();
    if (id == "col-width") return f_.promptColumnWidth();
    if (id == "row-height") return f_.promptRowHeight();
    if (id == "fit-col") return f_.autoFitColumns();
    if (id == "fit-row") return f_.autoFitRows();
    if (id == "autosum") return f_.autoSum();
    if (id == "function") return f_.startFunction(arg);
    if (id == "sort-asc") return f_.sortAroundActive(true);
    if (id == "sort-desc") return f_.sortAroundActive(false);
    if (id == "filter") return c_.setStatus(QStringLiteral("AutoFilter is not available yet."));
    if (id == "clear") return f_.clear(arg.toStdString());
    if (id == "freeze") return f_.freeze("panes");
    if (id == "freeze-row") return f_.freeze("row");
    if (id == "freeze-col") return f_.freeze("col");
    if (id == "unfreeze") return f_.freeze("off");
    if (id == "gridlines") return f_.toggleGridlines();
    if (id == "scale-2") return f_.setColorScale(2);
    if (id == "scale-3") return f_.setColorScale(3);
    if (id == "scale-clear") return f_.setColorScale(0);
}

bool RibbonActions::pressed(const QString& id) const {
    if (id == "painter") return c_.painterStyle().has_value();
    if (id == "banded") return c_.bandedRows();
    if (id == "scale-2") return c_.viewColorScale().has_value();
    const Sheet* sheet = c_.activeSheet();
    if (!sheet) return false;
    if (id == "gridlines") return sheet->showGridLines;
    const CellStyle s = f_.activeStyle();
    if (id == "bold") return s.bold;
    if (id == "italic") return s.italic;
    if (id == "underline") return s.underline;
    if (id == "strike") return s.strike;
    if (id == "wrap") return s.wrap;
    if (id == "align-left") return s.hAlign == "left";
    if (id == "align-center") return s.hAlign == "center";
    if (id == "align-right") return s.hAlign == "right";
    if (id == "align-top") return s.vAlign == "top";
    if (id == "align-middle") return s.vAlign == "center";
    if (id == "align-bottom") return s.vAlign == "bottom";
    return false;
}

bool RibbonActions::enabled(const QString& id) const {
    if (id == "undo") return c_.canUndo();
    if (id == "redo") return c_.canRedo();
    if (id == "save" || id == "open") return !c_.busy();
    return true;
}

QString RibbonActions::currentText(const QString& id) const {
    const CellStyle s = f_.activeStyle();
    if (id == "font-name") return QString::fromStdString(s.fontName);
    if (id == "font-size") return QString::fromStdString(numberToText(s.fontSize));
    if (id == "number-format") {
        const auto f = numberFormatFor(s.numFmt);
        return f ? f->label : QStringLiteral("Custom");
    }
    return {};
}

std::vector<RibbonChoice> RibbonActions::choices(const QString& id) const {
    std::vector<RibbonChoice> out;
    if (id == "font-name") {
        const QString current = currentText(id);
        for (const QString& font : fontList()) out.push_back({font, font, font, font == current});
    } else if (id == "font-size") {
        const double active = f_.activeStyle().fontSize;
        for (double size : fontSizesFor(active)) {
            const QString text = QString::fromStdString(numberToText(size));
            out.push_back({text, text, {}, size == active});
        }
    } else if (id == "borders") {
        for (const auto& b : borderChoices()) out.push_back({b.label, b.id});
    } else if (id == "number-format") {
        const QString current = currentText(id);
        bool matched = false;
        for (const auto& f : numberFormats()) {
            const bool isCurrent = !matched && f.label == current;
            matched = matched || isCurrent;
            out.push_back({f.label, f.id, {}, isCurrent});
        }
        if (!matched) out.push_back({QStringLiteral("Custom"), {}, {}, true});
    } else if (id == "cell-styles") {
        for (const auto& s : cellStyles()) out.push_back({s.name, s.name});
    } else if (id == "conditional") {
        for (const auto& c : conditionalChoices()) out.push_back({c.label, c.id});
    } else if (id == "function") {
        for (const QString& fn : ribbonFunctions()) out.push_back({fn, fn});
    } else if (id == "clear") {
        for (const auto& c : clearChoices()) out.push_back({c.label, QString::fromStdString(c.mode)});
    } else if (id == "font-color") {
        for (const QString& color : fontColors()) out.push_back({color, color});
    } else if (id == "fill-color") {
        for (const QString& color : fillColors()) out.push_back({color.isEmpty() ? QStringLiteral("No fill") : color, color});
    }
    return out;
}

QColor RibbonActions::swatchColor(const QString& id) const {
    const CellStyle s = f_.activeStyle();
    if (id == "font-color") return QColor(QString::fromStdString(s.fontColor));
    if (id == "fill-color") return s.fill ? QColor(QString::fromStdString(*s.fill)) : QColor(Qt::white);
    return {};
}

}  // namespace qz
