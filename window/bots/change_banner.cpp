/*
 * Shows a ChangeWatcher's state as a banner and sends its three buttons to the watcher's
 * reloadConflict, keepMine and dismissNotice. It rebuilds on each of the watcher's changed
 * signals, and its visibility is derived from that state, never set by callers.
 */
#include "window/bots/change_banner.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace qz {

ChangeBanner::ChangeBanner(ChangeWatcher& watcher, QWidget* parent) : QFrame(parent), watcher_(watcher) {
    setObjectName(QStringLiteral("changeBanner"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 6, 12, 6);
    text_ = new QLabel(this);
    text_->setWordWrap(true);
    layout->addWidget(text_, 1);
    reload_ = new QPushButton(QStringLiteral("Reload"), this);
    reload_->setProperty("primary", true);
    keep_ = new QPushButton(QStringLiteral("Keep mine"), this);
    ok_ = new QPushButton(QStringLiteral("OK"), this);
    for (QPushButton* b : {reload_, keep_, ok_}) layout->addWidget(b);
    connect(reload_, &QPushButton::clicked, &watcher_, &ChangeWatcher::reloadConflict);
    connect(keep_, &QPushButton::clicked, &watcher_, &ChangeWatcher::keepMine);
    connect(ok_, &QPushButton::clicked, &watcher_, &ChangeWatcher::dismissNotice);
    connect(&watcher_, &ChangeWatcher::changed, this, &ChangeBanner::refresh);
    refresh();
}

// Example: no conflict and notice "Saved elsewhere" shows that text with only OK; no conflict and
// an empty notice hides the whole banner; a conflict shows Reload and Keep mine whatever the
// notice holds.
void ChangeBanner::refresh() {
    const bool conflict = watcher_.hasConflict();
    const QString notice = watcher_.notice();
    // A decision waiting outranks a passing notice.
    text_->setText(conflict ? watcher_.conflictText() : notice);
    reload_->setVisible(conflict);
    keep_->setVisible(conflict);
    ok_->setVisible(!conflict && !notice.isEmpty());
    setVisible(conflict || !notice.isEmpty());
}

}  // namespace qz
