// Edit Links: one row per link of the workbook with its source, status and
// the actions "Update" and "Change Source…"; "Update all" and "Close".
#pragma once

#include <QList>

#include "window/controller/document_controller.h"
#include "window/dialogs/dialog_frame.h"
#include "window/documents/link_commands.h"

class QGridLayout;
class QLabel;
class QPushButton;

namespace qz {

class EditLinksDialog : public DialogFrame {
    Q_OBJECT
public:
    EditLinksDialog(QWidget* parent, DocumentController& controller, LinkCommands& links);
    // Per row: the source name, the status word.
    QList<QPair<QString, QString>> rows() const;
    QPushButton* updateAllButton() const { return updateAll_; }
    // The row's "Update" and "Change Source…" buttons.
    QPushButton* rowUpdateButton(int row) const { return rowUpdates_.value(row); }
    QPushButton* rowChangeButton(int row) const { return rowChanges_.value(row); }

private:
    void rebuild();

    DocumentController& c_;
    LinkCommands& links_;
    QWidget* table_;
    QLabel* empty_;
    QPushButton* updateAll_;
    QList<QPair<QString, QString>> rows_;
    QList<QPushButton*> rowUpdates_, rowChanges_;
};

}  // namespace qz
