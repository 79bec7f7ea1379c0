// The window's dialogs: prompt, Go To, tips, About, Edit Links with the
// links commands, and the native menu's edit items acting on the grid.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "tests/window/window_tools_fixture.h"
#include "window/dialogs/info_dialogs.h"
#include "window/dialogs/links_dialog.h"
#include "window/dialogs/prompt_dialog.h"
#include "window/shell/brand.h"
#include "window/shell/title_bar.h"
#include "window/shell/workbook_view.h"
#include "window/documents/link_commands.h"
#include "window/host/host_events.h"
#include "window/shell/workbook_view.h"

namespace qz {
namespace {

using test::ToolsWindowTest;

// findChildren searches recursively, so this returns the text of every label in the widget,
// including nested ones.
QStringList labelTexts(QWidget* w) {
    QStringList out;
    for (QLabel* l : w->findChildren<QLabel*>()) out << l->text();
    return out;
}

TEST_F(ToolsWindowTest, PromptConfirmsOnEnterAndCancelsOnEscape) {
    // The outer optional records that the callback ran. The inner one is nullopt on cancel.
    std::optional<std::optional<QString>> answer;
    auto* dialog = PromptDialog::ask(window, {"Row Height", "Height", "15"}, [&](std::optional<QString> a) { answer = a; });
    // The initial value starts selected, so typing "22" replaces "15" instead of appending to it.
    EXPECT_EQ(dialog->field()->selectedText(), "15");
    QTest::keyClicks(dialog->field(), "22");
    QTest::keyClick(dialog->field(), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }));
    EXPECT_EQ(*answer, std::optional<QString>("22"));

    answer.reset();
    // The fourth request field sets the confirm button's caption, which the loop below looks for.
    dialog = PromptDialog::ask(window, {"Go To", "Cell or range", "", "Go"}, [&](std::optional<QString> a) { answer = a; });
    bool hasGo = false;
    for (QPushButton* b : dialog->findChildren<QPushButton*>()) hasGo = hasGo || b->text() == "Go";
    EXPECT_TRUE(hasGo);
    QTest::keyClick(dialog->field(), Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }));
    EXPECT_EQ(*answer, std::nullopt);
}

TEST_F(ToolsWindowTest, DialogsArePanelsOverAScrimInsideTheWindow) {
    c().handleMenu("help-tips");
    auto* tips = qobject_cast<TipsDialog*>(tools()->openDialog("tipsDialog"));
    ASSERT_TRUE(tips);
    EXPECT_FALSE(tips->isWindow());
    // The dialog is a child widget whose scrim fills the window, not a separate top-level window.
    EXPECT_EQ(tips->geometry(), window->rect());  // the scrim covers the whole window
    const QRect panel = tips->panel()->geometry();
    EXPECT_LE(panel.width(), 360);
    EXPECT_TRUE(window->rect().contains(panel));
    // Every tip's text has the height its wrapped lines need: nothing is cut.
    for (int i = 0; i < 4; ++i) {
        QCoreApplication::processEvents();
        for (QLabel* l : tips->panel()->findChildren<QLabel*>()) {
            if (l->wordWrap() && !l->text().isEmpty()) {
                EXPECT_GE(l->height(), l->heightForWidth(l->width())) << i << ": " << l->text().toStdString();
            }
        }
        if (i < 3) tips->nextButton()->click();
    }
    // A press on the scrim outside the panel closes it, as Close would.
    QPointer<TipsDialog> guard(tips);
    // The click lands 5 pixels in from the window's bottom-left corner, outside the panel.
    QTest::mouseClick(tips, Qt::LeftButton, {}, QPoint(5, window->height() - 5));
    // Either result is accepted: the dialog deleted, or only hidden.
    EXPECT_TRUE(!guard || !guard->isVisible());

    // The keyboard goes into an open panel and back to the sheet after it.
    c().newWorkbook();
    QWidget* grid = window->view()->grid();
    grid->setFocus();
    c().handleMenu("help-about");
    DialogFrame* about = tools()->openDialog("aboutDialog");
    ASSERT_TRUE(about);
    // While a panel is open, keyboard focus sits inside it. Escape closes the panel, returns focus
    // to the grid, and starts no cell edit.
    EXPECT_TRUE(about->panel()->isAncestorOf(QApplication::focusWidget()));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(tools()->openDialog("aboutDialog"));
    EXPECT_EQ(QApplication::focusWidget(), grid);
    EXPECT_FALSE(c().isEditing());

    // Open Recent is wide enough for a path; a prompt keeps its title whole.
    host.recent = {{"/home/someone/Documents/Recruiting/2026/Candidates/book.xlsx", "book.xlsx"}};
    c().handleMenu("file-open-recent");
    DialogFrame* recent = tools()->openDialog("openRecentDialog");
    ASSERT_TRUE(recent);
    EXPECT_GE(recent->panel()->width(), 500);
    recent->reject();
    auto* prompt = PromptDialog::ask(window, {"Rename Sheet", "Sheet name", "Sheet1"}, [](std::optional<QString>) {});
    EXPECT_FALSE(prompt->isWindow());
    // The heading is at least as wide as its size hint, so the title text is not cut off.
    EXPECT_GE(prompt->heading()->width(), prompt->heading()->sizeHint().width());
    EXPECT_TRUE(prompt->field()->hasFocus());
    QTest::keyClick(prompt->field(), Qt::Key_Escape);
}

