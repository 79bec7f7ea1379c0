/*
 * Builds the two list-choice dialogs on DialogFrame: one row per recent file and one card per
 * template. Each row or card is a push button made by twoLineButton, with a bold title above or
 * beside a muted detail line. Clicking one emits chosen with that file or template id, but the
 * dialog does not close itself on a choice. The buttons are kept in entries_ and cards_ in
 * creation order so callers can reach them.
 */
#include "window/dialogs/list_dialogs.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace qz {

namespace {

// A line cut in the middle when it does not fit (a path keeps its folder's
// start and its file name); the whole text stays in the tooltip.
class ElidedLabel : public QLabel {
public:
    // The text is kept in full_ because the shown text is replaced by an elided copy on every
    // resize, and eliding that copy again would lose characters for good. The Ignored horizontal
    // policy lets the layout shrink the label below its text width, down to the 40-pixel minimum.
    ElidedLabel(const QString& text, QWidget* parent) : QLabel(parent), full_(text) {
        setToolTip(text);
        setMinimumWidth(40);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        QLabel::setText(text);
    }

protected:
    void resizeEvent(QResizeEvent* e) override {
        // Elides against the current width each time, so widening the label brings back text
        // hidden earlier. Eliding in the middle keeps both ends of the string.
        QLabel::setText(fontMetrics().elidedText(full_, Qt::ElideMiddle, width()));
        QLabel::resizeEvent(e);
    }

private:
    QString full_;
};

// A button holding a bold first line and a muted second one.
QPushButton* twoLineButton(QWidget* parent, const QString& title, const QString& detail, Qt::Orientation flow) {
    auto* button = new QPushButton(parent);
    button->setObjectName(QStringLiteral("listEntry"));
    button->setAccessibleName(title);
    // Vertical stacks title over detail, as the template cards do; horizontal puts them side by
    // side, as the recent-file rows do.
    auto* layout = flow == Qt::Vertical ? static_cast<QBoxLayout*>(new QVBoxLayout(button))
                                        : static_cast<QBoxLayout*>(new QHBoxLayout(button));
    layout->setContentsMargins(10, 6, 10, 6);
    auto* main = new QLabel(QStringLiteral("<b>%1</b>").arg(title.toHtmlEscaped()), button);
    // Only the side-by-side form elides; the stacked detail wraps instead.
    QLabel* small = flow == Qt::Vertical ? new QLabel(detail, button) : new ElidedLabel(detail, button);
    small->setObjectName(QStringLiteral("mutedSmall"));
    small->setWordWrap(flow == Qt::Vertical);
    // The labels pass mouse events through, so a click anywhere on the row reaches the button.
    for (QLabel* l : {main, small}) l->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(main);
    // Stretch factor 1 gives the detail label the space left after the title.
    layout->addWidget(small, 1);
    // The button's own size hint ignores the layout inside it, so the minimum height comes from
    // the layout to keep both lines visible.
    button->setMinimumHeight(layout->sizeHint().height());
    return button;
}

}  // namespace

OpenRecentDialog::OpenRecentDialog(QWidget* parent, const QList<RecentFile>& files)
    : DialogFrame(parent, QStringLiteral("openRecentDialog"), QStringLiteral("Open Recent"), 560) {
    // An empty list shows a line of text instead of an empty scroll area; the Close button is
    // added in both cases.
    if (files.isEmpty()) {
        addText(QStringLiteral("No recent files yet."));
    } else {
        auto* scroll = new QScrollArea(this);
        scroll->setWidgetResizable(true);
        // The list is capped at 240 pixels; longer lists scroll.
        scroll->setMaximumHeight(240);
        scroll->setFrameShape(QFrame::NoFrame);
        auto* list = new QWidget(scroll);
        auto* rows = new QVBoxLayout(list);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(2);
        for (const RecentFile& file : files) {
            QPushButton* entry = twoLineButton(list, file.name, file.path, Qt::Horizontal);
            entry->setToolTip(file.path);
            // The file is captured by value, so the emitted entry does not depend on the list
            // passed to the constructor.
            connect(entry, &QPushButton::clicked, this, [this, file] { emit chosen(file); });
            rows->addWidget(entry);
            entries_ << entry;
        }
        // The trailing stretch keeps the rows packed at the top when they do not fill the area.
        rows->addStretch(1);
        scroll->setWidget(list);
        body()->addWidget(scroll);
    }
    connect(addButton(QStringLiteral("Close"), true), &QPushButton::clicked, this, &QDialog::reject);
}

TemplateDialog::TemplateDialog(QWidget* parent, const std::vector<TemplateSpec>& templates)
    : DialogFrame(parent, QStringLiteral("templateDialog"), QStringLiteral("New from template"), 420) {
    addText(QStringLiteral("These workbooks use invented example names only. Replace them with your own records."));
    for (const TemplateSpec& spec : templates) {
        QPushButton* card = twoLineButton(this, QString::fromStdString(spec.name), QString::fromStdString(spec.blurb),
                                          Qt::Vertical);
        const QString id = QString::fromStdString(spec.id);
        connect(card, &QPushButton::clicked, this, [this, id] { emit chosen(id); });
        body()->addWidget(card);
        cards_ << card;
    }
    connect(addButton(QStringLiteral("Cancel")), &QPushButton::clicked, this, &QDialog::reject);
}

}  // namespace qz
