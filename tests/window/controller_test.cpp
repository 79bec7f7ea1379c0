// The document controller without widgets: the edit primitive and history,
// New, the unsaved-changes guard, the exit protocol, menu routing, zoom,
// sheet tabs, cell editing and the system paste.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "tests/window/fake_host.h"
#include "tests/window/qt_app.h"
#include "window/controller/document_controller.h"

namespace qz {
namespace {

// Tests DocumentController without widgets: edits, undo and redo history, New, the unsaved-changes
// question, closing and exiting, menu routing, zoom, sheet tabs, cell editing, keys and the system
// paste. The fixture gives the controller a preference file in a temporary folder and a FakeHost,
// then installs two hooks. The question hook records each question and keeps its callback, so a
// test replies later through answer(). The save hook counts calls and reports saveSucceeds.
// openClean() loads a clean workbook with a path, so tests begin with an empty history.
class ControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        prefs = PrefStore::atPath(dir.filePath("view.ini"));
        c = std::make_unique<DocumentController>(prefs, &host);
        c->setHooks(
            [this](const QString& question, std::function<void(UnsavedAnswer)> done) {
                questions << question;
                pendingAnswer = std::move(done);
            },
            [this](std::function<void(bool)> done) {
                ++saves;
                done(saveSucceeds);
            });
        // Hooks are installed before start().
        c->start();
    }

    // A clean one-sheet workbook, as if just opened.
    void openClean(int sheets = 1) {
        Workbook wb = newWorkbook("Book.xlsx");
        for (int i = 2; i <= sheets; ++i) wb.sheets.emplace_back(newSheet("Sheet" + std::to_string(i)));
        wb.rebuildSheetIndex();
        // The workbook is marked clean so the controller treats it as just opened and New does not
        // ask.
        wb.dirty = false;
        c->replaceDocument(std::move(wb), "/books/Book.xlsx");
    }
    void setCell(int row, int col, const std::string& text) {
        c->edit([&](Workbook& wb) { setCellInput(wb.mutSheet(0), row, col, text); });
    }
    std::string cellText(int row, int col, int sheet = 0) const {
        const Cell* cell = c->workbook()->sheet(static_cast<std::size_t>(sheet)).cells.find(row, col);
        // describe() gives strings such as "number:6" or "text:\"x\"", and "none" means no cell
        // exists.
        return cell ? describe(cell->value) : "none";
    }
    void answer(UnsavedAnswer a) {
        // The callback is moved out and cleared before it is called, so a question raised inside
        // it stores a new callback that is not wiped.
        ASSERT_TRUE(pendingAnswer);
        auto fn = std::move(pendingAnswer);
        pendingAnswer = nullptr;
        fn(a);
    }

    QTemporaryDir dir;
    std::shared_ptr<PrefStore> prefs;
    test::FakeHost host;
    std::unique_ptr<DocumentController> c;
    QStringList questions;
    std::function<void(UnsavedAnswer)> pendingAnswer;
    int saves = 0;
    bool saveSucceeds = true;
};

// ---- edit primitive and history ---------------------------------------------

TEST_F(ControllerTest, ChartAndDialogSheetsRefuseCellInputSayingWhy) {
    Workbook wb = newWorkbook("Book.xlsx");
    wb.mutSheet(0).holdsCells = false;  // as the reader marks a chartsheet
    wb.dirty = false;
    c->replaceDocument(std::move(wb), "/books/Book.xlsx");
    c->openEdit(1, 1, QStringLiteral("x"), EditOrigin::Grid);
    EXPECT_FALSE(c->isEditing());
    EXPECT_EQ(c->status(), "This sheet holds a chart or a dialog: its cells can't be edited.");
    // A paste into such a sheet is refused too, and the document stays clean.
    c->pasteFromSystem(std::nullopt, "a\tb");
    EXPECT_EQ(cellText(1, 1), "none");
    EXPECT_FALSE(c->isDirty());

    openClean();
    c->openEdit(1, 1, QStringLiteral("x"), EditOrigin::Grid);
    EXPECT_TRUE(c->isEditing());
}

