// The exit guard, with one window and with several.
#include <gtest/gtest.h>

#include "src/exit_guard.h"

namespace qz::host {
namespace {

// With no dirty window, interceptExit answers false and the exit goes ahead; a window reported
// dirty and then clean counts as clean.
TEST(ExitGuard, CleanProcessExitsAtOnce) {
    ExitGuard g;
    EXPECT_FALSE(g.interceptExit());
    g.setDocumentDirty("main", true);
    g.setDocumentDirty("main", false);
    EXPECT_FALSE(g.interceptExit());
}

// A dirty window intercepts every exit request until it agrees through allowAppExit. Once exit is
// permitted, later dirty reports no longer hold it back.
TEST(ExitGuard, DirtyWindowStopsEachRequestUntilItAllows) {
    ExitGuard g;
    g.setDocumentDirty("main", true);
    EXPECT_TRUE(g.interceptExit());
    EXPECT_TRUE(g.interceptExit());  // once per request
    EXPECT_TRUE(g.allowAppExit("main"));
    EXPECT_TRUE(g.exitPermitted());
    g.setDocumentDirty("main", true);
    EXPECT_FALSE(g.interceptExit());  // never again
}

// permitExit releases the window straight away, with no exit request in between, and a dirty
// report that arrives afterwards is ignored.
TEST(ExitGuard, PermitExitReleasesThatWindowForGood) {
    ExitGuard g;
    g.setDocumentDirty("main", true);
    g.permitExit("main");
    EXPECT_FALSE(g.interceptExit());
    g.setDocumentDirty("main", true);  // a late report from the closing window
    EXPECT_FALSE(g.interceptExit());
}

// Dirty state is kept per window label, so B's clean report leaves A's dirty state in place.
TEST(ExitGuard, AnotherWindowsCleanReportDoesNotHideUnsavedWork) {
    ExitGuard g;
    g.setDocumentDirty("A", true);
    g.setDocumentDirty("B", false);
    EXPECT_TRUE(g.documentDirty());
    EXPECT_TRUE(g.interceptExit());
}

// allowAppExit answers true only for the agreement that completes the set of dirty windows.
TEST(ExitGuard, EveryDirtyWindowMustAgreeBeforeTheProcessExits) {
    ExitGuard g;
    g.setDocumentDirty("A", true);
    g.setDocumentDirty("B", true);
    ASSERT_TRUE(g.interceptExit());
    EXPECT_FALSE(g.allowAppExit("A"));  // B's user has not answered
    EXPECT_FALSE(g.exitPermitted());
    EXPECT_TRUE(g.allowAppExit("B"));
    EXPECT_TRUE(g.exitPermitted());
}

// Each interceptExit starts a new round. A's agreement from the cancelled round is forgotten, so B
// agreeing alone is not enough until A agrees again.
TEST(ExitGuard, AgreementsDoNotCarryOverToTheNextRequest) {
    ExitGuard g;
    g.setDocumentDirty("A", true);
    g.setDocumentDirty("B", true);
    ASSERT_TRUE(g.interceptExit());
    EXPECT_FALSE(g.allowAppExit("A"));  // B cancelled
    ASSERT_TRUE(g.interceptExit());     // asked again
    EXPECT_FALSE(g.allowAppExit("B"));  // A has to agree again
    EXPECT_TRUE(g.allowAppExit("A"));
}

// windowClosed drops the closed window's dirty state, so it no longer holds the exit.
TEST(ExitGuard, ClosedWindowsNoLongerCount) {
    ExitGuard g;
    g.setDocumentDirty("A", true);
    g.windowClosed("A");
    EXPECT_FALSE(g.interceptExit());
}

}  // namespace
}  // namespace qz::host
