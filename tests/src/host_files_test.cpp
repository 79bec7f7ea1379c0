// File-access host commands against a temporary folder.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <csignal>
#include <filesystem>

#include <sys/resource.h>

#include "src/host_files.h"
#include "tests/src/host_fixture.h"

namespace qz::host {
namespace {

using HostFilesTest = test::TempFolderTest;
using test::hostErrorText;

// The failure text is "Could not read", the path, then the system's message for the missing file.
TEST_F(HostFilesTest, ReadAnswersTheBytesOrTheSystemsReason) {
    make("a.bin", QByteArray("\x00\x01\xff", 3));
    EXPECT_EQ(read_file_bytes(path("a.bin")), QByteArray("\x00\x01\xff", 3));
    const QString missing = path("none.xlsx");
    EXPECT_EQ(hostErrorText([&] { read_file_bytes(missing); }), "Could not read " + missing + ": No such file or directory");
}

// Because the second, shorter write replaces the whole file, none of the longer first contents
// remains at the end.
TEST_F(HostFilesTest, WriteCreatesFoldersAndReplacesWholeFiles) {
    const QString target = path("deep/er/book.xlsx");
    write_file_bytes(target, "first version, longer");
    write_file_bytes(target, "second");
    EXPECT_EQ(read_file_bytes(target), "second");
    // Only the target is left in the folder: the temporary file was renamed into place.
    EXPECT_EQ(QDir(path("deep/er")).entryList(QDir::Files | QDir::Hidden), QStringList{"book.xlsx"});
}

// When a parent folder cannot be made, the error is only the system message. When writing the file
// itself fails, the message is prefixed with "Could not write" and the path.
TEST_F(HostFilesTest, WriteFailuresSayWhy) {
    make("blocker", "i am a file");
    // A folder that cannot be made: the system's reason alone.
    EXPECT_EQ(hostErrorText([&] { write_file_bytes(path("blocker/x.xlsx"), "data"); }), "Not a directory");

    // A folder standing where the file should go.
    QDir().mkpath(path("taken.xlsx"));
    // Only the prefix is compared, because the system's reason for a folder in the file's place is
    // not fixed here.
    EXPECT_TRUE(hostErrorText([&] { write_file_bytes(path("taken.xlsx"), "data"); })
                    .startsWith("Could not write " + path("taken.xlsx") + ": "));
}

TEST_F(HostFilesTest, AWriteThatRunsOutOfRoomLeavesTheOldFileWhole) {
    make("book.xlsx", "original contents");
    // A file-size limit makes the write fail part-way, as a full disk would.
    struct rlimit saved {};
    // The current limits are saved so they can be restored right after the write, ahead of the
    // checks.
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Going past RLIMIT_FSIZE normally raises SIGXFSZ, which ends the process; ignoring the signal
    // makes the write fail with an error instead.
    auto previous = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // 4096 bytes is far below the 100000 being written, so the write stops part-way through the
    // temporary file.
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const QString err = hostErrorText([&] { write_file_bytes(path("book.xlsx"), QByteArray(100000, 'x')); });
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    EXPECT_TRUE(err.startsWith("Could not write " + path("book.xlsx") + ": ")) << err.toStdString();
    EXPECT_EQ(read_file_bytes(path("book.xlsx")), "original contents");
    // The listing includes hidden files, so a dot-named temporary file left behind by the failed
    // write would show up here.
    EXPECT_EQ(QDir(tmp.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"book.xlsx"});  // no leftovers
}

TEST_F(HostFilesTest, WriteKeepsTheFilesPermissions) {
    make("shared.xlsx", "v1");
    // Owner read-write, group read, others nothing: not what a new file would get.
    const auto perms = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup;
    QFile::setPermissions(path("shared.xlsx"), perms);
    write_file_bytes(path("shared.xlsx"), "v2");
    // Qt reports the running user's bits apart from the owner, group and other bits. The 0x7077
    // mask keeps only those three groups, so the check does not depend on who runs the test.
    const auto ownerGroupOther = QFileDevice::Permissions(0x7077);
    EXPECT_EQ(QFile::permissions(path("shared.xlsx")) & ownerGroupOther, perms);
}

// file_stat gives the size in bytes and the modification time as a double in milliseconds since
// the epoch. It also answers for a folder, and answers nothing for a missing path.
TEST_F(HostFilesTest, StatAnswersSizeAndTimeOrNothing) {
    make("five.txt", "12345");
    auto st = file_stat(path("five.txt"));
    ASSERT_TRUE(st);
    EXPECT_EQ(st->size, 5u);
    const double expected = static_cast<double>(QFileInfo(path("five.txt")).lastModified().toMSecsSinceEpoch());
    // The time only has to fall within 1 ms of Qt's own reading.
    EXPECT_NEAR(st->mtime_ms, expected, 1.0);
    EXPECT_TRUE(file_stat(tmp.path()));  // a folder has a size and a time too
    EXPECT_FALSE(file_stat(path("missing")));
}

// The limit includes its edge: exactly 2,000,000 bytes are read, while one byte more gives
// nothing, as do a missing path and a folder.
TEST_F(HostFilesTest, ReadIfExistsStopsAtTwoMillionBytes) {
    make("exact.bin", QByteArray(2'000'000, 'a'));
    make("over.bin", QByteArray(2'000'001, 'a'));
    EXPECT_EQ(read_file_if_exists(path("exact.bin"))->size(), 2'000'000);
    EXPECT_FALSE(read_file_if_exists(path("over.bin")));
    EXPECT_FALSE(read_file_if_exists(path("missing.bin")));
    EXPECT_FALSE(read_file_if_exists(tmp.path()));  // a folder cannot be read
}

TEST_F(HostFilesTest, RemoveQuietIgnoresWhatIsNotThere) {
    make("gone.txt");
    remove_file_quiet(path("gone.txt"));
    EXPECT_FALSE(QFileInfo::exists(path("gone.txt")));
    remove_file_quiet(path("gone.txt"));  // no failure
}

TEST_F(HostFilesTest, ListFilesMatchesExtensionSkipsHiddenAndHonoursDepthAndLimit) {
    make("a.xlsx");
    make("B.XLSX");
    make("notes.txt");
    make(".hidden.xlsx");
    make(".cache/inner.xlsx");
    make("sub/c.xlsx");
    // The file inside eight nested folders is listed and the one inside nine is not, so recursion
    // stops at that depth.
    QString deep = "d1/d2/d3/d4/d5/d6/d7/d8";
    make(deep + "/eight.xlsx");
    make(deep + "/d9/nine.xlsx");
    // The link points at sub, yet c.xlsx appears only once in the recursive result below, so the
    // linked folder is not walked a second time.
    std::filesystem::create_symlink(path("sub").toStdString(), path("link").toStdString());

    // Turns the results into sorted paths relative to the temporary folder, so the checks do not
    // depend on listing order.
    auto names = [&](const QStringList& paths) {
        QStringList out;
        for (const QString& p : paths) out << QDir(tmp.path()).relativeFilePath(p);
        out.sort();
        return out;
    };
    // The extension matches with or without a leading dot and in any letter case. Hidden files and
    // hidden folders are skipped, and a non-recursive listing stays at the top level.
    EXPECT_EQ(names(list_files_ext(tmp.path(), ".XLSX", false, 100)), (QStringList{"B.XLSX", "a.xlsx"}));
    EXPECT_EQ(names(list_files_ext(tmp.path(), "xlsx", true, 100)),
              (QStringList{"B.XLSX", "a.xlsx", deep + "/eight.xlsx", "sub/c.xlsx"}));
    // A limit of 0 still yields one path, while a limit of 2 yields exactly two.
    EXPECT_EQ(list_files_ext(tmp.path(), "xlsx", true, 0).size(), 1);
    EXPECT_EQ(list_files_ext(tmp.path(), "xlsx", true, 2).size(), 2);
    EXPECT_TRUE(list_files_ext(path("missing"), "xlsx", true, 10).isEmpty());
    // A trailing slash on the root is not doubled in the returned paths.
    EXPECT_TRUE(list_files_ext(tmp.path() + "/", "xlsx", false, 10).first().startsWith(tmp.path() + "/"));
    EXPECT_FALSE(list_files_ext(tmp.path() + "/", "xlsx", false, 10).first().contains("//"));
}

// The fixed path under home is offered only when it exists and is a folder; otherwise the list is
// empty.
TEST_F(HostFilesTest, DefaultRootIsThePCloudFolderWhenItIsAFolder) {
    const QByteArray home = tmp.path().toUtf8();
    EXPECT_TRUE(qz_apps_default_roots(home, std::nullopt).isEmpty());
    make("pCloud Drive/QZ Apps");  // a file, not a folder
    EXPECT_TRUE(qz_apps_default_roots(home, std::nullopt).isEmpty());
    QFile::remove(path("pCloud Drive/QZ Apps"));
    QDir().mkpath(path("pCloud Drive/QZ Apps"));
    EXPECT_EQ(qz_apps_default_roots(home, std::nullopt), QStringList{path("pCloud Drive/QZ Apps")});
    // USERPROFILE stands in when HOME is unset or not UTF-8.
    EXPECT_EQ(qz_apps_default_roots(std::nullopt, home).size(), 1);
    EXPECT_EQ(qz_apps_default_roots(QByteArray("\xff\xfe"), home).size(), 1);
    EXPECT_TRUE(qz_apps_default_roots(std::nullopt, std::nullopt).isEmpty());
}

}  // namespace
}  // namespace qz::host
