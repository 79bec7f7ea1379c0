// Shared pieces of the grid and editor tests: a headless application, a
// controller holding a small workbook.
#pragma once

#include <memory>

#include "engine/recalc/recalc.h"
#include "tests/window/qt_app.h"
#include "window/controller/document_controller.h"
#include "window/grid/controller_requests.h"

namespace qz::gridtest {

using test::app;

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

}  // namespace qz::gridtest