TEST_F(ControllerTest, EditWithoutAWorkbookDoesNothing) {
    bool ran = false;
    c->edit([&](Workbook&) { ran = true; });
    EXPECT_FALSE(ran);
    EXPECT_FALSE(c->canUndo());
}

TEST_F(ControllerTest, EveryEditIsOneStepThatRecalculatesAndMarksDirty) {
    openClean();
    setCell(1, 1, "2");
    setCell(1, 2, "=A1*3");
    EXPECT_TRUE(c->isDirty());
    EXPECT_EQ(cellText(1, 2), "number:6");
    // With the empty edit this makes three steps, so two undos return to the state before the
    // formula.
    c->edit([](Workbook&) {});  // a change that changes nothing still counts
    EXPECT_EQ(c->undoDepth(), 3u);
    c->undo();
    c->undo();
    EXPECT_EQ(cellText(1, 2), "none");
    EXPECT_EQ(c->status(), "Undo");
    c->redo();
    EXPECT_EQ(cellText(1, 2), "number:6");
    EXPECT_EQ(c->status(), "Redo");
    setCell(1, 3, "7");  // a later edit: "Redo" no longer describes the last thing done
    EXPECT_EQ(c->status(), "");
}

TEST_F(ControllerTest, UndoKeepsAtMostEightyStates) {
    openClean();
    // Eighty-one edits leave eighty steps, so the oldest state (empty A1) is dropped and undoing
    // everything ends at value 1.
    for (int i = 1; i <= 81; ++i) setCell(1, 1, std::to_string(i));
    EXPECT_EQ(c->undoDepth(), 80u);
    int undone = 0;
    while (c->canUndo()) {
        c->undo();
        ++undone;
    }
    EXPECT_EQ(undone, 80);
    EXPECT_EQ(cellText(1, 1), "number:1");  // the state before the first edit is gone
    // Redo is not limited: all 80 come back.
    int redone = 0;
    while (c->canRedo()) {
        c->redo();
        ++redone;
    }
    EXPECT_EQ(redone, 80);
    EXPECT_EQ(cellText(1, 1), "number:81");
}

TEST_F(ControllerTest, UndoBackToTheSavedStateIsCleanAgain) {
    openClean();
    setCell(1, 1, "5");
    c->undo();
    EXPECT_FALSE(c->isDirty());
    setCell(1, 1, "6");
    EXPECT_TRUE(c->isDirty());
    // The host hears one report per change of the dirty flag: clean on open, dirty after the edit,
    // clean after the undo, dirty again.
    EXPECT_EQ(host.dirtyReports, (QList<bool>{false, true, false, true}));
}

TEST_F(ControllerTest, ANewEditForgetsRedoAndUndoClosesTheCellEdit) {
    openClean();
    setCell(1, 1, "1");
    c->undo();
    setCell(1, 1, "2");
    EXPECT_FALSE(c->canRedo());
    c->openEdit(1, 1, QString("typing"), EditOrigin::Grid);
    c->undo();
    EXPECT_FALSE(c->isEditing());
    EXPECT_EQ(cellText(1, 1), "none");
}

TEST_F(ControllerTest, UndoingASheetInsertKeepsTheActiveSheetInRange) {
    openClean();
    c->edit([](Workbook& wb) {
        wb.sheets.emplace_back(newSheet("Extra"));
        wb.rebuildSheetIndex();
    });
    // After the undo only one sheet remains, so index 1 must fall back to 0.
    c->selectSheet(1);
    c->undo();
    EXPECT_EQ(c->activeSheetIndex(), 0);
    EXPECT_TRUE(c->hasSheet());
}

TEST_F(ControllerTest, AFailingEditLeavesWorkbookAndHistoryUntouched) {
    openClean();
    setCell(1, 1, "1");
    // The edit changes A1 and then throws; the change is rolled back and no step is recorded.
    EXPECT_THROW(c->edit([](Workbook& wb) {
        setCellInput(wb.mutSheet(0), 1, 1, "2");
        throw std::runtime_error("boom");
    }),
                 std::runtime_error);
    EXPECT_EQ(cellText(1, 1), "number:1");
    EXPECT_EQ(c->undoDepth(), 1u);
}