TEST_F(ToolsWindowTest, ColourPromptConfirmsWithTheChosenSwatch) {
    std::optional<std::optional<QString>> answer;
    PromptRequest request{"Tab Color", "Or type a colour (hex)", "#d9822b"};
    request.swatches = {{"Theme colours", themeSwatches(defaultTheme())}, {"Standard colours", {"", "#FFFF00"}}};
    auto* dialog = PromptDialog::ask(window, request, [&](std::optional<QString> a) { answer = a; });
    // 12 swatches: 10 from the theme and the two standard entries. Index 10 is the empty "None"
    // entry and index 11 is #FFFF00.
    ASSERT_TRUE(dialog->swatchGrid());
    ASSERT_EQ(dialog->swatchGrid()->swatches().size(), 12);
    EXPECT_EQ(dialog->swatchGrid()->swatches()[4]->accessibleName(), "#5CB1AB");  // accent1 of the theme
    // A click on a swatch answers the prompt immediately with that swatch's value.
    dialog->swatchGrid()->swatches()[11]->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }));
    EXPECT_EQ(*answer, std::optional<QString>("#FFFF00"));
    answer.reset();
    dialog = PromptDialog::ask(window, request, [&](std::optional<QString> a) { answer = a; });
    dialog->swatchGrid()->swatches()[10]->click();  // "None"
    ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }));
    // "None" answers with an empty string, unlike Escape, which answers nullopt.
    EXPECT_EQ(*answer, std::optional<QString>(""));
}

TEST_F(ToolsWindowTest, GoToFromTheMenuSelectsTheTarget) {
    c().newWorkbook();
    // promptAnswers scripts the reply, and prompts records each request as "title|label|initial".
    promptAnswers = {"C3:A1"};
    c().handleMenu("edit-goto");
    EXPECT_EQ(prompts.last(), "Go To|Cell or range|");
    // A reversed range C3:A1 is accepted and makes C3, (3,3), the active cell.
    EXPECT_EQ(c().selection().active, (CellAddress{3, 3}));
    promptAnswers = {"nowhere"};
    c().handleMenu("edit-goto");
    EXPECT_EQ(c().status(), "Enter a cell such as F30.");
}

