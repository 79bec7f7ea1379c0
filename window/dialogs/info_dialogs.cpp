/*
 * Provides the start-up tips carousel and the About box on DialogFrame. The tips come from one
 * fixed list of four entries. TipsDialog steps through them with Next, relabels Next on the last
 * tip, and writes the seen flag to the preference store however it closes; tipsDue reads that flag
 * at the next start. The About lines and address are build-time macros with defaults, and its link
 * tries the host's opener before the desktop's.
 */
#include "window/dialogs/info_dialogs.h"

#include <QDesktopServices>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include "window/host/app_config.h"
#include "window/shell/brand.h"

#ifndef QZ_ABOUT_LINE1
// Each default applies only when the build does not define the macro itself.
#define QZ_ABOUT_LINE1 "Made by Orvanta for recruiting teams."
#endif
#ifndef QZ_ABOUT_LINE2
#define QZ_ABOUT_LINE2 "QZ Rare, a desktop spreadsheet app simpler than Excel."
#endif
#ifndef QZ_ABOUT_LINE3
#define QZ_ABOUT_LINE3 "© Orvanta. All rights reserved."
#endif
#ifndef QZ_ABOUT_URL
#define QZ_ABOUT_URL "https://orvanta.com"
#endif

namespace qz {

const std::array<Tip, 4>& tips() {
    // A function-local static, built on first call and shared by every caller, so tip indexes stay
    // stable.
    static const std::array<Tip, 4> list{{
        {QStringLiteral("Start from a recruiter template"),
         QStringLiteral("File > New from Template has a placement tracker, a commission sheet, and a goals workbook, "
                        "with sample names you can replace.")},
        {QStringLiteral("Charts and summaries"),
         QStringLiteral("Select a table and use Insert > Quick Chart to get a recommended column, bar, or line chart. "
                        "Data > Pivot Summary groups numbers the way a pivot table would.")},
        {QStringLiteral("Import a CSV and add dropdowns"),
         QStringLiteral("Data > Import CSV walks through the delimiter and header row. Data > Data Validation adds a "
                        "dropdown list to a cell, such as Submitted or Interview.")},
        {QStringLiteral("Print to fit the page"),
         QStringLiteral("Page Layout > Page Setup lets you pick the paper size and shrink the sheet to fit the width "
                        "of the page, or the whole page, before you print.")},
    }};
    return list;
}

// A missing key counts as not seen, and any stored value other than "1" also brings the tips back.
bool tipsDue(const PrefStore& prefs) { return prefs.get(kTipsSeenKey).value_or(QString()) != QLatin1String("1"); }

TipsDialog::TipsDialog(QWidget* parent, std::shared_ptr<PrefStore> prefs)
    : DialogFrame(parent, QStringLiteral("tipsDialog"), QString()), prefs_(std::move(prefs)) {
    // The kicker line sits above the tip's title, which is the heading.
    heading()->setText(QStringLiteral("Welcome to QZ Rare"));
    heading()->setObjectName(QStringLiteral("dialogKicker"));
    title_ = addText(QString(), QStringLiteral("dialogHeading"));
    text_ = addText(QString());
    counter_ = addText(QString(), QStringLiteral("mutedSmall"));
    // Close is added first so that Next, the primary button, ends up rightmost.
    close_ = addButton(QStringLiteral("Close"));
    next_ = addButton(QStringLiteral("Next"), true);
    connect(close_, &QPushButton::clicked, this, &QDialog::reject);
    connect(next_, &QPushButton::clicked, this, [this] {
        // Next advances until the last tip. There it accepts, which goes through done() and marks
        // the tips seen.
        if (index_ + 1 < static_cast<int>(tips().size())) showTip(index_ + 1);
        else accept();
    });
    showTip(0);
}

void TipsDialog::showTip(int index) {
    index_ = index;
    // The index is not checked here; callers pass 0, or index_ + 1 only while it is below the list
    // size.
    const Tip& tip = tips()[static_cast<std::size_t>(index)];
    setWindowTitle(tip.title);
    title_->setText(tip.title);
    text_->setText(tip.body);
    // The counter is 1-based, so index 0 shows "1 of 4".
    counter_->setText(QStringLiteral("%1 of %2").arg(index + 1).arg(tips().size()));
    next_->setText(index + 1 == static_cast<int>(tips().size()) ? QStringLiteral("Get started") : QStringLiteral("Next"));
}

void TipsDialog::done(int result) {
    // With a null store the flag is skipped, but the dialog still closes.
    if (prefs_) prefs_->set(kTipsSeenKey, QStringLiteral("1"));
    DialogFrame::done(result);
}

AboutInfo aboutInfo() {
    return {{QStringLiteral(QZ_ABOUT_LINE1), QStringLiteral(QZ_ABOUT_LINE2), QStringLiteral(QZ_ABOUT_LINE3)},
            QStringLiteral(QZ_ABOUT_URL)};
}

AboutDialog::AboutDialog(QWidget* parent, const AboutInfo& info, HostApi* host)
    : DialogFrame(parent, QStringLiteral("aboutDialog"), QStringLiteral("About QZ Rare")) {
    // The heading label is hidden, but the heading text remains the window title and the panel's
    // accessible name; the icon and wordmark take its place.
    heading()->hide();
    auto* icon = new QLabel(this);
    icon->setPixmap(appIcon().pixmap(48, 48));
    icon->setAlignment(Qt::AlignHCenter);
    body()->addWidget(icon);
    mark_ = new Wordmark(22, this);
    mark_->setAlignment(Qt::AlignHCenter);
    body()->addWidget(mark_);
    addText(QStringLiteral("Version %1").arg(QString::fromLatin1(app::kVersion)), QStringLiteral("aboutVersion"))
        ->setAlignment(Qt::AlignHCenter);
    for (const QString& line : info.lines) addText(line, QStringLiteral("mutedSmall"))->setAlignment(Qt::AlignHCenter);
    link_ = new QPushButton(info.address, this);
    link_->setObjectName(QStringLiteral("aboutLink"));
    link_->setProperty("flat-text", true);
    link_->setCursor(Qt::PointingHandCursor);
    body()->addWidget(link_, 0, Qt::AlignHCenter);
    const QString address = info.address;
    // Captures the host pointer and a copy of the address rather than the dialog, so the handler
    // uses none of the dialog's members.
    connect(link_, &QPushButton::clicked, this, [host, address] {
        try {
            // With a host, the handler ends after host->openUrl. A HostError from it falls through
            // to QDesktopServices, as does a null host.
            if (host) return host->openUrl(address);
        } catch (const HostError&) {
            // fall through to the desktop's opener
        }
        QDesktopServices::openUrl(QUrl(address));
    });
    connect(addButton(QStringLiteral("Close"), true), &QPushButton::clicked, this, &QDialog::reject);
}

}  // namespace qz