// ---- New and the guard ----------------------------------------------------------

TEST_F(ControllerTest, NewResetsTheViewAndHistory) {
    openClean(2);
    setCell(3, 3, "x");
    c->selectSheet(1);
    // Zoom, colour scale and links banner are set so that New can be shown to reset each of them.
    c->setZoomOverride(1.5);
    c->setViewColorScale(ViewColorScale{2, {1, 1, 2, 2}});
    c->setLinksBanner(true);
    c->undo();  // clean again, so New does not ask
    c->handleMenu("file-new");
    EXPECT_TRUE(questions.isEmpty());
    ASSERT_TRUE(c->workbook());
    EXPECT_EQ(c->workbook()->name, "Untitled.xlsx");
    EXPECT_TRUE(c->isDirty());
    EXPECT_FALSE(c->currentPath());
    EXPECT_EQ(c->activeSheetIndex(), 0);
    EXPECT_EQ(c->selection(), singleCellSelection(1, 1));
    EXPECT_FALSE(c->zoomOverride());
    EXPECT_FALSE(c->viewColorScale());
    EXPECT_FALSE(c->linksBanner());
    EXPECT_FALSE(c->canUndo() || c->canRedo());
    EXPECT_EQ(c->status(), "New workbook.");
    // The zoom preference keeps 1.5, while the override itself is gone.
    EXPECT_EQ(prefs->get("cellvane.zoom"), "1.5");  // clearing the override is not stored
}

TEST_F(ControllerTest, GuardAnswersForEachButton) {
    struct Case {
        UnsavedAnswer answer;
        bool saveWorks;
        bool replaced;
        int saves;
    };
    // Cancel and a failed Save both keep the document. Don't Save and a successful Save replace it
    // with a new one.
    const Case cases[] = {
        {UnsavedAnswer::Cancel, true, false, 0},
        {UnsavedAnswer::DontSave, true, true, 0},
        {UnsavedAnswer::Save, true, true, 1},
        {UnsavedAnswer::Save, false, false, 1},  // Save As cancelled or the write failed
    };
    for (const Case& k : cases) {
        openClean();
        setCell(1, 1, "keep me");
        saves = 0;
        saveSucceeds = k.saveWorks;
        questions.clear();
        c->handleMenu("file-new");
        ASSERT_EQ(questions, QStringList{"Do you want to save changes to Book.xlsx?"});
        answer(k.answer);
        EXPECT_EQ(c->workbook()->name == "Untitled.xlsx", k.replaced);
        EXPECT_EQ(saves, k.saves);
    }
}

TEST_F(ControllerTest, SaveWithoutASaveCommandKeepsTheDocument) {
    // With no save hook, answering Save cannot save, so the document and its unsaved cell stay.
    c->setHooks([this](const QString& q, std::function<void(UnsavedAnswer)> done) {
        questions << q;
        pendingAnswer = std::move(done);
    },
                nullptr);
    openClean();
    setCell(1, 1, "unsaved");
    c->handleMenu("file-new");
    answer(UnsavedAnswer::Save);
    EXPECT_EQ(cellText(1, 1), "text:\"unsaved\"");
}

TEST_F(ControllerTest, OneQuestionAtATimeAndLaterCallersShareItsAnswer) {
    openClean();
    setCell(1, 1, "x");
    QList<bool> answers;
    // The second request while a question is open asks nothing new, and both callers get the same
    // answer.
    c->confirmLeave([&](bool yes) { answers << yes; });
    c->confirmLeave([&](bool yes) { answers << yes; });
    EXPECT_EQ(questions.size(), 1);
    answer(UnsavedAnswer::DontSave);
    EXPECT_EQ(answers, (QList<bool>{true, true}));
}

TEST_F(ControllerTest, UntitledDocumentsAreNamedInTheQuestion) {
    c->handleMenu("file-new");
    // A name of only spaces is treated as untitled.
    c->edit([](Workbook& wb) { wb.name = "  "; });
    c->confirmLeave([](bool) {});
    EXPECT_EQ(questions, QStringList{"Do you want to save changes to Untitled?"});
}

