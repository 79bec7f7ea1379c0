/*
 * Colours the references of a formula inside a QLineEdit without changing its text. Each user
 * edit, showText call or dark-mode switch recomputes the highlight stretches from
 * formulaReferences and referenceColors and sends them as input-method formats. quiet_ keeps
 * programmatic changes, including that event, from being reported through edited.
 */
#include "window/editor/formula_field.h"

#include <QCoreApplication>
#include <QInputMethodEvent>
#include <QTextCharFormat>

#include "window/editor/reference_colors.h"

namespace qz {

FormulaField::FormulaField(QWidget* parent) : QLineEdit(parent) {
    setFrame(false);
    connect(this, &QLineEdit::textEdited, this, [this](const QString& text) {
        rehighlight();
        if (!quiet_) emit edited(text, cursorPosition());
    });
    connect(this, &QLineEdit::cursorPositionChanged, this, [this](int, int now) {
        // Caret moves are reported only from a focused field and never during programmatic
        // changes, so the controller sees clicks and arrow keys inside the field.
        if (!quiet_ && hasFocus()) emit edited(this->text(), now);
    });
}

void FormulaField::setDark(bool dark) {
    if (dark == dark_) return;
    dark_ = dark;
    rehighlight();
}

void FormulaField::showText(const QString& text, int caret) {
    quiet_ = true;
    // Setting the same text again is skipped, because setText would reset the undo history.
    if (text != this->text()) setText(text);
    setCursorPosition(caret);
    quiet_ = false;
    rehighlight();
}

// The line edit lays formats over its text through the input-method path:
// an event with no preedit text and only format attributes (offsets relative
// to the caret) colours the shown text and keeps the caret where it is.
void FormulaField::rehighlight() {
    stretches_.clear();
    const QString value = text();
    QList<QInputMethodEvent::Attribute> attributes;
    // Only text starting with "=" is parsed. Other text sends an empty attribute list, which
    // clears any earlier colours.
    if (value.startsWith(QLatin1Char('='))) {
        const auto refs = formulaReferences(value);
        for (const HighlightStretch& s : highlightStretches(value, refs)) {
            if (!s.reference) continue;
            const FormulaReference& ref = refs[static_cast<std::size_t>(*s.reference)];
            const ReferenceColors colors = referenceColors(ref.position, ref.external, dark_);
            QTextCharFormat f;
            f.setForeground(colors.text);
            f.setFontWeight(600);
            if (ref.external) {
                f.setFontUnderline(true);
                f.setUnderlineStyle(QTextCharFormat::DotLine);
            }
            // The start is relative to the caret: a reference spanning 1 to 3 with the caret at 5
            // is sent as start -4, length 2.
            attributes.append({QInputMethodEvent::TextFormat, s.start - cursorPosition(), s.end - s.start, f});
            stretches_.push_back({s.start, s.end - s.start, colors.text, ref.external});
        }
    }
    // The previous quiet state is restored, so a call made while quiet stays quiet.
    const bool wasQuiet = quiet_;
    quiet_ = true;
    QInputMethodEvent event(QString(), attributes);
    QCoreApplication::sendEvent(this, &event);
    quiet_ = wasQuiet;
}

}  // namespace qz
