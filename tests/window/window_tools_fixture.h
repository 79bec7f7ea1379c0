// A headless window wired to a DiskHost, with helpers to wait for the
// off-thread open and to answer the dialogs the window shows.
#pragma once

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "tests/support/corpus.h"
#include "tests/window/disk_host.h"
#include "tests/window/qt_app.h"
#include "window/dialogs/unsaved_dialog.h"
#include "window/documents/document_files.h"
#include "window/documents/window_tools.h"
#include "window/ribbon/format_commands.h"
#include "window/shell/workbook_window.h"

namespace qz::test {

inline QString corpusPath(const QString& relative) {
    return QDir(QString::fromStdString(corpusDir())).filePath(relative);
}

class ToolsWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        app();
        ASSERT_TRUE(dir.isValid());
        auto prefs = PrefStore::atPath(dir.filePath("view.ini"));
        prefs->set(QStringLiteral("cellvane.tips.seen"), QStringLiteral("1"));
        WorkbookWindow::Setup setup;
        setup.label = QStringLiteral("main");
        setup.prefs = prefs;
        setup.host = &host;
        window = new WorkbookWindow(std::move(setup));
        window->resize(1300, 850);
        window->show();
        tools()->setPrompter([this](const PromptRequest& r, std::function<void(std::optional<QString>)> done) {
            prompts << r.title + "|" + r.label + "|" + r.initial;
            if (promptAnswers.isEmpty()) return done(std::nullopt);
            done(promptAnswers.takeFirst());
        });
    }

    void TearDown() override {
        if (window) {
            if (auto* wb = c().workbook()) const_cast<Workbook*>(wb)->dirty = false;  // nothing unsaved to ask about
            delete window.data();
        }
    }

    DocumentController& c() { return *window->controller(); }
    WindowTools* tools() { return window->tools(); }
    DocumentFiles& files() { return tools()->files(); }
    FormatCommands& format() { return tools()->format(); }

    // A copy of a corpus package in the temporary folder.
    QString copyOfCorpus(const QString& relative, const QString& as) {
        const QString target = dir.filePath(as);
        QFile::remove(target);
        EXPECT_TRUE(QFile::copy(corpusPath(relative), target)) << relative.toStdString();
        return target;
    }

    // Waits (without a time assertion) until no load is running.
    void waitLoaded() { ASSERT_TRUE(QTest::qWaitFor([&] { return !files().loading(); }, 60000)); }

    void openThroughMenu(const QString& path) {
        host.openAnswer = path;
        c().handleMenu(QStringLiteral("file-open"));
        waitLoaded();
    }

    // Answers the open "Unsaved changes" question with the named button.
    void answerUnsaved(const QString& button) {
        UnsavedDialog* dialog = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] {
            dialog = window->findChild<UnsavedDialog*>();
            return dialog && dialog->isVisible();
        }));
        for (QPushButton* b : dialog->findChildren<QPushButton*>())
            if (b->text() == button) return b->click();
        FAIL() << "no button " << button.toStdString();
    }

    QTemporaryDir dir;
    DiskHost host;
    QPointer<WorkbookWindow> window;
    QStringList prompts;
    QList<QString> promptAnswers;
};

}  // namespace qz::test
