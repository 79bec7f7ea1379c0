// The workbook's links to other files, from the links banner and the Edit
// Links dialog: update all or one, point one at another file, or keep the
// values saved in the workbook. Updates are not history steps.
#pragma once

#include <QObject>

#include "window/controller/document_controller.h"
#include "window/host/host_api.h"

namespace qz {

inline const QString kUpdatingLinksStatus = QStringLiteral("Updating links…");
inline const QString kLinksFailedStatus = QStringLiteral("Could not update links.");
inline const QString kKeptValuesStatus = QStringLiteral("Kept the values saved in this workbook.");

class LinkCommands : public QObject {
    Q_OBJECT
public:
    LinkCommands(DocumentController& controller, HostApi* host, QObject* parent = nullptr);

    void updateAll();
    // The link whose `index` field is `linkIndex`.
    void updateOne(int linkIndex);
    // Asks for a file as Open does, repoints the link there and updates it.
    void changeSource(int linkIndex);
    void dontUpdate();

signals:
    void linksChanged();

private:
    void update(std::optional<int> linkIndex);

    DocumentController& c_;
    HostApi* host_;
};

}  // namespace qz
