// The banner under the title bar for changes made to the open file on disk:
// a conflict with "Reload" and "Keep mine", or a notice with "OK".
#pragma once

#include <QFrame>

#include "services/activity/change_watcher.h"

class QLabel;
class QPushButton;

namespace qz {

class ChangeBanner : public QFrame {
    Q_OBJECT
public:
    ChangeBanner(ChangeWatcher& watcher, QWidget* parent = nullptr);
    void refresh();

    QLabel* text() const { return text_; }
    QPushButton* reloadButton() const { return reload_; }
    QPushButton* keepButton() const { return keep_; }
    QPushButton* okButton() const { return ok_; }

private:
    ChangeWatcher& watcher_;
    QLabel* text_;
    QPushButton* reload_;
    QPushButton* keep_;
    QPushButton* ok_;
};

}  // namespace qz
