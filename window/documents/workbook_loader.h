// Turning a file's bytes into a recalculated workbook, off the interface
// thread: a large package takes seconds to read and recalculate, and the
// window must keep drawing and answering input meanwhile.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "engine/model/workbook.h"

namespace qz {

struct LoadOutcome {
    std::optional<Workbook> workbook;  // read, with sourceBytes and sourcePath, and recalculated
    QString error;                     // the reader's message when there is no workbook (may be empty)
};

// readXlsx under `name`, the path recorded, then recalculate. Never throws.
// Pass the bytes moved: they are released once the reader has its copy.
LoadOutcome readAndRecalculate(QByteArray bytes, const QString& name, const std::optional<QString>& path);

// Runs readAndRecalculate on a worker thread and hands the outcome to `done`
// on `context`'s thread. When `context` is gone by then, the outcome is dropped.
void loadInBackground(QObject* context, QByteArray bytes, QString name, std::optional<QString> path,
                      std::function<void(LoadOutcome)> done);

}  // namespace qz
