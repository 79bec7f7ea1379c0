/*
 * Answers the ribbon's questions about its controls and carries out what they ask. run() sends the
 * ten chooser lists to the matching FormatCommands setter with the chosen argument and hands every
 * other id to the controller's menu handling. pressed(), currentText() and swatchColor() read the
 * active cell's effective style from FormatCommands, and enabled() asks the command registry.
 * choices() builds a list's entries from the vocabulary tables, marking which one matches the
 * active style. The widget calls these again on each refresh, so nothing is cached here.
 */
#include "window/ribbon/ribbon_actions.h"

#include <QStringList>

#include "engine/model/numeric_text.h"
#include "window/ribbon/vocabulary.h"

namespace qz {

RibbonActions::RibbonActions(DocumentController& controller, FormatCommands& format) : c_(controller), f_(format) {}

void RibbonActions::run(const QString& id, const QString& arg) {
    // Zoom is tested first because it is neither a chooser nor a registered command. Its argument
    // is a percentage, so "90" sets an override of 0.9.
    if (id == "zoom") return c_.setZoomOverride(arg.toDouble() / 100);
    // Plain buttons and check boxes go through the controller, which runs the command registered
    // under the id.
    if (!isChooser(id)) return c_.handleMenu(id);
    // Choosers edit or read the active sheet, so without one the choice is dropped. isChooser()
    // lets every chooser show as enabled, and this line is what guards them.
    if (!c_.hasSheet()) return;
    if (id == "font-name") return f_.setFontName(arg);
    if (id == "font-size") return f_.setFontSize(arg.toDouble());
    if (id == "font-color") return f_.setFontColor(arg);
    if (id == "fill-color") return f_.setFill(arg);
    if (id == "borders") return f_.applyBorder(arg);
    if (id == "number-format") return f_.setNumberFormat(arg);
    if (id == "cell-styles") return f_.applyCellStyle(arg);
    if (id == "conditional") return f_.conditionalFormat(arg);
    if (id == "function") return f_.startFunction(arg);
    if (id == "clear") return f_.clear(arg.toStdString());
}

bool RibbonActions::isChooser(const QString& id) {
    // The ten ids whose run() needs an argument. Any id added to this list also needs a branch in
    // run() and in choices().
    static const QStringList ids{"font-name",   "font-size",   "font-color",  "fill-color", "borders",
                                 "number-format", "cell-styles", "conditional", "function",   "clear"};
    return ids.contains(id);
}

bool RibbonActions::pressed(const QString& id) const {
    // These three states belong to the view or the controller, not to a cell, so they are answered
    // before the sheet check.
    if (id == "painter") return c_.painterStyle().has_value();
    if (id == "view-banded") return c_.bandedRows();
    // Only the 2-color button reflects the view colour scale, and it does so whenever any scale is
    // set. "format-scale-3" falls through to false.
    if (id == "format-scale-2") return c_.viewColorScale().has_value();
    const Sheet* sheet = c_.activeSheet();
    if (!sheet) return false;
    if (id == "gridlines") return sheet->showGridLines;
    // activeStyle() includes conditional formats, so a cell that turns bold only through a rule
    // still shows Bold as pressed.
    const CellStyle s = f_.activeStyle();
    if (id == "format-bold") return s.bold;
    if (id == "format-italic") return s.italic;
    if (id == "format-underline") return s.underline;
    if (id == "strike") return s.strike;
    if (id == "wrap") return s.wrap;
    if (id == "align-left") return s.hAlign == HorizontalAlign::Left;
    if (id == "align-center") return s.hAlign == HorizontalAlign::Center;
    if (id == "align-right") return s.hAlign == HorizontalAlign::Right;
    if (id == "align-top") return s.vAlign == VerticalAlign::Top;
    if (id == "align-middle") return s.vAlign == VerticalAlign::Center;
    if (id == "align-bottom") return s.vAlign == VerticalAlign::Bottom;
    return false;
}

bool RibbonActions::enabled(const QString& id) const {
    // Save and Open are disabled while the controller is busy. Every other id skips this test.
    if ((id == "file-save" || id == "file-open") && c_.busy()) return false;
    // Choosers always report enabled. Any other id is enabled only if the registry says so, and
    // that includes ids it does not know.
    return isChooser(id) || c_.commands().isEnabled(id);
}

QString RibbonActions::currentText(const QString& id) const {
    // Returns an empty string for ids without a current text. The widget then keeps the control's
    // own label.
    const CellStyle s = f_.activeStyle();
    if (id == "font-name") return QString::fromStdString(s.fontName);
    if (id == "font-size") return QString::fromStdString(numberToText(s.fontSize));
    if (id == "number-format") {
        const auto f = numberFormatFor(s.numFmt);
        // A number format that matches no entry in the vocabulary is shown as "Custom".
        return f ? f->label : QStringLiteral("Custom");
    }
    return {};
}

std::vector<RibbonChoice> RibbonActions::choices(const QString& id) const {
    std::vector<RibbonChoice> out;
    if (id == "font-name") {
        const QString current = currentText(id);
        // Each font entry is drawn in its own face, and it is ticked when its name equals the text
        // the list currently shows.
        for (const QString& font : fontList()) out.push_back({font, font, font, font == current});
    } else if (id == "font-size") {
        const double active = f_.activeStyle().fontSize;
        // The sizes offered depend on the active size, and the current one is ticked only on an
        // exact match of the double.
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
            // Only the first entry whose label equals the current text is ticked, so a repeated
            // label cannot tick twice.
            const bool isCurrent = !matched && f.label == current;
            matched = matched || isCurrent;
            out.push_back({f.label, f.id, {}, isCurrent});
        }
        // When nothing matched, a "Custom" entry with an empty argument is appended and ticked, so
        // the list always shows which entry is current.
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
        // An empty colour string means no fill. It is labelled "No fill" and passed as the empty
        // argument that setFill() takes to remove the fill.
        for (const QString& color : fillColors()) out.push_back({color.isEmpty() ? QStringLiteral("No fill") : color, color});
    }
    return out;
}

QColor RibbonActions::swatchColor(const QString& id) const {
    const CellStyle s = f_.activeStyle();
    if (id == "font-color") return QColor(QString::fromStdString(s.fontColor));
    // The fill swatch shows white when the cell has no fill. Any id other than the two colour
    // lists gets an invalid QColor.
    if (id == "fill-color") return s.fill ? QColor(QString::fromStdString(*s.fill)) : QColor(Qt::white);
    return {};
}

}  // namespace qz
