// The bot indicator in the title bar (label, unseen badge, connected dot and
// busy mark) and its popover: the relay line, the bots, the recent activity
// and the "Pause bot edits" check box.
#pragma once

#include <QFrame>
#include <QPushButton>

#include "services/activity/activity_registry.h"

class QCheckBox;
class QLabel;
class QProgressBar;
class QVBoxLayout;

namespace qz {

// The popover's relay line for a relay status; empty when the relay is off.
QString relayLine(const QString& status);

class BotPopover : public QFrame {
    Q_OBJECT
public:
    BotPopover(ActivityRegistry& registry, QWidget* anchor);
    ~BotPopover() override;
    void open();
    void close();
    bool isOpen() const { return open_; }
    void refresh();
    QCheckBox* pauseBox() const { return pause_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();
    ActivityRegistry& registry_;
    QWidget* anchor_;
    QVBoxLayout* rows_;
    QCheckBox* pause_;
    QLabel* pauseNote_;
    bool open_ = false;
};

class BotIndicator : public QPushButton {
    Q_OBJECT
public:
    BotIndicator(ActivityRegistry& registry, QWidget* parent = nullptr);
    void refresh();
    void togglePopover();

    QLabel* label() const { return label_; }
    QLabel* badge() const { return badge_; }
    QWidget* dot() const { return dot_; }
    QProgressBar* busyMark() const { return busy_; }
    BotPopover* popover() const { return popover_; }

private:
    ActivityRegistry& registry_;
    QLabel* label_;
    QLabel* badge_;
    QWidget* dot_;
    QProgressBar* busy_;
    BotPopover* popover_;
};

}  // namespace qz
