// The dialogs that offer a choice from a list: Open Recent and the
// template chooser. Each reports the choice; the requester closes it.
#pragma once

#include <QList>
#include <string>
#include <vector>

#include "files/templates/templates.h"
#include "window/dialogs/dialog_frame.h"
#include "window/host/host_api.h"

class QPushButton;

namespace qz {

class OpenRecentDialog : public DialogFrame {
    Q_OBJECT
public:
    OpenRecentDialog(QWidget* parent, const QList<RecentFile>& files);
    // One button per file, in the list's order.
    const QList<QPushButton*>& entries() const { return entries_; }

signals:
    void chosen(const qz::RecentFile& file);

private:
    QList<QPushButton*> entries_;
};

class TemplateDialog : public DialogFrame {
    Q_OBJECT
public:
    TemplateDialog(QWidget* parent, const std::vector<TemplateSpec>& templates);
    const QList<QPushButton*>& cards() const { return cards_; }

signals:
    void chosen(const QString& templateId);

private:
    QList<QPushButton*> cards_;
};

}  // namespace qz
