// A grid with its formula bar in a small frame, shown headless, driven as a user would.
#pragma once

#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "tests/window/grid_fixture.h"
#include "window/editor/formula_bar.h"
#include "window/editor/formula_point.h"
#include "window/grid/grid_widget.h"

namespace qz::gridtest {

// Ui builds on Window's controller and requests and adds real widgets: a FormulaBar above a
// GridWidget in one frame. Both widgets are built with the same controller and requests, so an
// edit opened in one is seen by the other.
struct Ui : Window {
    QWidget frame;
    FormulaBar* bar;
    GridWidget* grid;

    explicit Ui(Workbook wb, FormulaPointLink* point = nullptr) : Window(std::move(wb)) {
        // The requests object is replaced before either widget is constructed, so both are built
        // with the one that carries the point link.
        if (point) requests = std::make_unique<ControllerRequests>(*controller, point);
        auto* layout = new QVBoxLayout(&frame);
        bar = new FormulaBar(*controller, *requests, &frame);
        grid = new GridWidget(*controller, *requests, &frame);
        layout->addWidget(bar);
        // Stretch factor 1 gives the grid all the spare height; the bar keeps its own size.
        layout->addWidget(grid, 1);
        frame.resize(900, 600);
        frame.show();
        frame.activateWindow();
        // Waiting for exposure makes layout, cellCenter and focus valid before any test step runs.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&frame));
        // Focus starts on the grid, so the first typed key reaches it as a user's first keystroke
        // would.
        grid->setFocus();
    }
    QWidget* vp() const { return grid->viewport(); }
    void mouse(QEvent::Type type, QPoint at, Qt::MouseButtons buttons, Qt::KeyboardModifiers mods = {}) {
        // A move names no button of its own. A press or release always names the left button,
        // while `buttons` gives the buttons still held after the event, so a release passes
        // Qt::NoButton.
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        // `at` is in viewport coordinates; the global position is mapped from the same point so
        // that both positions agree.
        QMouseEvent e(type, at, vp()->mapToGlobal(at), button, buttons, mods);
        // sendEvent delivers synchronously, so the grid has handled the event by the time mouse
        // returns.
        QCoreApplication::sendEvent(vp(), &e);
    }
    void click(int row, int col, Qt::KeyboardModifiers mods = {}) {
        const QPoint at = grid->cellCenter(row, col);
        mouse(QEvent::MouseButtonPress, at, Qt::LeftButton, mods);
        mouse(QEvent::MouseButtonRelease, at, Qt::NoButton, mods);
    }
    // Keys go where the focus is, as a user's would.
    void type(const QString& text) {
        // Each character is a separate key click sent to the current focus, so once the first key
        // opens the cell editor the rest follow into it.
        for (QChar ch : text) QTest::keyClick(target(), ch.toLatin1());
    }
    void key(Qt::Key k, Qt::KeyboardModifiers mods = {}) { QTest::keyClick(target(), k, mods); }
    QWidget* target() const {
        // When no widget has focus, keys go to the grid.
        QWidget* w = QApplication::focusWidget();
        return w ? w : grid;
    }
    QString text(int row, int col) const { return cellContentText(sheet(), row, col); }
};

// A new workbook whose sheet shows `rows` x `cols` cells.
inline Workbook plain(int rows = 40, int cols = 16) {
    Workbook wb = newWorkbook();
    wb.mutSheet(0).viewMaxRow = rows;
    wb.mutSheet(0).viewMaxCol = cols;
    return wb;
}

}  // namespace qz::gridtest
