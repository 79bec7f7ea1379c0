// Shared pieces of the grid and editor tests: a headless application, a
// controller holding a small workbook, and a folder outside the repository
// for rendered pictures.
#pragma once

#include <QApplication>
#include <QDir>
#include <memory>

#include "engine/recalc/recalc.h"
#include "window/controller/document_controller.h"
#include "window/grid/controller_requests.h"

namespace qz::gridtest {

inline QApplication& app() {
    static int argc = 1;
    static char name[] = "grid-tests";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication* instance = new QApplication(argc, argv);  // lives for the process
    return *instance;
}

// A controller with `wb` open (recalculated) and its requests.
struct Window {
    std::unique_ptr<DocumentController> controller;
    std::unique_ptr<ControllerRequests> requests;

    explicit Window(Workbook wb) {
        app();
        recalculate(wb);
        controller = std::make_unique<DocumentController>(PrefStore::unavailable(), nullptr);
        controller->replaceDocument(std::move(wb), std::nullopt);
        requests = std::make_unique<ControllerRequests>(*controller);
    }
    const Sheet& sheet() const { return *controller->activeSheet(); }
};

// Where rendered pictures go: never inside the repository.
inline QString pictureFolder() {
    const QString dir = QDir::tempPath() + QStringLiteral("/qz-grid-pictures");
    QDir().mkpath(dir);
    return dir;
}

}  // namespace qz::gridtest
