// A QApplication for widget tests, headless unless a platform is chosen.
#pragma once

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QStringList>
#include <QTemporaryDir>
#include <cstdlib>

#include <ostream>

// Readable QStrings in test failure messages.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE

namespace qz::test {

inline QApplication& app() {
    static int argc = 1;
    static char name[] = "qz-test";
    static char* argv[] = {name, nullptr};
    if (!std::getenv("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication* instance = new QApplication(argc, argv);
    return *instance;
}

// The texts of the labels a widget shows, in creation order.
inline QStringList visibleTexts(QWidget* w) {
    QStringList out;
    for (QLabel* l : w->findChildren<QLabel*>())
        if (l->isVisibleTo(w) && !l->text().isEmpty()) out << l->text();
    return out;
}

// Where tests leave pictures of windows for people to look at: outside the repository.
inline QString renderDir() {
    const QString dir = QDir::temp().filePath(QStringLiteral("qz-renders"));
    QDir().mkpath(dir);
    return dir;
}

}  // namespace qz::test
