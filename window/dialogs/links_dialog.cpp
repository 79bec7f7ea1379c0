/*
 * Lists the workbook's external links in a grid that is rebuilt from scratch whenever the link
 * commands or the document report a change. Each row shows the link's name and path, its status
 * label, and buttons that call LinkCommands by link index, while Update all calls
 * LinkCommands::updateAll directly. rows() and the per-row button lists mirror the grid in display
 * order.
 */
#include "window/dialogs/links_dialog.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "window/documents/file_rules.h"

namespace qz {

EditLinksDialog::EditLinksDialog(QWidget* parent, DocumentController& controller, LinkCommands& links)
    : DialogFrame(parent, QStringLiteral("editLinksDialog"), QStringLiteral("Edit Links"), 560),
      c_(controller),
      links_(links) {
    addText(QStringLiteral("These workbooks are used by formulas in this file. Sources are opened read-only."));
    empty_ = addText(QStringLiteral("This workbook does not link to other files."));
    table_ = new QWidget(this);
    body()->addWidget(table_);
    updateAll_ = addButton(QStringLiteral("Update all"));
    connect(updateAll_, &QPushButton::clicked, &links_, &LinkCommands::updateAll);
    connect(addButton(QStringLiteral("Close"), true), &QPushButton::clicked, this, &QDialog::reject);
    connect(&links_, &LinkCommands::linksChanged, this, &EditLinksDialog::rebuild);
    connect(&c_, &DocumentController::documentChanged, this, &EditLinksDialog::rebuild);
    rebuild();
}

QList<QPair<QString, QString>> EditLinksDialog::rows() const { return rows_; }

void EditLinksDialog::rebuild() {
    // The old layout must be deleted before a new QGridLayout can be installed on table_. The
    // direct child widgets are deleted next, which clears the previous labels and buttons.
    delete table_->layout();
    qDeleteAll(table_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
    rows_.clear();
    rowUpdates_.clear();
    rowChanges_.clear();
    const Workbook* wb = c_.workbook();
    // Copies the link list; a null workbook or a missing link list reads as no links.
    const std::vector<ExternalLink> links = wb && wb->externalLinks ? *wb->externalLinks : std::vector<ExternalLink>{};
    // With no links, only the empty message shows, and the header-only grid is built but hidden.
    empty_->setVisible(links.empty());
    table_->setVisible(!links.empty());
    updateAll_->setVisible(!links.empty());
    auto* grid = new QGridLayout(table_);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("<b>Source</b>"), table_), 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("<b>Status</b>"), table_), 0, 1);
    int row = 1;
    for (const ExternalLink& link : links) {
        const QString name = QString::fromStdString(link.displayName);
        // Shows the resolved path when it is known, else the stored target.
        const QString where = QString::fromStdString(link.resolvedPath.value_or(link.target));
        // Name and path are HTML-escaped because the label renders rich text.
        auto* source = new QLabel(QStringLiteral("<b>%1</b><br><small>%2</small>").arg(name.toHtmlEscaped(), where.toHtmlEscaped()),
                                  table_);
        const QString status = linkStatusLabel(link.status);
        grid->addWidget(source, row, 0);
        grid->addWidget(new QLabel(status, table_), row, 1);
        auto* update = new QPushButton(QStringLiteral("Update"), table_);
        auto* change = new QPushButton(QStringLiteral("Change Source…"), table_);
        // The buttons carry the link's own index, which need not equal its grid row.
        const int index = link.index;
        // Queued: the row's buttons are rebuilt by the change they cause.
        connect(update, &QPushButton::clicked, &links_, [this, index] { links_.updateOne(index); }, Qt::QueuedConnection);
        connect(change, &QPushButton::clicked, &links_, [this, index] { links_.changeSource(index); }, Qt::QueuedConnection);
        grid->addWidget(update, row, 2);
        grid->addWidget(change, row, 3);
        // rows_ and both button lists are appended in the same order, so entry i of each belongs
        // to the same link. rowUpdateButton and rowChangeButton return null past the end.
        rows_ << qMakePair(name, status);
        rowUpdates_ << update;
        rowChanges_ << change;
        ++row;
    }
}

}  // namespace qz
