// The common frame of the window's dialogs: window-modal, a heading, body
// text, and a right-aligned row of buttons with the main one last and
// filled. Rejecting (Escape, the window manager) acts as Cancel or Close.
#pragma once

#include <QDialog>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace qz {

class DialogFrame : public QDialog {
    Q_OBJECT
public:
    // `maxWidth`: 360 for the standard panel, wider for the named variants.
    DialogFrame(QWidget* parent, const QString& objectName, const QString& heading, int maxWidth = 360);

    QLabel* addText(const QString& text, const QString& objectName = QStringLiteral("dialogBody"));
    QVBoxLayout* body() const { return body_; }
    // Buttons go left to right; `primary` is filled and the default.
    QPushButton* addButton(const QString& label, bool primary = false);
    QLabel* heading() const { return heading_; }

    // Shows the dialog over its window without blocking; it deletes itself when closed.
    void present();

private:
    QVBoxLayout* body_;
    QHBoxLayout* buttons_;
    QLabel* heading_;
};

}  // namespace qz
