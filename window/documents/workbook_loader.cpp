#include "window/documents/workbook_loader.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>
#include <exception>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "engine/recalc/recalc.h"
#include "files/xlsx/reader.h"

namespace qz {

namespace {

// Reading a large package frees far more than the workbook keeps (sheet
// text, parse trees, buffers of the reading threads), in several threads'
// malloc arenas. glibc hands back only the free space at the top of an
// arena, so the rest would stay resident under the window for as long as
// it runs; trimming gives every arena's free pages back to the system.
// It takes milliseconds, so it runs on the loading thread.
void releaseFreedMemory() {
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

}  // namespace

LoadOutcome readAndRecalculate(QByteArray bytes, const QString& name, const std::optional<QString>& path) {
    LoadOutcome out;
    try {
        auto shared = std::make_shared<const std::string>(bytes.constData(), static_cast<std::size_t>(bytes.size()));
        bytes = QByteArray();  // the workbook keeps its own copy; one is enough while reading
        Workbook wb = readXlsx(std::move(shared), name.toStdString());
        if (path) wb.sourcePath = path->toStdString();
        recalculate(wb);
        out.workbook = std::move(wb);
    } catch (const std::exception& e) {
        out.error = QString::fromUtf8(e.what());
    } catch (...) {
        // an unknown failure still leaves the previous workbook in place
    }
    return out;
}

void loadInBackground(QObject* context, QByteArray bytes, QString name, std::optional<QString> path,
                      std::function<void(LoadOutcome)> done) {
    QPointer<QObject> guard(context);
    QThreadPool::globalInstance()->start([guard, bytes = std::move(bytes), name = std::move(name),
                                          path = std::move(path), done = std::move(done)]() mutable {
        auto outcome = std::make_shared<LoadOutcome>(readAndRecalculate(std::move(bytes), name, path));
        releaseFreedMemory();
        // Posted to the application object, whose life spans the worker's; the
        // context is checked on its own thread, where it cannot vanish mid-check.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [guard, done = std::move(done), outcome] {
                if (guard) done(std::move(*outcome));
            },
            Qt::QueuedConnection);
    });
}

}  // namespace qz
