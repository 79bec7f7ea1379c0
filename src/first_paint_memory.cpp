/*
 * Parses the kernel's per-process status text for resident and peak memory, and drives a one-shot
 * measurement. The constructor hooks the grid's viewport and starts loading. The filter waits for
 * a paint of a loaded, idle workbook, then report prints both figures and leaves the event loop.
 * Any failure on the way prints its reason and leaves with 1.
 */
#include "src/first_paint_memory.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <cstdio>

#include "src/host_files.h"
#include "window/documents/document_files.h"
#include "window/documents/window_tools.h"
#include "window/grid/grid_widget.h"
#include "window/shell/workbook_view.h"
#include "window/shell/workbook_window.h"

namespace qz::host {

ResidentMemory parseProcStatus(const QByteArray& status) {
    ResidentMemory out;
    // Each line looks like "VmRSS:    1234 kB". Other keys, lines without a colon and unparsable
    // numbers are skipped, so a field that is not found stays -1.
    for (const QByteArray& line : status.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon < 0) continue;
        const QByteArray key = line.left(colon);
        if (key != "VmRSS" && key != "VmHWM") continue;
        QByteArray value = line.mid(colon + 1).trimmed();
        if (value.endsWith(" kB")) value.chop(3);
        bool ok = false;
        const long long kb = value.trimmed().toLongLong(&ok);
        if (!ok) continue;
        (key == "VmRSS" ? out.residentKb : out.peakKb) = kb;
    }
    return out;
}

ResidentMemory readResidentMemory() {
    QFile status(QStringLiteral("/proc/self/status"));
    // Where the file cannot be opened, both figures stay -1.
    if (!status.open(QIODevice::ReadOnly)) return {};
    return parseProcStatus(status.readAll());
}

FirstPaintMemory::FirstPaintMemory(WorkbookWindow& window, const std::optional<QString>& path)
    : QObject(&window), window_(window) {
    auto* grid = qobject_cast<QAbstractScrollArea*>(window.view()->grid());
    if (!grid) {
        fail(QStringLiteral("the window has no grid"));
        return;
    }
    grid->viewport()->installEventFilter(this);
    if (!path) {
        window.controller()->newWorkbook();
        return;
    }
    QByteArray bytes;
    try {
        bytes = read_file_bytes(*path);
    } catch (const HostError& e) {
        fail(e.text());
        return;
    }
    window.tools()->files().load(std::move(bytes), QFileInfo(*path).fileName(), *path, false, [this](bool ok) {
        if (!ok) fail(window_.controller()->status());
    });
}

bool FirstPaintMemory::eventFilter(QObject* watched, QEvent* event) {
    // Paints that come before a workbook exists, or while it is still loading, do not count.
    if (event->type() == QEvent::Paint && !reported_ && window_.controller()->workbook() &&
        !window_.controller()->busy()) {
        reported_ = true;
        watched->removeEventFilter(this);
        // Queued: the figure is taken once this paint has finished.
        QTimer::singleShot(0, this, &FirstPaintMemory::report);
    }
    return false;
}

void FirstPaintMemory::report() {
    const ResidentMemory now = readResidentMemory();
    std::printf("VmRSS: %lld kB\nVmHWM: %lld kB\n", now.residentKb, now.peakKb);
    std::fflush(stdout);
    // The exit code is 1 when VmRSS could not be read.
    QCoreApplication::exit(now.residentKb >= 0 ? 0 : 1);
}

void FirstPaintMemory::fail(const QString& why) {
    // Setting reported_ keeps a later paint from printing figures after a failure.
    reported_ = true;
    std::fprintf(stderr, "qzrare: %s\n", why.toLocal8Bit().constData());
    // Queued: the event loop may not be running yet.
    QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(1); });
}

}  // namespace qz::host