// ---- exit protocol ------------------------------------------------------------------

TEST_F(ControllerTest, CloseRequestAsksOnceThenPermitsExit) {
    openClean();
    setCell(1, 1, "x");
    int approvals = 0;
    QObject::connect(c.get(), &DocumentController::closeApproved, [&] { ++approvals; });
    // requestClose returns false while it asks. After Don't Save, closeApproved fires and the host
    // permits exit once, so the next requestClose returns true at once.
    EXPECT_FALSE(c->requestClose());
    answer(UnsavedAnswer::Cancel);
    EXPECT_EQ(approvals, 0);
    EXPECT_EQ(host.permitExitCalls, 0);
    EXPECT_FALSE(c->requestClose());
    answer(UnsavedAnswer::DontSave);
    EXPECT_EQ(approvals, 1);
    EXPECT_EQ(host.permitExitCalls, 1);
    EXPECT_TRUE(c->requestClose());  // the destroy that follows passes without asking
    EXPECT_EQ(questions.size(), 2);
}

TEST_F(ControllerTest, ExitRequestAllowsExitOnlyOnYes) {
    openClean();
    // With no unsaved changes, exit is allowed without a question.
    c->onAppExitRequested();  // clean: at once
    EXPECT_EQ(host.allowExitCalls, 1);
    setCell(1, 1, "x");
    c->onAppExitRequested();
    answer(UnsavedAnswer::Cancel);
    EXPECT_EQ(host.allowExitCalls, 1);
    c->onAppExitRequested();
    answer(UnsavedAnswer::DontSave);
    EXPECT_EQ(host.allowExitCalls, 2);
}

TEST_F(ControllerTest, OutsideTheHostTheProtocolStillWorks) {
    // With no host, newWindow cannot succeed and reports a failure.
    DocumentController alone(prefs, nullptr);
    alone.start();
    alone.replaceDocument(newWorkbook(), std::nullopt);
    alone.edit([](Workbook&) {});
    EXPECT_TRUE(alone.isDirty());
    alone.newWindow();
    EXPECT_EQ(alone.status(), "Could not open a new window.");
}

// ---- menu routing -------------------------------------------------------------------

TEST_F(ControllerTest, SheetCommandsDoNothingWithoutASheet) {
    int bolds = 0;
    // A defined command runs only once a sheet is open.
    c->commands().define("format-bold", [&] { ++bolds; });
    c->handleMenu("format-bold");
    EXPECT_EQ(bolds, 0);
    openClean();
    c->handleMenu("format-bold");
    EXPECT_EQ(bolds, 1);
    bool banded = c->bandedRows();
    c->handleMenu("view-banded");
    EXPECT_NE(c->bandedRows(), banded);
    // Banded rows toggle and are stored as "1" or "0".
    EXPECT_EQ(prefs->get("cellvane.bandedRows"), banded ? "0" : "1");
}

TEST_F(ControllerTest, LaterCommandsWithoutAHandlerDoNothing) {
    openClean();
    const QString before = c->status();
    // Ids with no handler leave the status and history untouched.
    for (const char* id : {"file-open", "file-save", "edit-find", "edit-goto", "data-pivot", "help-about", "no-such-id"})
        c->handleMenu(id);
    EXPECT_EQ(c->status(), before);
    EXPECT_FALSE(c->canUndo());
}

TEST_F(ControllerTest, AppearanceAndPaletteIdsAreForwardedOnlyWhenKnown) {
    QStringList got;
    QObject::connect(c.get(), &DocumentController::appearanceRequested, [&](const QString& a) { got << "appearance " + a; });
    QObject::connect(c.get(), &DocumentController::paletteRequested, [&](const QString& p) { got << "palette " + p; });
    c->handleMenu("view-appearance-dark");
    c->handleMenu("view-palette-miami");
    // "neon" is not a known palette, so only "miami" is forwarded.
    c->handleMenu("view-palette-neon");
    EXPECT_EQ(got, (QStringList{"appearance dark", "palette miami"}));
}

