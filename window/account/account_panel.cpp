/*
 * Builds the account dialog, whose content depends on the client's state: signed out, signing in,
 * or signed in with sync either ready or waiting for a passphrase. Each client state change and
 * each finished operation rebuilds the content from scratch, carrying over any typed passphrase
 * text. Operations go through run, which marks the panel busy and disables the listed actions.
 * When the callback arrives, run stores its text in result_ and rebuilds, so the note shows that
 * result in place of the client's own message.
 */
#include "window/account/account_panel.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace qz {

namespace {

// Minimum length for choosing a new passphrase; unlocking needs only a non-empty one.
constexpr int kMinPassphrase = 8;

// Appends a word-wrapped label with the given object name to the layout and returns it.
QLabel* text(QWidget* parent, QVBoxLayout* layout, const QString& t, const QString& name = QStringLiteral("dialogBody")) {
    auto* label = new QLabel(t, parent);
    label->setObjectName(name);
    label->setWordWrap(true);
    layout->addWidget(label);
    return label;
}

}  // namespace

QString accountNoteText(const QString& failureOrMessage) {
    if (failureOrMessage == kOfflineText) return QStringLiteral("You're offline. Settings will sync when you're back online.");
    // An empty note is hidden by rebuild, so a cancelled operation shows nothing.
    if (failureOrMessage == kCancelledText) return QString();
    return failureOrMessage;
}

AccountPanel::AccountPanel(QWidget* parent, AccountClient& client, SettingsSync& sync, AccountPanelTexts texts,
                           std::function<void(const QUrl&)> openBrowser)
    : DialogFrame(parent, QStringLiteral("accountPanel"), QString(), 420),
      client_(client),
      sync_(sync),
      texts_(std::move(texts)),
      openBrowser_(std::move(openBrowser)) {
    // The heading row: the eyebrow and heading go into the content; a "×" closes.
    heading()->hide();
    auto* close = new QPushButton(QStringLiteral("×"), this);
    close->setObjectName(QStringLiteral("panelClose"));
    close->setAccessibleName(QStringLiteral("Close"));
    close->setToolTip(QStringLiteral("Close"));
    close->setProperty("flat-text", true);
    // This row stays in body() across rebuilds, because only content_ is replaced.
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    auto* top = new QHBoxLayout;
    top->addStretch(1);
    top->addWidget(close);
    body()->addLayout(top);
    // Every state change rebuilds the whole content, so no widget from an earlier state survives.
    connect(&client_, &AccountClient::stateChanged, this, &AccountPanel::rebuild);
    rebuild();
}

// findChildren also finds buttons in old content that is waiting for deletion. isVisibleTo skips
// them because rebuild hides that content first. The first visible match is returned.
QPushButton* AccountPanel::button(const QString& label) const {
    for (QPushButton* b : findChildren<QPushButton*>())
        if (b->text() == label && b->isVisibleTo(this)) return b;
    return nullptr;
}

