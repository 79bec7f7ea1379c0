// Installing an update over the program: atomic replacement that keeps the
// old version until the new one runs, and copies we may not replace.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "src/program_install.h"
#include "src/updater.h"

namespace qz::host {
namespace {

// Reads the whole file in binary mode; a missing file reads as an empty string.
std::string readFile(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(ProgramInstall, ReplacesTheProgramAndKeepsTheOldOneUntilTheNewRuns) {
    QTemporaryDir dir;
    const std::string program = dir.filePath("qzrare").toStdString();
    { std::ofstream(program) << "old version"; }
    ::chmod(program.c_str(), 0755);
    struct stat before {};
    ::stat(program.c_str(), &before);

    // A program in a writable temporary folder is not managed, so installProgram may replace it.
    ASSERT_FALSE(programIsManaged(program));
    installProgram(program, "new version");
    EXPECT_EQ(readFile(program), "new version");
    // The old contents stay at previousProgramPath until removePreviousProgram is called.
    EXPECT_EQ(readFile(previousProgramPath(program)), "old version");
    struct stat after {};
    ::stat(program.c_str(), &after);
    EXPECT_EQ(after.st_mode & 07777, 0755u);  // still runs
    // A different inode shows the new contents went into a new file renamed over the path, and the
    // 0755 mode carried over to it.
    EXPECT_NE(after.st_ino, before.st_ino);   // a new file renamed into place, not rewritten

    removePreviousProgram(program);
    EXPECT_FALSE(std::filesystem::exists(previousProgramPath(program)));
    // Nothing to remove is fine too.
    removePreviousProgram(program);
}

// A path is managed when it lies under /usr, even when written with ".." parts. installProgram
// then throws InstallError with kManagedInstallText and creates nothing.
TEST(ProgramInstall, SystemPackageFoldersAreManaged) {
    EXPECT_TRUE(programIsManaged("/usr/bin/qzrare"));
    EXPECT_TRUE(programIsManaged("/usr/lib/qzrare/../../bin/qzrare"));
    try {
        installProgram("/usr/bin/qzrare-not-installed", "new");
        ADD_FAILURE() << "installed into /usr";
    } catch (const InstallError& e) {
        EXPECT_STREQ(e.what(), kManagedInstallText);
    }
    EXPECT_FALSE(std::filesystem::exists("/usr/bin/qzrare-not-installed"));
}

// Root can write into a read-only folder, so the folder would not count as managed and the test is
// skipped.
TEST(ProgramInstall, AProgramInAFolderWeCannotWriteIsManagedAndLeftAlone) {
    if (::geteuid() == 0) GTEST_SKIP() << "root may write anywhere";
    QTemporaryDir dir;
    const std::string program = dir.filePath("qzrare").toStdString();
    { std::ofstream(program) << "system copy"; }
    ::chmod(dir.path().toLocal8Bit().constData(), 0555);
    // Taking away write permission on the folder makes the program managed; the mode is restored
    // at the end so QTemporaryDir can delete the folder.
    EXPECT_TRUE(programIsManaged(program));
    try {
        installProgram(program, "new");
        ADD_FAILURE() << "installed over a managed copy";
    } catch (const InstallError& e) {
        EXPECT_STREQ(e.what(), kManagedInstallText);
    }
    EXPECT_EQ(readFile(program), "system copy");
    ::chmod(dir.path().toLocal8Bit().constData(), 0755);
}

TEST(UpdateUrls, HttpsOrThisMachineOnly) {
    struct Case {
        const char* url;
        bool allowed;
    } cases[] = {
        {"https://updates.example.com/updates/cellvane/latest.json", true},
        {"http://127.0.0.1:8787/updates/cellvane/latest.json", true},
        {"http://localhost:8787/x", true},
        {"http://[::1]:8787/x", true},
        {"http://updates.example.com/x", false},
        {"http://127.0.0.1.example.com/x", false},
        {"ftp://127.0.0.1/x", false},
        {"file:///tmp/x", false},
        {"not a url", false},
    };
    for (const Case& c : cases) EXPECT_EQ(updateUrlAllowed(QUrl(c.url)), c.allowed) << c.url;
    // The fixed manifest path is appended to the base URL without doubling the base's trailing
    // slash.
    EXPECT_EQ(updateManifestUrl("http://127.0.0.1:8787/").toString(),
              "http://127.0.0.1:8787/updates/cellvane/latest.json");
}

}  // namespace
}  // namespace qz::host