TEST_F(ToolsWindowTest, TipsStepThroughAndAreNotShownAgainOnceClosed) {
    auto prefs = tools()->prefsStore();
    // Removing the stored key makes the tips due again.
    prefs->remove(kTipsSeenKey);
    EXPECT_TRUE(tipsDue(*prefs));
    showTipsIfDue(*window);
    auto* tips = qobject_cast<TipsDialog*>(tools()->openDialog("tipsDialog"));
    ASSERT_TRUE(tips);
    EXPECT_TRUE(labelTexts(tips).contains("Welcome to QZ Rare"));
    EXPECT_TRUE(labelTexts(tips).contains("Start from a recruiter template"));
    EXPECT_EQ(tips->counter()->text(), "1 of 4");
    for (int i = 0; i < 3; ++i) tips->nextButton()->click();
    EXPECT_EQ(tips->counter()->text(), "4 of 4");
    EXPECT_EQ(tips->nextButton()->text(), "Get started");
    // Reaching the last tip is not enough; the tips stay due until "Get started" is clicked.
    EXPECT_TRUE(tipsDue(*prefs));
    tips->nextButton()->click();
    EXPECT_FALSE(tipsDue(*prefs));
    // Events are processed so the closed tips dialog is gone before showTipsIfDue runs again.
    QCoreApplication::processEvents();
    showTipsIfDue(*window);
    EXPECT_FALSE(tools()->openDialog("tipsDialog"));
    // The menu still opens them; only one at a time.
    c().handleMenu("help-tips");
    c().handleMenu("help-tips");
    // Two menu requests still leave a single tips dialog.
    EXPECT_EQ(window->findChildren<TipsDialog*>().size(), 1);
}

TEST_F(ToolsWindowTest, AboutShowsTheVersionAndOpensTheMakersAddress) {
    // The whole brand opens About: the wordmark as much as the icon.
    TitleBar* bar = window->view()->titleBar();
    auto* wordmark = bar->brandButton()->findChild<Wordmark*>();
    ASSERT_TRUE(wordmark);
    // Through the window, as a real click is routed to whatever is under the pointer.
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, wordmark->mapTo(window, wordmark->rect().center()));
    ASSERT_TRUE(tools()->openDialog("aboutDialog"));
    tools()->openDialog("aboutDialog")->close();
    c().handleMenu("help-about");
    auto* about = qobject_cast<AboutDialog*>(tools()->openDialog("aboutDialog"));
    ASSERT_TRUE(about);
    EXPECT_TRUE(labelTexts(about).contains("Version 0.5.8"));
    for (const QString& line : aboutInfo().lines) EXPECT_TRUE(labelTexts(about).contains(line));
    // The link is opened through the host, whose openedUrls records the address.
    about->linkButton()->click();
    EXPECT_EQ(host.openedUrls, QStringList{aboutInfo().address});
}

TEST_F(ToolsWindowTest, EditLinksUpdatesAndKeepsCachedValues) {
    c().newWorkbook();
    const QString linked = copyOfCorpus("xlsxwriter/format01.xlsx", "linked.xlsx");
    Workbook wb = cloneWorkbook(*c().workbook());
    // Two links: the first names a file that does not exist, the second a copied file that can be
    // resolved.
    wb.externalLinks = std::vector<ExternalLink>{{1, "gone.xlsx", "gone.xlsx", "unknown", std::nullopt},
                                                 {2, linked.toStdString(), "linked.xlsx", "unknown", std::nullopt}};
    wb.sourcePath = dir.filePath("book.xlsx").toStdString();
    c().replaceWorkbook(std::move(wb));
    c().setLinksBanner(true);

    c().handleMenu("data-edit-links");
    auto* dialog = qobject_cast<EditLinksDialog*>(tools()->openDialog("editLinksDialog"));
    ASSERT_TRUE(dialog);
    ASSERT_EQ(dialog->rows().size(), 2);
    EXPECT_EQ(dialog->rows()[0], qMakePair(QString("gone.xlsx"), QString("Unknown")));

    const std::size_t history = c().undoDepth();
    // Updating all links resolves what it can, reports the one missing file and hides the banner.
    // It adds no undo step and switches the workbook to live mode.
    dialog->updateAllButton()->click();
    EXPECT_EQ(c().status(), "Updated links; 1 file could not be found.");
    EXPECT_FALSE(c().linksBanner());
    EXPECT_EQ(c().undoDepth(), history);  // not a history step
    EXPECT_EQ(dialog->rows()[0].second, "Not found");
    EXPECT_EQ(dialog->rows()[1].second, "OK");
    EXPECT_EQ(c().workbook()->externalMode, std::optional<std::string>("live"));

    // Change Source points the missing link at the file and resolves only it.
    host.openAnswer = linked;
    // The argument matches the link's first field, 1, which belongs to the element at index 0, and
    // only that link becomes "ok" with the new target.
    tools()->links().changeSource(1);
    EXPECT_EQ(c().status(), "Links updated.");
    EXPECT_EQ(c().workbook()->externalLinks->at(0).status, "ok");
    EXPECT_EQ(c().workbook()->externalLinks->at(0).target, linked.toStdString());
    EXPECT_TRUE(c().isDirty());

    // Keeping cached values switches the external mode to "cached".
    tools()->links().dontUpdate();
    EXPECT_EQ(c().status(), "Kept the values saved in this workbook.");
    EXPECT_EQ(c().workbook()->externalMode, std::optional<std::string>("cached"));
}

