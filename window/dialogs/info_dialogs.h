// The tips shown at start until seen, and the About box.
#pragma once

#include <QString>
#include <QStringList>
#include <array>
#include <memory>

#include "window/dialogs/dialog_frame.h"
#include "window/host/host_api.h"
#include "window/prefs/pref_store.h"

class QLabel;
class QPushButton;

namespace qz {

class Wordmark;

inline const QString kTipsSeenKey = QStringLiteral("cellvane.tips.seen");

struct Tip {
    QString title;
    QString body;
};
const std::array<Tip, 4>& tips();
// Whether the tips should open at start ("1" stored means seen).
bool tipsDue(const PrefStore& prefs);

class TipsDialog : public DialogFrame {
    Q_OBJECT
public:
    TipsDialog(QWidget* parent, std::shared_ptr<PrefStore> prefs);
    int index() const { return index_; }
    QPushButton* nextButton() const { return next_; }
    QPushButton* closeButton() const { return close_; }
    QLabel* counter() const { return counter_; }

protected:
    void done(int result) override;  // every way of closing marks the tips seen

private:
    void showTip(int index);

    std::shared_ptr<PrefStore> prefs_;
    int index_ = 0;
    QLabel* title_;
    QLabel* text_;
    QLabel* counter_;
    QPushButton* close_;
    QPushButton* next_;
};

// The maker's lines and web address shown in About. Settings fixed when the
// program is built (the build may override them with QZ_ABOUT_LINE1…3 and
// QZ_ABOUT_URL), never taken from a file or the network.
struct AboutInfo {
    QStringList lines;
    QString address;
};
AboutInfo aboutInfo();

class AboutDialog : public DialogFrame {
    Q_OBJECT
public:
    // `host` may be null: the address then opens through the desktop's own opener.
    AboutDialog(QWidget* parent, const AboutInfo& info, HostApi* host);
    QPushButton* linkButton() const { return link_; }
    Wordmark* wordmark() const { return mark_; }

private:
    QPushButton* link_;
    Wordmark* mark_;
};

}  // namespace qz
