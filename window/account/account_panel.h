// The account panel (Help > Orvanta Account…): sign in with a passkey, the
// sync passphrase, sync now and sign out, with texts for each state.
#pragma once

#include <QPointer>

#include "services/account/account_client.h"
#include "services/sync/settings_sync.h"
#include "window/dialogs/dialog_frame.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace qz {

struct AccountPanelTexts {
    QString appName = QStringLiteral("QZ Rare");
    QString synced = QStringLiteral("your theme, color palette and view preferences");
    QString localData = QStringLiteral("Your spreadsheets never leave this computer.");
};

class AccountPanel : public DialogFrame {
    Q_OBJECT
public:
    // `openBrowser` opens the account page for "Manage account…".
    AccountPanel(QWidget* parent, AccountClient& client, SettingsSync& sync, AccountPanelTexts texts,
                 std::function<void(const QUrl&)> openBrowser);

    // The button of that text in the panel as it stands, if shown.
    QPushButton* button(const QString& text) const;
    QLabel* note() const { return note_; }
    QList<QLineEdit*> passphraseFields() const { return fields_; }
    bool busy() const { return busy_; }

private:
    void rebuild();
    void buildPassphraseForm(QVBoxLayout* layout);
    void run(const std::function<void(AccountDone)>& operation, const QString& success = {});
    void showResult(const std::optional<AccountFailure>& failure, const QString& success);
    void setBusy(bool busy);

    AccountClient& client_;
    SettingsSync& sync_;
    AccountPanelTexts texts_;
    std::function<void(const QUrl&)> openBrowser_;
    QWidget* content_ = nullptr;
    QLabel* note_ = nullptr;
    QList<QLineEdit*> fields_;
    QList<QPushButton*> actions_;  // disabled while an operation runs
    QPushButton* submit_ = nullptr;
    QString result_;               // the last operation's own text
    bool busy_ = false;
};

// The note under the panel: "Offline" and "cancelled" read as people expect.
QString accountNoteText(const QString& failureOrMessage);

}  // namespace qz
