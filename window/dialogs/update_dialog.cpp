/*
 * Offers an update and drives an UpdateInstaller through download, install and restart, showing
 * each installer signal in a progress bar, a status line and an error line. install() marks the
 * dialog busy and starts the download. While busy, Later is hidden and reject() is refused. After
 * installation the optional relaunch hook decides whether to restart now, and a refusal or a
 * failure clears busy. updateFailureText picks the most readable message from a failure report.
 */
#include "window/dialogs/update_dialog.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "window/host/app_config.h"

namespace qz {

namespace {

bool blank(const QString& s) { return s.trimmed().isEmpty(); }

}  // namespace

QString updateFailureText(const UpdateFailure& failure) {
    // The order of preference is: a non-blank error message, a non-blank string value, the first
    // non-blank message, error, msg or reason field of an object, compact JSON of the object or
    // array, a number or boolean as text, then a generic sentence.
    if (failure.errorMessage && !blank(*failure.errorMessage)) return *failure.errorMessage;
    const QJsonValue& v = failure.value;
    if (v.isString() && !blank(v.toString())) return v.toString();
    if (v.isObject()) {
        const QJsonObject o = v.toObject();
        for (const char* field : {"message", "error", "msg", "reason"}) {
            const QJsonValue f = o.value(QLatin1String(field));
            if (f.isString() && !blank(f.toString())) return f.toString();
        }
        const QString json = QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
        // An empty object serializes to "{}", which tells the reader nothing, so it falls through
        // to the generic sentence.
        if (json != QLatin1String("{}")) return json;
    } else if (v.isArray()) {
        return QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
    } else if (v.isDouble()) {
        // For example, a value of 404 is shown as "404".
        return QString::number(v.toDouble());
    } else if (v.isBool()) {
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    }
    return QStringLiteral("The update could not be installed.");
}

UpdateDialog::UpdateDialog(QWidget* parent, const UpdateOffer& offer, UpdateInstaller* installer,
                           RelaunchHook beforeRelaunch)
    : DialogFrame(parent, QStringLiteral("updateDialog"), QStringLiteral("Update available")),
      installer_(installer),
      beforeRelaunch_(std::move(beforeRelaunch)) {
    addText(QStringLiteral("%1 %2 is ready to install.").arg(QString::fromLatin1(app::kProductName), offer.version));
    if (!offer.body.trimmed().isEmpty()) addText(offer.body, QStringLiteral("mutedSmall"))->setWordWrap(true);
    progress_ = new QProgressBar(this);
    progress_->setObjectName(QStringLiteral("updateProgress"));
    progress_->setTextVisible(false);
    progress_->hide();
    body()->addWidget(progress_);
    status_ = addText(QString(), QStringLiteral("updateStatus"));
    status_->hide();
    error_ = addText(QString(), QStringLiteral("dialogError"));
    error_->setWordWrap(true);
    error_->hide();
    later_ = addButton(QStringLiteral("Later"));
    install_ = addButton(QStringLiteral("Install update"), true);
    connect(later_, &QPushButton::clicked, this, &QDialog::reject);
    connect(install_, &QPushButton::clicked, this, &UpdateDialog::install);
    // A managed copy hides Install, so install() cannot be reached from the button; the installer
    // signals are still connected below.
    if (installer_ && installer_->managed()) {
        // Nothing to offer: the system's package manager owns this copy.
        install_->hide();
        later_->setText(QStringLiteral("Close"));
        error_->setText(QStringLiteral("This copy of QZ Rare is managed by your system's package manager."));
        error_->show();
    }
    // Without an installer only Later does anything; install() also returns early in that case.
    if (!installer_) return;
    connect(installer_, &UpdateInstaller::downloadStarted, this, [this] {
        // A 0..0 range shows Qt's busy indicator until a known size arrives.
        progress_->setRange(0, 0);
        progress_->show();
        setStatus(QStringLiteral("Downloading…"));
    });
    connect(installer_, &UpdateInstaller::downloadProgress, this, [this](qint64 received, qint64 total) {
        // The bar is a real measure when the size is known, a busy bar otherwise.
        if (total > 0) {
            progress_->setRange(0, 1000);
            // The value is scaled to thousandths of the total; for example, 3,000,000 of
            // 12,000,000 bytes gives 250. When total is zero or less, the range is left unchanged,
            // so a busy bar stays busy.
            progress_->setValue(static_cast<int>(received * 1000 / total));
        }
        progress_->show();
        setStatus(QStringLiteral("Downloading…"));
    });
    connect(installer_, &UpdateInstaller::downloadFinished, this, [this] {
        progress_->hide();
        setStatus(QStringLiteral("Installing…"));
    });
    connect(installer_, &UpdateInstaller::installed, this, [this] {
        setStatus(QStringLiteral("Restarting…"));
        // With no hook the installer restarts at once.
        if (!beforeRelaunch_) return installer_->restart();
        // The QPointer lets the answer arrive after the dialog is gone without touching it. Busy
        // stays set while the hook decides, so the dialog cannot be dismissed then.
        beforeRelaunch_([self = QPointer<UpdateDialog>(this)](bool yes) {
            if (!self) return;
            if (!yes) {
                // Installed; the new version starts next time.
                self->setBusy(false);
                self->setStatus(QString());
                return;
            }
            // installer_ is a QPointer, so a deleted installer makes this a no-op.
            if (self->installer_) self->installer_->restart();
        });
    });
    connect(installer_, &UpdateInstaller::failed, this, &UpdateDialog::fail);
}

void UpdateDialog::install() {
    // Repeat clicks are ignored while an install runs, and nothing happens without an installer.
    if (busy_ || !installer_) return;
    setBusy(true);
    error_->hide();
    installer_->downloadAndInstall();
}

void UpdateDialog::reject() {
    // While busy, every reject path, Escape included, is ignored.
    if (!busy_) DialogFrame::reject();
}

void UpdateDialog::setBusy(bool busy) {
    busy_ = busy;
    install_->setEnabled(!busy);
    install_->setText(busy ? QStringLiteral("Installing…") : QStringLiteral("Install update"));
    later_->setVisible(!busy);
    // Progress is hidden only when leaving busy; while busy, the download signals decide whether
    // it shows.
    if (!busy) progress_->hide();
}

void UpdateDialog::setStatus(const QString& status) {
    status_->setText(status);
    // An empty status hides the line, so a cleared status takes no space.
    status_->setVisible(!status.isEmpty());
}

void UpdateDialog::fail(const UpdateFailure& failure) {
    const QString message = updateFailureText(failure);
    qWarning("Update install failed: %s", qUtf8Printable(message));
    setBusy(false);
    setStatus(QString());
    error_->setText(message);
    error_->show();
}

}  // namespace qz
