// A one-line text field that colours the references of a formula: each
// reference in its colour at weight 600, references to another workbook
// with a dotted underline, the rest in the field's text colour. Used by the
// in-cell editor and the formula bar.
#pragma once

#include <QLineEdit>

namespace qz {

class FormulaField : public QLineEdit {
    Q_OBJECT
public:
    explicit FormulaField(QWidget* parent = nullptr);

    void setDark(bool dark);
    bool dark() const { return dark_; }
    // Shows `text` with the caret at `caret` without reporting it as typed.
    void showText(const QString& text, int caret);

    // The coloured stretches currently laid over the text (for tests).
    struct Stretch {
        int start, length;
        QColor color;
        bool underline;
    };
    const std::vector<Stretch>& stretches() const { return stretches_; }

signals:
    // The user changed the text or moved the caret.
    void edited(const QString& text, int caret);

private:
    void rehighlight();

    bool dark_ = false;
    bool quiet_ = false;
    std::vector<Stretch> stretches_;
};

}  // namespace qz