void AccountPanel::rebuild() {
    // Captured before fields_ is cleared, then restored by position into the new passphrase
    // fields, so a rebuild while typing keeps the input.
    const QStringList typed = [&] {
        QStringList t;
        for (QLineEdit* f : fields_) t << f->text();
        return t;
    }();
    if (content_) {
        // The old content may hold the button whose click led here.
        content_->hide();
        content_->deleteLater();
    }
    // These pointed into the old content, so they must not be touched after it goes.
    fields_.clear();
    actions_.clear();
    submit_ = nullptr;
    content_ = new QWidget(this);
    auto* layout = new QVBoxLayout(content_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    body()->addWidget(content_);

    const AccountState& s = client_.state();
    const bool signedIn = s.status == kSignedIn;
    text(content_, layout, QStringLiteral("Orvanta"), QStringLiteral("panelEyebrow"));
    text(content_, layout, signedIn ? QStringLiteral("Signed in as ") + s.displayName : QStringLiteral("Sign in to Orvanta"),
         QStringLiteral("dialogHeading"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto addAction = [&](const QString& label, bool primary, std::function<void()> act) {
        auto* b = new QPushButton(label, content_);
        // With autoDefault off, a focused button does not become the dialog's default for Enter.
        b->setAutoDefault(false);
        b->setProperty(primary ? "primary" : "flat-text", true);
        connect(b, &QPushButton::clicked, this, std::move(act));
        buttons->addWidget(b);
        return b;
    };

    if (s.status == kSignedOut) {
        text(content_, layout,
             QStringLiteral("Optional and free. %1 works fully without an account. Signing in keeps %2 in step with your "
                            "other computers. %3")
                 .arg(texts_.appName, texts_.synced, texts_.localData));
        text(content_, layout,
             QStringLiteral("You sign in with a passkey (Touch ID, Windows Hello, or your phone). There is no password."),
             QStringLiteral("mutedSmall"));
        // "Not now", "Cancel" and "Manage account…" are not added to actions_, so they stay
        // clickable while an operation runs.
        addAction(QStringLiteral("Not now"), false, [this] { reject(); });
        actions_ << addAction(QStringLiteral("Sign in with a passkey…"), true,
                              [this] { run([this](AccountDone d) { client_.signIn(d); }); });
    } else if (s.status == kSigningIn) {
        text(content_, layout,
             QStringLiteral("Finish signing in with your passkey in the browser window that just opened, then come back here."));
        addAction(QStringLiteral("Cancel"), false, [this] { client_.cancelSignIn(); });
    } else {
        // Any status other than signed out or signing in reaches this branch.
        if (s.vault == QLatin1String("ready")) {
            text(content_, layout,
                 QStringLiteral("%1 keeps %2 in step with your other computers, end-to-end encrypted. %3")
                     .arg(texts_.appName, texts_.synced, texts_.localData));
            QString when = QStringLiteral("Not synced yet.");
            // Offline takes precedence over the last sync time; with neither, the text stays "Not
            // synced yet.".
            if (s.offline) {
                when = QStringLiteral("Offline. Changes will sync when you're back online.");
            } else if (s.lastSync) {
                // lastSync holds milliseconds since the epoch, shown as a locale date in the MMM
                // d, yyyy pattern plus a short locale time.
                const QDateTime at = QDateTime::fromMSecsSinceEpoch(*s.lastSync);
                when = QStringLiteral("Last synced %1 %2.")
                           .arg(QLocale().toString(at.date(), QStringLiteral("MMM d, yyyy")),
                                QLocale().toString(at.time(), QLocale::ShortFormat));
            }
            text(content_, layout, when, QStringLiteral("mutedSmall"));
            actions_ << addAction(QStringLiteral("Sync now"), false, [this] {
                run([this](AccountDone d) { sync_.syncNow(d); }, QStringLiteral("Settings are up to date."));
            });
        } else {
            // The form appears whenever the vault is not "ready", covering both the first setup
            // and unlocking.
            buildPassphraseForm(layout);
            for (int i = 0; i < fields_.size() && i < typed.size(); ++i) fields_[i]->setText(typed[i]);
        }
        addAction(QStringLiteral("Manage account…"), false, [this] {
            if (openBrowser_) openBrowser_(QUrl(client_.origin()));
        });
        actions_ << addAction(QStringLiteral("Sign out"), false, [this] { run([this](AccountDone d) { client_.signOut(d); }); });
        // The form creates submit_ inside content_; it is moved to the end of the button row,
        // after "Sign out".
        if (submit_) {
            buttons->addWidget(submit_);
            actions_ << submit_;
        }
    }
    layout->addLayout(buttons);
    // An operation's own result takes precedence over the client's message. Either one passes
    // through accountNoteText before showing.
    note_ = text(content_, layout, accountNoteText(result_.isEmpty() ? s.message : result_), QStringLiteral("dialogError"));
    note_->setVisible(!note_->text().isEmpty());
    // The new buttons are created enabled, so the current busy state must be applied to them
    // again.
    setBusy(busy_);
    content_->show();
    // Resizes the dialog to fit content that differs in size between states.
    adjustSize();
}

void AccountPanel::buildPassphraseForm(QVBoxLayout* layout) {
    // The form is built only when the vault is not ready, so "locked" means unlock with one field;
    // any other value means setup with two fields.
    const bool setup = client_.state().vault != QLatin1String("locked");
    text(content_, layout,
         setup ? QStringLiteral("Choose a sync passphrase. %1 encrypts your settings on this computer before they are sent, so "
                                "only your computers can read them. You'll type it once on each computer. We can't see it or "
                                "recover it.")
                     .arg(texts_.appName)
               : QStringLiteral("Enter your sync passphrase to turn on encrypted sync on this computer. It's the one you "
                                "chose on your first computer."));
    const QStringList placeholders = setup ? QStringList{QStringLiteral("Sync passphrase"), QStringLiteral("Type it again")}
                                           : QStringList{QStringLiteral("Sync passphrase")};
    for (const QString& p : placeholders) {
        auto* field = new QLineEdit(content_);
        field->setEchoMode(QLineEdit::Password);
        field->setPlaceholderText(p);
        layout->addWidget(field);
        fields_ << field;
    }
    text(content_, layout,
         setup ? QStringLiteral("At least 8 characters. A few unrelated words works well.")
               : QStringLiteral("Forgot it? Reset encrypted sync on your account page, then choose a new one."),
         QStringLiteral("mutedSmall"));
    submit_ = new QPushButton(setup ? QStringLiteral("Turn on encrypted sync") : QStringLiteral("Unlock sync"), content_);
    submit_->setProperty("primary", true);
    submit_->setAutoDefault(false);
    // Only the first field's length counts here. With setup, 7 characters leave the button
    // disabled and 8 enable it; the confirmation is compared only on click.
    auto refreshSubmit = [this, setup] {
        const int length = static_cast<int>(fields_.first()->text().size());
        submit_->setEnabled(!busy_ && (setup ? length >= kMinPassphrase : length > 0));
    };
    for (QLineEdit* f : fields_) connect(f, &QLineEdit::textChanged, this, refreshSubmit);
    connect(submit_, &QPushButton::clicked, this, [this, setup] {
        const QString phrase = fields_.first()->text();
        // The mismatch is reported without calling the sync. Since it is a failure, the fields are
        // not cleared and the rebuild restores both typed values.
        if (setup && fields_.size() > 1 && fields_[1]->text() != phrase) {
            showResult(AccountFailure{QStringLiteral("The two passphrases don't match.")}, {});
            return;
        }
        run(
            [this, setup, phrase](AccountDone d) {
                if (setup) sync_.setupPassphrase(phrase, d);
                else sync_.unlock(phrase, d);
            },
            QStringLiteral("Encrypted sync is on."));
    });
    // Sets the starting enabled state before any text is typed.
    refreshSubmit();
}

void AccountPanel::run(const std::function<void(AccountDone)>& operation, const QString& success) {
    // A second request while one is running is dropped, so double clicks never start two
    // operations.
    if (busy_) return;
    // Cleared so that an earlier result does not stay in the note while this operation runs.
    result_.clear();
    setBusy(true);
    QPointer<AccountPanel> self(this);
    operation([self, success](std::optional<AccountFailure> failure) {
        // The callback may arrive after the panel is destroyed; the QPointer becomes null and the
        // result is dropped.
        if (!self) return;
        self->setBusy(false);
        self->showResult(failure, success);
    });
}

void AccountPanel::showResult(const std::optional<AccountFailure>& failure, const QString& success) {
    result_ = failure ? failure->text : success;
    // Fields are cleared only on a success that has its own text, such as a passphrase or a sync.
    // Sign in and sign out pass no success text, so typed text is kept.
    if (!failure && !success.isEmpty()) {
        for (QLineEdit* f : fields_) f->clear();
    }
    rebuild();
}

void AccountPanel::setBusy(bool busy) {
    busy_ = busy;
    // Runs before the submit check below, so when not busy submit_ is first enabled through
    // actions_ and then limited by the length rule.
    for (QPushButton* b : actions_) b->setEnabled(!busy);
    if (submit_) {
        // Restores the label that matches the vault state, as chosen in buildPassphraseForm.
        submit_->setText(busy ? QStringLiteral("Working…")
                              : client_.state().vault == QLatin1String("locked") ? QStringLiteral("Unlock sync")
                                                                                 : QStringLiteral("Turn on encrypted sync"));
        if (!busy && !fields_.isEmpty()) {
            const int length = static_cast<int>(fields_.first()->text().size());
            // Uses the same length rule as refreshSubmit. While busy, submit_ stays disabled
            // through the loop above, because rebuild adds it to actions_.
            submit_->setEnabled(client_.state().vault == QLatin1String("locked") ? length > 0 : length >= kMinPassphrase);
        }
    }
}

}  // namespace qz
