// Desktop open requests: arguments to paths, and the hand-over from a second launch.
#include <gtest/gtest.h>

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "src/open_requests.h"
#include "tests/window/qt_app.h"

namespace qz::host {
namespace {

// Relative paths are resolved against the given folder and normalised (../up.xlsx under /work/dir
// gives /work/up.xlsx). File URLs are decoded to local paths, while other schemes and empty
// strings are dropped.
TEST(OpenRequests, ArgumentsBecomeAbsolutePathsAndOtherUrlsAreDropped) {
    const QStringList paths = pathsFromArguments(
        {"book.xlsx", "/abs/two.xlsm", "file:///home/u/My%20Book.xlsx", "https://example.com/x.xlsx", "",
         "../up.xlsx"},
        "/work/dir");
    EXPECT_EQ(paths, (QStringList{"/work/dir/book.xlsx", "/abs/two.xlsm", "/home/u/My Book.xlsx", "/work/up.xlsx"}));
}

// encode and decode round-trip spaces and non-ASCII text. decode answers nothing for anything but
// a JSON array of strings, and "[]" gives an empty list rather than nothing.
TEST(OpenRequests, MessagesAreListsOfTexts) {
    EXPECT_EQ(SingleInstance::decode(SingleInstance::encode({"/a b.xlsx", "/ü.xlsx"})),
              (QStringList{"/a b.xlsx", "/ü.xlsx"}));
    EXPECT_FALSE(SingleInstance::decode("{\"path\": 1}"));
    EXPECT_FALSE(SingleInstance::decode("[1, 2]"));
    EXPECT_FALSE(SingleInstance::decode("not json"));
    EXPECT_EQ(SingleInstance::decode("[]"), QStringList{});
}

// Both instances share one socket name. handOver fails while nobody listens, succeeds once the
// first instance listens, and the paths then arrive through pathsReceived when the event loop
// runs.
TEST(OpenRequests, ASecondLaunchHandsItsPathsToTheRunningOne) {
    test::app();
    QTemporaryDir dir;
    const QString name = dir.filePath("qz.sock");
    SingleInstance running(name);
    SingleInstance second(name);
    EXPECT_FALSE(second.handOver({"/x.xlsx"}, 200));  // nobody listens yet
    ASSERT_TRUE(running.listen());
    QSignalSpy received(&running, &SingleInstance::pathsReceived);
    EXPECT_TRUE(second.handOver({"/one.xlsx", "/two.xlsx"}));
    ASSERT_TRUE(received.wait(5000));
    EXPECT_EQ(received.first().first().toStringList(), (QStringList{"/one.xlsx", "/two.xlsx"}));
}

// A plain file already standing at the socket name does not stop listen from succeeding.
TEST(OpenRequests, AStaleSocketIsReplaced) {
    test::app();
    QTemporaryDir dir;
    const QString name = dir.filePath("qz.sock");
    {
        QFile leftover(name);  // what a crashed instance leaves behind
        ASSERT_TRUE(leftover.open(QIODevice::WriteOnly));
    }
    SingleInstance next(name);
    EXPECT_TRUE(next.listen());
}

}  // namespace
}  // namespace qz::host