TEST_F(ToolsWindowTest, EditLinksWithoutLinksSaysSo) {
    c().newWorkbook();
    c().handleMenu("data-edit-links");
    auto* dialog = tools()->openDialog("editLinksDialog");
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(labelTexts(dialog).contains("This workbook does not link to other files."));
}

TEST_F(ToolsWindowTest, NativeMenuEditItemsActOnGridCells) {
    c().newWorkbook();
    // A committed grid edit puts the number 7 in (1,1), so there is content to copy.
    c().openEdit(1, 1, "7", EditOrigin::Grid);
    c().commitCellEdit();
    c().setSelection(singleCellSelection(1, 1));
    window->standardEdit("copy");
    EXPECT_EQ(c().status(), "Copied");
    // Copy fills the controller's internal clipboard, which the paste into (3,2) reads.
    ASSERT_TRUE(c().internalClipboard());
    c().setSelection(singleCellSelection(3, 2));
    window->standardEdit("paste");
    EXPECT_EQ(c().workbook()->sheet(0).cells.find(3, 2)->value.asNumber(), 7);
    window->standardEdit("cut");
    EXPECT_EQ(c().status(), "Cut");
    // After the cut, (3,2) no longer holds a number, whether the cell is gone or emptied.
    EXPECT_FALSE(c().workbook()->sheet(0).cells.find(3, 2) &&
                 c().workbook()->sheet(0).cells.find(3, 2)->value.isNumber());
}

TEST_F(ToolsWindowTest, MenuCommandsReachOnlyTheWindowTheyAreAddressedTo) {
    HostEvents events;
    // Both windows share one HostEvents and one prefs store, each created with its own label and a
    // new workbook.
    auto makeWindow = [&](const QString& label) {
        WorkbookWindow::Setup setup;
        setup.label = label;
        setup.prefs = tools()->prefsStore();
        setup.host = &host;
        setup.events = &events;
        auto* w = new WorkbookWindow(std::move(setup));
        w->controller()->newWorkbook();
        return w;
    };
    std::unique_ptr<WorkbookWindow> first(makeWindow("first")), second(makeWindow("second"));
    // The menu command names "second" as its target, so only that window applies bold.
    emit events.appMenu("format-bold", "second");
    auto bold = [](WorkbookWindow& w) {
        const Workbook& wb = *w.controller()->workbook();
        // Reads whether the style stored for (1,1) on the first sheet is bold.
        return wb.styles[static_cast<std::size_t>(storedStyleId(wb.sheet(0), 1, 1))].bold;
    };
    EXPECT_FALSE(bold(*first));
    EXPECT_TRUE(bold(*second));
    // Clears the dirty flag on both workbooks, through a const_cast on the controller's const
    // pointer, before the unique_ptrs destroy the windows.
    for (auto* w : {first.get(), second.get()}) const_cast<Workbook*>(w->controller()->workbook())->dirty = false;
}

}  // namespace
}  // namespace qz
