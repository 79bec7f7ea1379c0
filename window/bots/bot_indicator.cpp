/*
 * Builds the title-bar bot indicator button and its popover from an ActivityRegistry. The
 * indicator re-reads the registry's summary on every changed signal. It sets its caption, unseen
 * badge, connected dot, busy mark and visibility, and refreshes the popover when it is open. The
 * popover is a frame over the anchor's top-level window. Opening it marks activity seen, rebuilds
 * its rows and installs an application-wide event filter. The filter closes the popover on Escape
 * or on a press outside it and its anchor, and moves it when the window resizes. The pause check
 * box mirrors the registry's hold state.
 */
#include "window/bots/bot_indicator.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QVBoxLayout>

#include "services/relay/relay_connection.h"
#include "window/appearance/placement.h"

namespace qz {

namespace {

QLabel* makeLabel(const QString& s, const char* name, QWidget* parent) {
    auto* l = new QLabel(s, parent);
    l->setObjectName(QString::fromLatin1(name));
    return l;
}

// Items are taken from the front until none remain. Nested row layouts are emptied first, so their
// labels are deleted as well, and each widget goes away immediately rather than lingering next to
// the new rows.
void clearLayout(QLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        // Rows hold only labels, never the widget whose event is being handled.
        if (QLayout* inner = item->layout()) clearLayout(inner);
        delete item->widget();
        delete item;
    }
}

// An unparseable timestamp gives empty text instead of a wrong relative time.
QString eventTime(const ActivityEntry& e, qint64 now) {
    const auto t = isoMs(e.ts);
    return t ? relativeTime(now, *t) : QString();
}

}  // namespace

// Any status other than the three listed, including kRelayOff, gives empty text, and refresh then
// adds no relay row.
QString relayLine(const QString& status) {
    if (status == kRelayOnline) return QStringLiteral("Bots can reach this app through your Orvanta account.");
    if (status == kRelayConnecting) return QStringLiteral("Connecting the bot relay…");
    if (status == kRelayOffline) return QStringLiteral("Bot relay offline. Retrying…");
    return {};
}

// ---- popover ------------------------------------------------------------------------

BotPopover::BotPopover(ActivityRegistry& registry, QWidget* anchor)
    : QFrame(anchor->window()), registry_(registry), anchor_(anchor) {
    // The frame is parented to the anchor's top-level window, not the anchor, so it can extend
    // past the title bar; place() maps the anchor into that window's coordinates.
    setObjectName(QStringLiteral("botPopover"));
    setAccessibleName(QStringLiteral("Bot activity"));
    setFrameShape(QFrame::StyledPanel);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 10, 12, 10);
    layout->setSpacing(6);
    // Only rows_ is rebuilt on refresh; the pause box and its note stay below it for the popover's
    // whole life.
    rows_ = new QVBoxLayout;
    rows_->setSpacing(4);
    layout->addLayout(rows_);
    pause_ = new QCheckBox(QStringLiteral("Pause bot edits while this file is open"), this);
    pause_->setObjectName(QStringLiteral("botPause"));
    pauseNote_ = makeLabel(QString(), "mutedSmall", this);
    pauseNote_->setWordWrap(true);
    layout->addWidget(pause_);
    layout->addWidget(pauseNote_);
    // The comparison avoids writing the hold back when it already matches; refresh also blocks
    // this signal while it syncs the box.
    connect(pause_, &QCheckBox::toggled, this, [this](bool on) {
        if (on != registry_.hold()) registry_.setHold(on);
    });
    hide();
}

BotPopover::~BotPopover() {
    // A popover destroyed while open removes its application-wide filter here, just as close()
    // would.
    if (open_) qApp->removeEventFilter(this);
}

// refresh runs before place() so adjustSize measures the new rows, and the filter is installed
// before the popover shows so the first outside press already closes it.
void BotPopover::open() {
    if (open_) return;
    open_ = true;
    registry_.markSeen();
    refresh();
    qApp->installEventFilter(this);
    place();
    show();
    raise();
}

void BotPopover::close() {
    if (!open_) return;
    open_ = false;
    qApp->removeEventFilter(this);
    hide();
}

void BotPopover::place() {
    adjustSize();
    QWidget* win = parentWidget();
    const QRect anchor(anchor_->mapTo(win, QPoint(0, 0)), anchor_->size());
    // The anchor's rectangle, in window coordinates, and the popover's size go to placePopupList
    // with the end alignment.
    move(placePopupList(anchor, size(), win->size(), /*alignEnd=*/true));
}

