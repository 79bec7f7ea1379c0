// The recent-files list: its 12-entry rule, its file, and damaged files.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "src/recent_files.h"
#include "tests/src/host_fixture.h"

namespace qz::host {
namespace {

// Puts the data folder inside the temporary folder and reads or writes the recent-files JSON
// directly, so tests can plant damaged contents.
class RecentFilesTest : public test::TempFolderTest {
protected:
    QString dataDir() const { return path("data/com.cellvane.desktop"); }
    QString file() const { return QDir(dataDir()).filePath("recent-files.json"); }
    void store(const QByteArray& text) { make("data/com.cellvane.desktop/recent-files.json", text); }
    QByteArray stored() const {
        QFile f(file());
        // A missing or unreadable file reads as empty bytes.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    static QString failure(const std::function<void()>& fn) { return test::hostErrorText(fn); }
};

TEST_F(RecentFilesTest, NoFileIsAnEmptyList) { EXPECT_TRUE(get_recent_files(dataDir()).isEmpty()); }

// Adding a path again moves it to the front instead of duplicating it, and the list never grows
// past twelve entries.
TEST_F(RecentFilesTest, NewestFirstNoDuplicatesAtMostTwelve) {
    for (int i = 1; i <= 14; ++i) add_recent_file(dataDir(), QStringLiteral("/books/%1.xlsx").arg(i));
    add_recent_file(dataDir(), "/books/5.xlsx");
    const auto list = add_recent_file(dataDir(), "/books/5.XLSX");  // another path: letter case counts
    ASSERT_EQ(list.size(), 12);
    EXPECT_EQ(list[0], (RecentFile{"/books/5.XLSX", "5.XLSX"}));
    EXPECT_EQ(list[1], (RecentFile{"/books/5.xlsx", "5.xlsx"}));
    EXPECT_EQ(list[2].path, "/books/14.xlsx");
    // Trace: after 14 adds the list is 14 down to 3. Re-adding 5 moves it to the front, and 5.XLSX
    // is a new path that pushes 3 out.
    EXPECT_EQ(list.last().path, "/books/4.xlsx");  // 3 fell off the end
    // The returned list is also what was saved to the file.
    EXPECT_EQ(get_recent_files(dataDir()), list);
}

// recentFileName returns the last component, skipping a trailing slash or "." part; "/" and a path
// ending in ".." come back whole.
TEST_F(RecentFilesTest, NamesAreTheLastComponent) {
    struct Case {
        const char* path;
        const char* name;
    };
    for (const Case& c : {Case{"/", "/"}, Case{"/a/b.xlsx", "b.xlsx"}, Case{"b.xlsx", "b.xlsx"},
                          Case{"/a/folder/", "folder"}, Case{"/a/..", "/a/.."}, Case{"/a/b/.", "b"}}) {
        EXPECT_EQ(recentFileName(c.path), c.name) << c.path;
    }
}

// The file uses two-space indentation with no trailing newline and escapes quotes inside strings;
// an empty list is written as "[]".
TEST_F(RecentFilesTest, FileIsPrettyPrintedWithTwoSpaces) {
    add_recent_file(dataDir(), "/x/\"quoted\".xlsx");
    EXPECT_EQ(stored(), "[\n  {\n    \"path\": \"/x/\\\"quoted\\\".xlsx\",\n    \"name\": \"\\\"quoted\\\".xlsx\"\n  }\n]");
    EXPECT_EQ(serializeRecentFiles({}), "[]");
}

TEST_F(RecentFilesTest, ExtraKeysAreIgnored) {
    store(R"([{"path": "/a.xlsx", "name": "a.xlsx", "pinned": true}])");
    EXPECT_EQ(get_recent_files(dataDir()), (QList<RecentFile>{{"/a.xlsx", "a.xlsx"}}));
}

// Each error is the parser's message followed by " at line L column C". For the truncated file the
// empty expected prefix matches any message, so only the position is checked. add_recent_file
// fails with the same text and leaves the damaged file unchanged.
TEST_F(RecentFilesTest, DamagedFilesFailWithTheParsersPositionAndAreNotOverwritten) {
    struct Case {
        QByteArray text;
        const char* messageStart;
        const char* position;
    };
    const Case cases[] = {
        {R"({"path": "/a.xlsx"})", "invalid type: map, expected a sequence", " at line 1 column 19"},
        {"[\n  {\"path\": \"/a.xlsx\"}\n]", "missing field `name`", " at line 2 column 21"},
        {"[\n  {\"path\": \"/a\", \"name\": 3}\n]", "invalid type: integer, expected a string", " at line 2 column 27"},
        {"[\n  {\"path\": \"/a\",\n", "", " at line 3 column 0"},
        {"[1]", "invalid type: integer, expected struct RecentFile", " at line 1 column 2"},
    };
    for (const Case& c : cases) {
        store(c.text);
        const QString err = failure([&] { get_recent_files(dataDir()); });
        EXPECT_TRUE(err.startsWith(QString::fromUtf8(c.messageStart))) << err.toStdString();
        EXPECT_TRUE(err.endsWith(QString::fromUtf8(c.position))) << err.toStdString();
        EXPECT_EQ(failure([&] { add_recent_file(dataDir(), "/new.xlsx"); }), err);
        EXPECT_EQ(stored(), c.text);
    }
}

// A file named data stands where the folder must be made, so only the system's message comes back.
TEST_F(RecentFilesTest, AnUnwritableDataFolderGivesTheSystemsReason) {
    QFile blocker(tmp.filePath("data"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));  // a file where the folder should be
    blocker.close();
    EXPECT_EQ(failure([&] { add_recent_file(dataDir(), "/a.xlsx"); }), "Not a directory");
}

}  // namespace
}  // namespace qz::host