TEST_F(ControllerTest, NewWindowAsksTheHostOrReportsTheFailure) {
    c->handleMenu("window-new");
    ASSERT_EQ(host.createdWindows.size(), 1);
    EXPECT_TRUE(host.createdWindows[0].startsWith("cellvane-"));
    EXPECT_TRUE(host.createdWindows[0].endsWith(" QZ Rare 1200x800"));
    // A host error is shown as given, and an empty error falls back to the generic message.
    host.createWindowError = "no display";
    c->handleMenu("window-new");
    EXPECT_EQ(c->status(), "no display");
    host.createWindowError = "";
    c->handleMenu("window-new");
    EXPECT_EQ(c->status(), "Could not open a new window.");
}

// ---- zoom -----------------------------------------------------------------------------

TEST_F(ControllerTest, ZoomStepsFromTheSheetsZoomAndStaysInRange) {
    openClean();
    // The sheet's zoom of 150 becomes an effective 1.5. Zoom in steps by 0.1 to 1.6, and zoom
    // stays within 0.25 to 2.0. "view-zoom-0" sets it back to 1 and stores "1".
    c->edit([](Workbook& wb) { wb.mutSheet(0).zoom = 150; });
    c->clearZoomOverride();
    EXPECT_DOUBLE_EQ(c->effectiveZoom(), 1.5);
    c->handleMenu("view-zoom-in");
    EXPECT_DOUBLE_EQ(*c->zoomOverride(), 1.6);
    for (int i = 0; i < 10; ++i) c->zoomIn();
    EXPECT_DOUBLE_EQ(c->effectiveZoom(), 2.0);
    for (int i = 0; i < 30; ++i) c->zoomOut();
    EXPECT_DOUBLE_EQ(c->effectiveZoom(), 0.25);
    c->handleMenu("view-zoom-0");
    EXPECT_DOUBLE_EQ(c->effectiveZoom(), 1.0);
    EXPECT_EQ(prefs->get("cellvane.zoom"), "1");
}

TEST_F(ControllerTest, ZoomOverrideIsRestoredAtStart) {
    prefs->set("cellvane.zoom", "1.3");
    EXPECT_EQ(DocumentController(prefs, nullptr).zoomOverride(), 1.3);
    // A JSON object holding "zoom" is also read, and "0" means no override.
    prefs->set("cellvane.zoom", "{\"zoom\": 0.5}");
    EXPECT_EQ(DocumentController(prefs, nullptr).zoomOverride(), 0.5);
    prefs->set("cellvane.zoom", "0");
    EXPECT_FALSE(DocumentController(prefs, nullptr).zoomOverride());
}

// ---- sheet tabs ---------------------------------------------------------------------

TEST_F(ControllerTest, ChoosingATabCommitsTheEditAndResetsTheView) {
    openClean(2);
    c->setSelection(singleCellSelection(5, 5));
    c->setZoomOverride(1.2);
    c->setSelectedChart("chart1");
    c->openEdit(5, 5, QString("42"), EditOrigin::Grid);
    // Switching sheets first commits the open edit into sheet 0, then resets the selection, the
    // selected chart and the zoom override. An index past the last sheet is ignored.
    c->selectSheet(1);
    EXPECT_EQ(cellText(5, 5, 0), "number:42");
    EXPECT_EQ(c->activeSheetIndex(), 1);
    EXPECT_EQ(c->selection(), singleCellSelection(1, 1));
    EXPECT_FALSE(c->selectedChart());
    EXPECT_FALSE(c->zoomOverride());
    c->selectSheet(7);  // no such sheet
    EXPECT_EQ(c->activeSheetIndex(), 1);
}

// ---- cell editing ---------------------------------------------------------------------

