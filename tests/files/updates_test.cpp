// Update packages: minisign signatures made by the real minisign tool, release
// versions and the release manifest.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "files/updates/manifest.h"
#include "files/updates/minisign.h"
#include "files/updates/version.h"

namespace qz::updates {
namespace {

namespace fs = std::filesystem;

// Reads the file whole in binary mode, so signature and key files come back byte for byte with
// their line ends; a file that cannot be opened gives an empty string.
std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Binary mode writes the package's 0x7f bytes and its line end exactly, so the file minisign signs
// holds the same bytes as `package_` in memory.
void writeFile(const fs::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary);
    out << bytes;
}

// A key pair and signatures made by minisign itself in a throwaway folder.
class Minisign : public ::testing::Test {
protected:
    // Two independent key pairs, a and b, are made so that a signature by b can be checked against
    // a's public key; package.bin is written last because every `sign` call reads it from this
    // folder.
    void SetUp() override {
        // The process id and the test's name keep concurrent test processes, and successive tests,
        // out of each other's folders.
        dir_ = fs::temp_directory_path() / ("qz-minisign-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
        // -G makes a key pair and -W leaves the secret key without a password, so signing later
        // needs no input; an ASSERT in SetUp stops the test when the tool cannot run.
        ASSERT_EQ(run("minisign -G -W -p " + q(dir_ / "a.pub") + " -s " + q(dir_ / "a.key")), 0)
            << "minisign is needed for these tests (./qz installs it)";
        ASSERT_EQ(run("minisign -G -W -p " + q(dir_ / "b.pub") + " -s " + q(dir_ / "b.key")), 0);
        writeFile(dir_ / "package.bin", package_);
    }
    // One remove_all deletes keys, signatures and package together.
    void TearDown() override { fs::remove_all(dir_); }

    // Single quotes keep paths with spaces as one shell word; the paths used here must hold no
    // single quote themselves.
    static std::string q(const fs::path& p) { return "'" + p.string() + "'"; }
    static int run(const std::string& command) {
        // Output goes to /dev/null and stdin comes from it, so the tool can never wait on the
        // terminal; a command ended by a signal reports -1 instead of an exit code.
        const int status = std::system((command + " >/dev/null 2>&1 </dev/null").c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // `legacy` adds -l for minisign's older whole-file signature form; otherwise the prehashed
    // form is made; the trusted comment is passed with -t inside single quotes, so it must contain
    // none.
    std::string sign(const std::string& key, bool legacy, const std::string& trusted = "release 0.6.0") {
        // The file name carries key and form, e.g. a.prehashed.minisig and a.legacy.minisig, so
        // both forms can exist side by side in one test.
        const fs::path sig = dir_ / (key + (legacy ? ".legacy" : ".prehashed") + ".minisig");
        // EXPECT rather than ASSERT because gtest's ASSERT macros only work in functions returning
        // void; a failed signing still returns whatever the file holds and the verification checks
        // then fail.
        EXPECT_EQ(run("minisign -S " + std::string(legacy ? "-l " : "") + "-s " + q(dir_ / (key + ".key")) + " -x " +
                      q(sig) + " -t '" + trusted + "' -m " + q(dir_ / "package.bin")),
                  0);
        return readFile(sig);
    }
    // The .pub file exactly as minisign wrote it: a comment line followed by the key line.
    std::string publicKey(const std::string& key) { return readFile(dir_ / (key + ".pub")); }

    fs::path dir_;
    // A text header followed by 4096 bytes of 0x7f, so the signed data holds non-text bytes as
    // well as a line end.
    std::string package_ = std::string("QZ Rare update package\n") + std::string(4096, '\x7f');
};

TEST_F(Minisign, GoodSignaturesVerifyInBothFormsAndEveryKeyForm) {
    const std::string keyFile = publicKey("a");
    // Everything after the first newline: the key line with its own newline, without the comment
    // line.
    const std::string keyLine = keyFile.substr(keyFile.find('\n') + 1);
    std::string keyBase64;
    {
        // The build setting's form: the two-line key file as base64 text.
        FILE* pipe = ::popen(("base64 -w0 " + q(dir_ / "a.pub")).c_str(), "r");
        // Each fgets call appends up to 511 bytes until the pipe ends; -w0 keeps base64's output
        // on one line.
        char buf[512];
        while (std::fgets(buf, sizeof buf, pipe)) keyBase64 += buf;
        ::pclose(pipe);
    }
    // Both signature forms must verify with each of the three key spellings.
    for (bool legacy : {false, true}) {
        const std::string sig = sign("a", legacy);
        // The same public key three ways: the whole file, the key line alone, and the whole file
        // as base64.
        for (const std::string& key : {keyFile, keyLine, keyBase64}) {
            const SignatureCheck check = verifyMinisign(package_, sig, key);
            EXPECT_TRUE(check.ok) << (legacy ? "legacy: " : "prehashed: ") << check.error;
            // The comment passed by `sign` by default must come back exactly, read from the
            // verified signature.
            EXPECT_EQ(check.trustedComment, "release 0.6.0");
        }
    }
}

TEST_F(Minisign, TamperingAndForeignKeysAreRefused) {
    const std::string good = sign("a", false);
    std::string tamperedPackage = package_;
    // XOR with 1 flips the low bit of byte 10, inside the text header, so the package keeps its
    // length but no longer matches.
    tamperedPackage[10] ^= 1;
    std::string tamperedComment = good;
    // "release 0.6.0" is 13 characters (7 + 1 + 5) and the replacement has the same length, so
    // only the comment's content changes, not the signature file's layout.
    tamperedComment.replace(tamperedComment.find("release 0.6.0"), 13, "release 9.9.9");
    std::string tamperedSignature = good;
    {
        // Flip one character of the signature line (the second line).
        const std::size_t line2 = tamperedSignature.find('\n') + 1;
        // Offset 20 lies inside the signature line; an 'A' becomes 'B' and any other character
        // becomes 'A', so the character always changes.
        char& c = tamperedSignature[line2 + 20];
        c = c == 'A' ? 'B' : 'A';
    }
    // Each case names the exact message expected, so a check that refuses for the wrong reason
    // fails too.
    struct Case {
        const char* name;
        std::string data, signature, key, error;
    } cases[] = {
        {"tampered package", tamperedPackage, good, publicKey("a"), "The update does not match its signature."},
        {"tampered package, legacy", tamperedPackage, sign("a", true), publicKey("a"),
         "The update does not match its signature."},
        {"tampered trusted comment", package_, tamperedComment, publicKey("a"),
         "The update's signature comment was altered."},
        {"tampered signature", package_, tamperedSignature, publicKey("a"), "The update does not match its signature."},
        {"another key's signature", package_, sign("b", false), publicKey("a"), "The update was signed with another key."},
        {"not a signature", package_, "hello", publicKey("a"), "The update's signature is not a minisign signature."},
        {"not a key", package_, good, "untrusted comment: x\nnot base64!", "The public key for updates is not a minisign public key."},
    };
    for (const Case& c : cases) {
        const SignatureCheck check = verifyMinisign(c.data, c.signature, c.key);
        EXPECT_FALSE(check.ok) << c.name;
        EXPECT_EQ(check.error, c.error) << c.name;
        // On every refusal no trusted comment is handed back, even where the comment itself was
        // untouched.
        EXPECT_TRUE(check.trustedComment.empty()) << c.name;
    }
}

// The cases cover numeric rather than text order (0.5.10 above 0.5.9), a leading v, a prerelease
// below its release, numeric prerelease parts compared as numbers (beta.2 below beta.11), a
// shorter prerelease below a longer one with the same start, numeric parts below alphanumeric
// ones, and build metadata after + being ignored.
TEST(UpdateVersions, CompareAsSemanticVersions) {
    struct Case {
        const char* a;
        const char* b;
        int expected;
    } cases[] = {
        {"0.5.8", "0.5.8", 0},          {"0.5.9", "0.5.8", 1},         {"0.6.0", "0.5.10", 1},
        {"0.5.10", "0.5.9", 1},         {"1.0.0", "0.99.99", 1},       {"v1.2.3", "1.2.3", 0},
        {"1.0.0-beta", "1.0.0", -1},    {"1.0.0-alpha", "1.0.0-beta", -1}, {"1.0.0-beta.2", "1.0.0-beta.11", -1},
        {"1.0.0-beta", "1.0.0-beta.1", -1}, {"1.0.0-1", "1.0.0-alpha", -1}, {"1.0.0+build.7", "1.0.0", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(compareVersions(c.a, c.b), c.expected) << c.a << " vs " << c.b;
        // Each pair is checked reversed with the sign flipped; for equal pairs -0 is 0, so both
        // directions expect 0.
        EXPECT_EQ(compareVersions(c.b, c.a), -c.expected) << c.b << " vs " << c.a;
    }
    // Malformed input yields nullopt rather than an order: empty text, two or four parts, a
    // non-digit part, a leading zero, an empty prerelease, an empty prerelease part, and a word.
    for (const char* bad : {"", "1.2", "1.2.3.4", "1.x.3", "01.2.3", "1.2.3-", "1.2.3-a..b", "latest"})
        EXPECT_EQ(compareVersions(bad, "1.0.0"), std::nullopt) << bad;
}

TEST(UpdateManifest, RoundTripsAndNamesWhatIsWrong) {
    Manifest m;
    m.version = "0.6.0";
    m.notes = "Charts and printing.";
    m.date = "2026-12-17T10:00:00Z";
    // The signature is multi-line text; the round trip must return it unchanged, its line breaks
    // included.
    m.platforms["linux-x86_64"] = {"https://updates.example/qzrare-0.6.0", "untrusted comment: x\nRUQ=\ntrusted comment: t\nAA==\n"};
    // manifestJson writes the manifest and parseManifest reads it back; every field set above must
    // survive.
    const Manifest back = parseManifest(manifestJson(m));
    EXPECT_EQ(back.version, m.version);
    EXPECT_EQ(back.notes, m.notes);
    EXPECT_EQ(back.date, m.date);
    ASSERT_EQ(back.platforms.size(), 1u);
    EXPECT_EQ(back.platforms.at("linux-x86_64").url, m.platforms["linux-x86_64"].url);
    EXPECT_EQ(back.platforms.at("linux-x86_64").signature, m.platforms["linux-x86_64"].signature);

    // `{"platforms":{}}` is wrong on both version and platforms, yet the missing version is
    // reported, so the version is checked first; a version of the wrong JSON type has a message of
    // its own.
    struct Case {
        const char* json;
        const char* error;
    } cases[] = {
        {"[1]", "The release manifest is not a JSON object."},
        {"{oops", "The release manifest is not a JSON object."},
        {R"({"platforms":{}})", "The release manifest has no \"version\"."},
        {R"({"version":"next","platforms":{}})", "The release manifest's version is not a version."},
        {R"({"version":"1.0.0"})", "The release manifest lists no platforms."},
        {R"({"version":"1.0.0","platforms":{"linux-x86_64":{"url":"u"}}})", "The release manifest has no \"signature\"."},
        {R"({"version":"1.0.0","platforms":{"linux-x86_64":{"url":"u","signature":"%%"}}})",
         "The release manifest's signature for linux-x86_64 is not base64 text."},
        {R"({"version":1,"platforms":{}})", "The release manifest's \"version\" is not text."},
    };
    for (const Case& c : cases) {
        try {
            parseManifest(c.json);
            // ADD_FAILURE rather than FAIL, so the remaining cases still run after one is wrongly
            // accepted.
            ADD_FAILURE() << c.json << " was accepted";
        } catch (const ManifestError& e) {
            // Only ManifestError is caught; any other exception escapes and fails the whole test.
            EXPECT_STREQ(e.what(), c.error) << c.json;
        }
    }
}

}  // namespace
}  // namespace qz::updates
