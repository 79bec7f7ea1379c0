// qzrare: the desktop application.
#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QProcess>
#include <cstdio>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <exception>
#include <optional>
#include <string_view>

#include "src/app_data.h"
#include "src/desktop_host.h"
#include "src/first_paint_memory.h"
#include "src/open_requests.h"
#include "src/program_install.h"
#include "window/host/app_config.h"
#include "window/print/pdf_export.h"
#include "window/shell/brand.h"

namespace {

const char kUsage[] =
    "usage: qzrare [OPTIONS] [FILE]\n"
    "Opens FILE, in the running QZ Rare when there is one.\n"
    "\n"
    "  --account-origin URL       use the account service at URL\n"
    "  --export-pdf IN.xlsx OUT.pdf [--sheet NAME]\n"
    "                             print one sheet of IN.xlsx to OUT.pdf and leave, without a window\n"
    "  --memory-after-first-paint [FILE]\n"
    "                             measurement aid: open FILE (or a new workbook) in this process,\n"
    "                             never a running QZ Rare; once the grid has drawn it, print the\n"
    "                             process's resident memory (VmRSS) and its peak so far (VmHWM)\n"
    "                             in kB, then leave\n"
    "  -h, --help                 show this text\n";

bool asksForHelp(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") return true;
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
#ifdef __GLIBC__
    // Opening a workbook reads it on several threads. With an arena each, the
    // workbook's records end up scattered among the freed reading buffers of
    // all of them: pages holding a few records stay resident, and the open's
    // peak is every arena's high-water mark at once. Two arenas reuse the
    // freed space across threads without slowing the reading measurably.
    // Set before any thread starts.
    mallopt(M_ARENA_MAX, 2);
#endif
    // Before the application object: help needs no display.
    if (asksForHelp(argc, argv)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromLatin1(qz::app::kProductName));
    QApplication::setApplicationVersion(QString::fromLatin1(qz::app::kVersion));
    QApplication::setOrganizationDomain(QStringLiteral("cellvane.com"));
    QApplication::setDesktopFileName(QString::fromLatin1(qz::app::kIdentifier));
    QApplication::setWindowIcon(qz::appIcon());

    using namespace qz::host;
    // This version runs: the one an update replaced is no longer needed.
    removePreviousProgram(QApplication::applicationFilePath().toStdString());
    QStringList args = QApplication::arguments().mid(1);
    // A script's export: print one sheet to PDF and leave, without a window.
    if (const auto exportArgs = qz::pdfExportArguments(args)) {
        const std::optional<QString> error =
            exportArgs->request ? qz::exportPdf(*exportArgs->request) : std::optional<QString>(exportArgs->error);
        if (!error) return 0;
        std::fprintf(stderr, "qzrare: %s\n", error->toLocal8Bit().constData());
        return 1;
    }
    const std::optional<QString> accountOrigin = takeOption(args, QStringLiteral("--account-origin"));
    // A measurement runs in its own process: it neither hands over to a running instance nor takes requests.
    const bool measureMemory = args.removeAll(QString::fromLatin1(kMemoryAfterFirstPaintOption)) > 0;
    const QStringList paths = pathsFromArguments(args, QDir::currentPath());
    SingleInstance instance(singleInstanceSocketName());
    if (!measureMemory && instance.handOver(paths)) return 0;  // the running instance opens them
    try {
        if (!measureMemory && !instance.listen())
            std::fprintf(stderr, "qzrare: cannot accept open requests from other launches\n");
        DesktopHost host(defaultAppDataDir(), qz::PrefStore::forUser());
        if (accountOrigin) host.setAccountOrigin(*accountOrigin);
        QObject::connect(&instance, &SingleInstance::pathsReceived, &host, &DesktopHost::openRequest);
        qz::WorkbookWindow* window = host.openMainWindow();
        if (measureMemory)
            new FirstPaintMemory(*window, paths.isEmpty() ? std::nullopt : std::optional<QString>(paths.first()));
        else if (!paths.isEmpty())
            host.openRequest(paths);
        DesktopHost::setEventLoopRunning(true);
        const int code = QApplication::exec();
        DesktopHost::setEventLoopRunning(false);
        if (DesktopHost::relaunchRequested()) {
            // The new version takes over open requests, so this one lets go first.
            instance.close();
            QProcess::startDetached(QApplication::applicationFilePath(), QApplication::arguments().mid(1));
        }
        return code;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "qzrare: start-up failed: %s\n", e.what());
        QMessageBox::critical(nullptr, QString::fromLatin1(qz::app::kProductName),
                              QStringLiteral("QZ Rare could not start: ") + QString::fromLocal8Bit(e.what()));
        return 1;
    }
}