TEST_F(ControllerTest, OpeningAnEditStartsFromTheCellsContent) {
    openClean();
    setCell(1, 1, "=1+2");
    setCell(1, 2, "3.5");
    setCell(1, 3, "=1/0");
    c->edit([](Workbook& wb) { setCellInput(wb.mutSheet(0), 1, 4, "hello"); });
    struct Case {
        int col;
        const char* text;
    };
    for (const Case& k : {Case{1, "=1+2"}, Case{2, "3.5"}, Case{4, "hello"}, Case{5, ""}}) {
        // With no text given, the edit starts from the cell's input and puts the caret at its end;
        // an empty cell starts with "".
        c->openEdit(1, k.col, std::nullopt, EditOrigin::Bar);
        EXPECT_EQ(c->cellEdit().value, k.text);
        EXPECT_EQ(c->cellEdit().caret, static_cast<int>(QString(k.text).size()));
        EXPECT_EQ(c->cellEdit().origin, EditOrigin::Bar);
    }
    c->openEdit(1, 3, std::nullopt, EditOrigin::Grid);  // a formula stays a formula, even with an error result
    EXPECT_EQ(c->cellEdit().value, "=1/0");
}

TEST_F(ControllerTest, CommitStoresThenMovesGrowingTheViewPastItsEdge) {
    openClean();
    c->openEdit(40, 16, QString("edge"), EditOrigin::Grid);
    // The (1, 1) move goes one row down and one column right, growing the view to row 41 and
    // column 17.
    c->commitCellEdit(std::pair{1, 1});
    EXPECT_EQ(cellText(40, 16), "text:\"edge\"");
    EXPECT_EQ(c->selection(), singleCellSelection(41, 17));
    EXPECT_EQ(c->activeSheet()->viewMaxRow, 41);
    EXPECT_EQ(c->activeSheet()->viewMaxCol, 17);
    c->openEdit(1, 1, QString("top"), EditOrigin::Grid);
    c->commitCellEdit(std::pair{-1, -1});  // never above row 1 or left of column 1
    EXPECT_EQ(c->selection(), singleCellSelection(1, 1));
    // Changing the selection closes the open edit.
    c->setSelection(singleCellSelection(40, 16));
    EXPECT_FALSE(c->isEditing());
    const std::size_t depth = c->undoDepth();
    c->openEdit(40, 16, std::nullopt, EditOrigin::Grid);
    c->commitCellEdit();  // unchanged text is still a step
    EXPECT_EQ(c->undoDepth(), depth + 1);
    c->commitCellEdit();  // nothing open: nothing happens
    EXPECT_EQ(c->undoDepth(), depth + 1);
}

TEST_F(ControllerTest, TypedAmountsCommitAsNumbersShownAsTyped) {
    openClean();
    struct Case { const char* typed; const char* stored; const char* format; };
    // A currency amount becomes the number 72000 shown with a dollar format, and a grouped number
    // gets "#,##0". Binary and hex forms stay text with General.
    const Case cases[] = {{"$72,000", "number:72000", "\"$\"#,##0"}, {"1,250", "number:1250", "#,##0"},
                          {"0b101", "text:\"0b101\"", "General"}, {"0x1F", "text:\"0x1F\"", "General"}};
    int row = 1;
    for (const Case& k : cases) {
        c->openEdit(row, 1, QString(k.typed), EditOrigin::Grid);
        c->commitCellEdit();
        EXPECT_EQ(cellText(row, 1), k.stored) << k.typed;
        const Cell* cell = c->workbook()->sheet(0).cells.find(row, 1);
        ASSERT_TRUE(cell);
        EXPECT_EQ(c->workbook()->styles[static_cast<std::size_t>(cell->styleId)].numFmt, k.format) << k.typed;
        ++row;
    }
}

TEST_F(ControllerTest, CancelChangesNothing) {
    openClean();
    c->openEdit(1, 1, QString("draft"), EditOrigin::Grid);
    c->cancelCellEdit();
    EXPECT_FALSE(c->isEditing());
    EXPECT_EQ(cellText(1, 1), "none");
    EXPECT_FALSE(c->canUndo());
}

