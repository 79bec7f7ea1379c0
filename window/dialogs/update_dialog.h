// The dialog offering an update: install with progress, or later.
#pragma once

#include <QPointer>
#include <functional>

#include "window/dialogs/dialog_frame.h"
#include "window/host/updates.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace qz {

class UpdateDialog : public DialogFrame {
    Q_OBJECT
public:
    // `beforeRelaunch` runs the unsaved-changes guard and answers whether the
    // program may restart now.
    using RelaunchHook = std::function<void(std::function<void(bool)>)>;
    UpdateDialog(QWidget* parent, const UpdateOffer& offer, UpdateInstaller* installer, RelaunchHook beforeRelaunch);

    QPushButton* installButton() const { return install_; }
    QPushButton* laterButton() const { return later_; }
    QLabel* statusLine() const { return status_; }
    QLabel* errorLine() const { return error_; }
    QProgressBar* progressBar() const { return progress_; }
    bool busy() const { return busy_; }

protected:
    void reject() override;  // not while an install runs

private:
    void install();
    void setBusy(bool busy);
    void setStatus(const QString& status);
    void fail(const UpdateFailure& failure);

    QPointer<UpdateInstaller> installer_;
    RelaunchHook beforeRelaunch_;
    bool busy_ = false;
    QLabel* status_;
    QLabel* error_;
    QProgressBar* progress_;
    QPushButton* install_;
    QPushButton* later_;
};

}  // namespace qz
