// The Find & Replace panel: "Find", "Replace with", "Match case", a status
// line for each answer, and "Find next", "Replace", "Replace all", "Close".
// While open, Enter (without Shift) anywhere runs Find next.
#pragma once

#include "window/controller/document_controller.h"
#include "window/dialogs/dialog_frame.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace qz {

class FindReplaceDialog : public DialogFrame {
    Q_OBJECT
public:
    FindReplaceDialog(QWidget* parent, DocumentController& controller);
    QLineEdit* findField() const { return find_; }
    QLineEdit* replaceField() const { return replace_; }
    QCheckBox* matchCase() const { return matchCase_; }
    QLabel* answer() const { return answer_; }
    QPushButton* findNextButton() const { return findNext_; }
    QPushButton* replaceButton() const { return replaceOne_; }
    QPushButton* replaceAllButton() const { return replaceAll_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void showAnswer(const QString& answer);

    DocumentController& c_;
    QLineEdit* find_;
    QLineEdit* replace_;
    QCheckBox* matchCase_;
    QLabel* answer_;
    QPushButton* findNext_;
    QPushButton* replaceOne_;
    QPushButton* replaceAll_;
};

}  // namespace qz
