// Formatting the selection: fonts, colours, alignment, borders, merge,
// number formats, cell styles, conditional formats and the format painter.
#include <algorithm>
#include <cmath>
#include <iterator>
#include <set>

#include "engine/edits/layout.h"
#include "engine/format/conditional_style.h"
#include "engine/format/numfmt.h"
#include "window/ribbon/format_commands.h"
#include "window/ribbon/vocabulary.h"

namespace qz {

FormatCommands::FormatCommands(DocumentController& controller, QObject* parent) : QObject(parent), c_(controller) {
    // The command table is defined once, at construction.
    defineCommands();
}

// Starting value for toggles and steppers: the effective style of the selection's active cell, or
// defaultCellStyle when no sheet is active.
CellStyle FormatCommands::activeStyle() const {
    const Sheet* sheet = c_.activeSheet();
    if (!sheet) return defaultCellStyle();
    const CellAddress at = c_.selection().active;
    return effectiveStyleOf(*c_.workbook(), *sheet, at.row, at.col);
}

CellRange FormatCommands::lastRange() const { return primaryRange(c_.selection()); }

// The primary range takes the patch in one call over its rows and columns. When the selection
// holds several ranges, every selected cell is then patched on its own. The set lets a cell shared
// by overlapping ranges be patched only once. All of this runs inside one edit.
void FormatCommands::applyPatch(const StylePatch& patch) {
    if (!c_.hasSheet()) return;
    const Selection sel = c_.selection();
    const std::size_t index = sheetIndex();
    c_.edit([&](Workbook& wb) {
        applyStyle(wb, index, primaryRows(sel), primaryCols(sel), patch);
        if (sel.ranges.size() > 1) {
            std::set<std::pair<int, int>> seen;
            for (const CellAddress& cell : selectedCells(sel))
                if (seen.emplace(cell.row, cell.col).second) applyStyle(wb, index, {cell.row}, {cell.col}, patch);
        }
    });
}

// Toggles take the new value from the active cell, so a mixed selection ends uniform.
void FormatCommands::toggleBold() {
    StylePatch p;
    p.bold = !activeStyle().bold;
    applyPatch(p);
}

void FormatCommands::toggleItalic() {
    StylePatch p;
    p.italic = !activeStyle().italic;
    applyPatch(p);
}

void FormatCommands::toggleUnderline() {
    StylePatch p;
    p.underline = !activeStyle().underline;
    applyPatch(p);
}

void FormatCommands::toggleStrike() {
    StylePatch p;
    p.strike = !activeStyle().strike;
    applyPatch(p);
}

void FormatCommands::toggleWrap() {
    StylePatch p;
    p.wrap = !activeStyle().wrap;
    applyPatch(p);
}

void FormatCommands::setFontName(const QString& name) {
    StylePatch p;
    p.fontName = name.toStdString();
    applyPatch(p);
}

void FormatCommands::setFontSize(double size) {
    StylePatch p;
    p.fontSize = size;
    applyPatch(p);
}

void FormatCommands::stepFontSize(int direction) {
    const double size = activeStyle().fontSize;
    // A stored size of 0 is read as 12. The step is one point, clamped to 6..72: 72 stepped up
    // stays 72, and 0 stepped down gives 11.
    const double base = size == 0 ? 12 : size;
    setFontSize(direction > 0 ? std::min(72.0, base + 1) : std::max(6.0, base - 1));
}

void FormatCommands::setFontColor(const QString& color) {
    StylePatch p;
    p.fontColor = color.toStdString();
    applyPatch(p);
}

void FormatCommands::setFill(const QString& color) {
    StylePatch p;
    // An empty colour, such as the first fillColors entry, becomes an empty optional, the same
    // value the Normal cell style uses for no fill.
    p.fill = color.isEmpty() ? std::optional<std::string>() : std::optional<std::string>(color.toStdString());
    applyPatch(p);
}

void FormatCommands::setHAlign(HorizontalAlign align) {
    StylePatch p;
    p.hAlign = align;
    applyPatch(p);
}

void FormatCommands::setVAlign(VerticalAlign align) {
    StylePatch p;
    p.vAlign = align;
    applyPatch(p);
}

// Works on the primary range only, cell by cell, starting from each cell's current effective
// border. "none" clears it, and "all" rebuilds it with four thin edges. "outside" adds only the
// edges on the range's rim, so a 1x1 range gets all four. An id matching an edgeName adds that one
// thin edge. Any other id leaves the cell untouched.
void FormatCommands::applyBorder(const QString& id) {
    if (!c_.hasSheet()) return;
    const BorderSide thin{BorderLine::Thin, "#000000"}, medium{BorderLine::Medium, "#000000"};
    const CellRange r = lastRange();
    const std::size_t index = sheetIndex();
    const std::string which = id.toStdString();
    c_.edit([&](Workbook& wb) {
        for (int row = r.r1; row <= r.r2; ++row) {
            for (int col = r.c1; col <= r.c2; ++col) {
                Border border = effectiveStyleOf(wb, wb.sheet(index), row, col).border;
                if (which == "none") {
                    border = Border{};
                } else if (which == "all") {
                    border = Border{};
                    for (BorderEdge side : kBorderEdges) border.set(side, thin);
                } else if (which == "outside") {
                    if (col == r.c1) border.set(BorderEdge::Left, thin);
                    if (col == r.c2) border.set(BorderEdge::Right, thin);
                    if (row == r.r1) border.set(BorderEdge::Top, thin);
                    if (row == r.r2) border.set(BorderEdge::Bottom, thin);
                } else if (which == "thick-bottom") {
                    border.set(BorderEdge::Bottom, medium);
                } else if (auto edge = std::find_if(std::begin(kBorderEdges), std::end(kBorderEdges),
                                                    [&](BorderEdge e) { return edgeName(e) == which; });
                           edge != std::end(kBorderEdges)) {
                    border.set(*edge, thin);
                } else {
                    continue;
                }
                StylePatch p;
                p.border = border;
                applyStyle(wb, index, {row}, {col}, p);
            }
        }
    });
}

void FormatCommands::mergeAndCenter() {
    if (!c_.hasSheet()) return;
    const CellRange r = lastRange();
    const std::size_t index = sheetIndex();
    c_.edit([&](Workbook& wb) {
        // Cells are merged only when the range spans more than one cell, but centring is applied
        // to the top-left cell in every case.
        if (r.r1 != r.r2 || r.c1 != r.c2) mergeCells(wb.mutSheet(index), r);
        StylePatch p;
        p.hAlign = HorizontalAlign::Center;
        applyStyle(wb, index, {r.r1}, {r.c1}, p);
    });
}

void FormatCommands::setNumberFormat(const QString& id) {
    // An id not in numberFormats matches nothing, so no patch is applied.
    for (const NumberFormatChoice& f : numberFormats()) {
        if (f.id != id) continue;
        StylePatch p;
        p.numFmt = f.code;
        p.numFmtId = f.formatId;
        return applyPatch(p);
    }
}

void FormatCommands::stepDecimals(int direction) {
    if (!c_.hasSheet()) return;
    // The new code and format id are derived from the active cell's current number format.
    const auto [code, id] = qz::stepDecimals(activeStyle().numFmt, direction);
    StylePatch p;
    p.numFmt = code;
    p.numFmtId = id;
    applyPatch(p);
}

void FormatCommands::applyCellStyle(const QString& name) {
    for (const CellStyleChoice& s : cellStyles())
        if (s.name == name) return applyPatch(s.patch);
}

void FormatCommands::conditionalFormat(const QString& id) {
    if (!c_.hasSheet()) return;
    const CellRange r = lastRange();
    const std::size_t index = sheetIndex();
    // "clear" removes the rules in the primary range, and "top10" adds a rank-10 rule at once.
    // greater, less and equal first ask for the comparison value. Any other id returns without an
    // edit.
    if (id == QLatin1String("clear")) {
        c_.edit([&](Workbook& wb) { removeConditionalFormats(wb.mutSheet(index), r.r1, r.c1, r.r2, r.c2); });
        return;
    }
    ConditionalFormat rule;
    rule.priority = 1;
    rule.stopIfTrue = false;
    rule.ranges = {r};
    if (id == QLatin1String("top10")) {
        rule.type = RuleType::Top10;
        rule.rank = 10;
        rule.dxf.fill = "#FFEB9C";
        rule.dxf.fontColor = "#9C5700";
        c_.edit([&](Workbook& wb) { addConditionalFormat(wb.mutSheet(index), rule); });
        return;
    }
    const std::string op = id == QLatin1String("greater") ? "greaterThan"
                         : id == QLatin1String("less")    ? "lessThan"
                         : id == QLatin1String("equal")   ? "equal"
                                                          : "";
    if (op.empty()) return;
    rule.type = RuleType::CellIs;
    rule.op = op;
    rule.dxf.fill = "#FFC7CE";
    rule.dxf.fontColor = "#9C0006";
    ask({QStringLiteral("Conditional formatting"), QStringLiteral("Value to compare"), QStringLiteral("0")},
        [this, rule, index](const QString& text) mutable {
            rule.formula = text.toStdString();
            c_.edit([&](Workbook& wb) {
                // The sheet index is re-checked because the answer arrives after the prompt, when
                // the workbook may have changed.
                if (index < wb.sheetCount()) addConditionalFormat(wb.mutSheet(index), rule);
            });
        });
}

void FormatCommands::togglePainter() {
    // Turning the painter off needs no sheet. Turning it on does, and with no sheet the call
    // returns without emitting painterChanged.
    if (c_.painterStyle()) {
        c_.setPainterStyle(std::nullopt);
    } else {
        if (!c_.hasSheet()) return;
        c_.setPainterStyle(activeStyle());
    }
    emit painterChanged(c_.painterStyle().has_value());
}

void FormatCommands::ask(PromptRequest request, std::function<void(const QString&)> then) {
    // With no prompt handler set, nothing happens. `then` runs only when the handler passes back
    // an answer; a nullopt skips it.
    if (!prompt_) return;
    prompt_(request, [then = std::move(then)](std::optional<QString> answer) {
        if (answer) then(*answer);
    });
}

void FormatCommands::askNumber(PromptRequest request, bool allowZero, std::function<void(double)> then) {
    ask(std::move(request), [allowZero, then = std::move(then)](const QString& text) {
        bool ok = false;
        const double value = text.trimmed().toDouble(&ok);
        // Input that does not parse, is not finite or is negative is dropped, and so is zero
        // unless allowZero. " 2.5 " gives 2.5, while "-1" never reaches `then`.
        if (!ok || !std::isfinite(value) || value < 0 || (!allowZero && value == 0)) return;
        then(value);
    });
}

}  // namespace qz