void BotPopover::refresh() {
    clearLayout(rows_);
    const ActivitySummary s = registry_.summary();
    const qint64 now = registry_.referenceTime();
    const RelayConnection* relay = registry_.relay();
    // A missing relay counts as off, which yields no line.
    if (const QString line = relayLine(relay ? relay->status() : kRelayOff); !line.isEmpty())
        rows_->addWidget(makeLabel(line, "botRelayLine", this));

    rows_->addWidget(makeLabel(QStringLiteral("Bots"), "botHeading", this));
    if (s.bots.empty()) rows_->addWidget(makeLabel(QStringLiteral("No bots have connected yet."), "mutedSmall", this));
    // The bot list stops at kBotsShown entries; the recent list is shown in full.
    for (std::size_t i = 0; i < s.bots.size() && i < kBotsShown; ++i) {
        const BotLine& b = s.bots[i];
        auto* row = new QHBoxLayout;
        auto* dot = makeLabel(QStringLiteral("●"), b.connected ? "botDotOn" : "botDotOff", this);
        row->addWidget(dot);
        row->addWidget(makeLabel(b.name, "botName", this));
        if (!b.owner.isEmpty()) row->addWidget(makeLabel(b.owner, "mutedSmall", this));
        row->addStretch(1);
        // A connected bot reads "connected"; any other shows how long ago it was last seen.
        row->addWidget(makeLabel(b.connected ? QStringLiteral("connected") : relativeTime(now, b.lastSeenMs), "mutedSmall", this));
        rows_->addLayout(row);
    }

    rows_->addWidget(makeLabel(QStringLiteral("Recent activity"), "botHeading", this));
    if (s.recent.empty()) rows_->addWidget(makeLabel(QStringLiteral("Nothing yet."), "mutedSmall", this));
    for (const ActivityEntry& e : s.recent) {
        auto* row = new QHBoxLayout;
        // Blocked entries get their own object name, a "blocked" property for styling and an extra
        // mark.
        const bool blocked = e.kind == QLatin1String("blocked");
        row->addWidget(makeLabel(e.bot, "botName", this));
        auto* what = makeLabel(eventText(e), blocked ? "botBlocked" : "botEventText", this);
        what->setProperty("blocked", blocked);
        row->addWidget(what, 1);
        if (blocked) row->addWidget(makeLabel(QStringLiteral("blocked"), "botBlockedMark", this));
        row->addWidget(makeLabel(eventTime(e, now), "mutedSmall", this));
        rows_->addLayout(row);
    }

    // Setting the box while signals are blocked keeps the toggled handler from writing the hold
    // back to the registry.
    const QSignalBlocker quiet(pause_);
    pause_->setChecked(registry_.hold());
    pause_->setEnabled(registry_.canHold());
    pauseNote_->setText(registry_.canHold() ? QStringLiteral("Bots get a clear message instead of changing it.")
                                            : QStringLiteral("Available for files in your QZ Apps folder."));
    // Children created while the popover is hidden appear with it when it is next shown, so only
    // an open popover needs the explicit show and relayout.
    if (!open_) return;
    // Rows added to a visible panel would otherwise appear only after a later turn of the event loop.
    for (QWidget* w : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) w->show();
    layout()->activate();
    place();
}

// The filter sees events for every object in the application, so it never consumes anything except
// Escape.
bool BotPopover::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        close();
        return true;
    }
    if (event->type() == QEvent::MouseButtonPress) {
        const QPoint global = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
        const bool inside = rect().contains(mapFromGlobal(global));
        // A press on the indicator toggles through its own click.
        const bool onAnchor = anchor_->rect().contains(anchor_->mapFromGlobal(global));
        // The press still reaches its target, because the filter returns false; a press on the
        // indicator is left to its click handler, which closes the popover by toggling.
        if (!inside && !onAnchor) close();
    }
    // Only a resize of the popover's own parent window moves the popover, and only while it is
    // open.
    if (event->type() == QEvent::Resize && watched == parentWidget() && open_) place();
    return false;
}

// ---- indicator ------------------------------------------------------------------------

BotIndicator::BotIndicator(ActivityRegistry& registry, QWidget* parent) : QPushButton(parent), registry_(registry) {
    setObjectName(QStringLiteral("botIndicator"));
    setFocusPolicy(Qt::TabFocus);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 2, 8, 2);
    layout->setSpacing(5);
    dot_ = makeLabel(QStringLiteral("●"), "botDotOn", this);
    label_ = makeLabel(QString(), "botLabel", this);
    busy_ = new QProgressBar(this);
    busy_->setObjectName(QStringLiteral("botBusy"));
    // A 0–0 range makes the bar a moving busy mark with no value.
    busy_->setRange(0, 0);   // moving, for as long as a call runs
    busy_->setTextVisible(false);
    busy_->setFixedSize(18, 6);
    busy_->setAccessibleName(QStringLiteral("A bot is working"));
    badge_ = makeLabel(QString(), "botBadge", this);
    for (QWidget* part : {static_cast<QWidget*>(dot_), static_cast<QWidget*>(label_), static_cast<QWidget*>(busy_),
                          static_cast<QWidget*>(badge_)}) {
        // The parts ignore the mouse so every click lands on the button itself.
        part->setAttribute(Qt::WA_TransparentForMouseEvents);
        layout->addWidget(part);
    }
    popover_ = new BotPopover(registry_, this);
    connect(this, &QPushButton::clicked, this, &BotIndicator::togglePopover);
    connect(&registry_, &ActivityRegistry::changed, this, &BotIndicator::refresh);
    refresh();
}

void BotIndicator::togglePopover() {
    if (popover_->isOpen()) popover_->close();
    else popover_->open();
}

void BotIndicator::refresh() {
    const ActivitySummary s = registry_.summary();
    const QString caption = indicatorLabel(s);
    label_->setText(caption);
    setToolTip(caption);
    setAccessibleName(caption);
    const QString badge = badgeText(s.unseen);
    badge_->setText(badge);
    badge_->setVisible(!badge.isEmpty());
    // Example: two bots connected and three unseen hides the dot and shows the badge for 3; with
    // nothing unseen the dot shows whenever a bot is connected.
    dot_->setVisible(s.connected > 0 && s.unseen == 0);
    const RelayConnection* relay = registry_.relay();
    busy_->setVisible(relay && relay->busy());
    setVisible(registry_.indicatorVisible());
    // The button's minimum size follows its inner layout, so the caption, badge and marks are not
    // clipped.
    setMinimumSize(layout()->sizeHint());
    // An open popover rebuilds on the same signal, so its rows track the indicator.
    if (popover_->isOpen()) popover_->refresh();
}

}  // namespace qz
