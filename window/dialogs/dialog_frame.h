// The common frame of the window's dialogs: a scrim over the whole window
// centring a panel (raised background, outline, soft shadow) sized to its
// content, with a heading, body text and a right-aligned row of buttons, the
// main one last and filled. Rejecting (Escape, a press on the scrim) acts as
// Cancel or Close. Without a parent window it stands alone as a dialog.
#pragma once

#include <QDialog>
#include <QPointer>

class QFrame;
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
    QFrame* panel() const { return panel_; }
    // Whether a press on the scrim outside the panel dismisses the dialog (on by default).
    void setScrimDismisses(bool dismisses) { scrimDismisses_ = dismisses; }

    // Shows the dialog over its window without blocking; it deletes itself when closed.
    void present();

    void done(int result) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    // Tab stays inside the panel while the dialog is open.
    bool focusNextPrevChild(bool next) override;

private:
    void place();

    QFrame* panel_;
    QVBoxLayout* body_;
    QHBoxLayout* buttons_;
    QLabel* heading_;
    int maxWidth_;
    bool scrimDismisses_ = true;
    QPointer<QWidget> returnFocus_;  // where the keyboard was before the dialog opened
};

// Whether `w` lies inside an open in-window dialog (keys typed there are the dialog's).
bool insideOpenDialog(const QWidget* w);

}  // namespace qz