TEST_F(ControllerTest, PointingInsertsAtTheCaretAndFunctionsReplaceTheTypedName) {
    openClean();
    c->openEdit(1, 1, QString("=SUM()"), EditOrigin::Grid);
    // The caret at 5 sits inside "=SUM(", so B2 goes there and the caret ends at 7, just after it.
    c->setEditText("=SUM()", 5);
    c->insertReference("B2");
    EXPECT_EQ(c->cellEdit().value, "=SUM(B2)");
    EXPECT_EQ(c->cellEdit().caret, 7);
    EXPECT_TRUE(c->cellEdit().pointInserted);
    c->setEditText("=1+AV", 5);
    // Characters 3 to 5 ("AV") are replaced by "AVERAGE(", which leaves the caret at 11.
    c->acceptFunction("AVERAGE", 3, 5);
    EXPECT_EQ(c->cellEdit().value, "=1+AVERAGE(");
    EXPECT_EQ(c->cellEdit().caret, 11);
}

// ---- keys that edit ------------------------------------------------------------------

TEST_F(ControllerTest, TypingReplacesEnterEditsAndDeleteClearsTheLastRange) {
    openClean();
    setCell(1, 1, "old");
    setCell(3, 1, "9");
    setCell(5, 1, "keep");
    // A printable key starts an edit that replaces the cell, while Return edits the existing
    // content.
    c->handleKey({Qt::Key_Z, "z"}, false);
    EXPECT_EQ(c->cellEdit().value, "z");
    c->cancelCellEdit();
    c->handleKey({Qt::Key_Return}, false);
    EXPECT_EQ(c->cellEdit().value, "old");
    c->cancelCellEdit();
    Selection two = singleCellSelection(5, 1);
    two.ranges.push_back(CellRange{3, 1, 3, 1});
    two.active = two.anchor = {3, 1};
    // The selection holds two ranges, with the active cell in the last one added (row 3). Delete
    // clears only that range, leaving row 3 null and row 5 untouched.
    c->setSelection(two);
    EXPECT_TRUE(c->handleKey({Qt::Key_Delete}, false));
    EXPECT_EQ(cellText(3, 1), "null");
    EXPECT_EQ(cellText(5, 1), "text:\"keep\"");
}

TEST_F(ControllerTest, KeysInTextFieldsReachTheFieldExceptTheGlobalOnes) {
    openClean();
    // In a text field, plain typing is left to the field and starts no cell edit.
    EXPECT_FALSE(c->handleKey({Qt::Key_A, "a"}, /*inTextField=*/true));
    EXPECT_FALSE(c->isEditing());
    setCell(1, 1, "1");
    EXPECT_TRUE(c->handleKey({Qt::Key_Z, "", true}, true));  // Cmd+Z undoes the workbook
    EXPECT_EQ(cellText(1, 1), "none");
}

// ---- the system paste ------------------------------------------------------------------

TEST_F(ControllerTest, PastePrefersAnHtmlTableAndIsOneStep) {
    openClean();
    c->setSelection(singleCellSelection(2, 2));
    // An HTML table wins over the plain text. "&nbsp;" becomes a space and trailing space is
    // trimmed, and the whole paste is one undo step.
    c->pasteFromSystem(std::string("<table><tr><td>1</td><td>a&nbsp;b </td></tr></table>"), "ignored\ttext");
    EXPECT_EQ(cellText(2, 2), "number:1");
    EXPECT_EQ(cellText(2, 3), "text:\"a b\"");
    EXPECT_EQ(c->status(), "Pasted");
    EXPECT_EQ(c->undoDepth(), 1u);
    // Without a table the plain text is used, split on tabs and on both CRLF and LF line breaks.
    c->pasteFromSystem(std::string("<p>no table</p>"), "x\ty\r\nz\n");
    EXPECT_EQ(cellText(2, 3), "text:\"y\"");
    EXPECT_EQ(cellText(3, 2), "text:\"z\"");
    c->setStatus("");
    // An empty paste changes nothing and adds no step.
    c->pasteFromSystem(std::nullopt, "");
    EXPECT_EQ(c->status(), "");  // nothing to paste
    EXPECT_EQ(c->undoDepth(), 2u);
}

}  // namespace
}  // namespace qz
