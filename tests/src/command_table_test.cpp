// Host commands called by name with named arguments.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "src/command_table.h"
#include "tests/window/fake_host.h"

namespace qz::host {
namespace {

// Returns the text of the HostError that invoking `name` with `args` throws, or an empty string
// when the call succeeds; the answer of a successful call is thrown away.
QString failure(const CommandTable& t, const QString& name, const QVariantMap& args) {
    try {
        t.invoke(name, args);
    } catch (const HostError& e) {
        return e.text();
    }
    return {};
}

// QStringList equality depends on order, so the table must report its names in exactly this order,
// not sorted.
TEST(CommandTable, NamesTheFourteenCommands) {
    test::FakeHost host;
    EXPECT_EQ(hostCommandTable(host).names(),
              (QStringList{"read_file_bytes", "write_file_bytes", "file_stat", "read_file_if_exists",
                           "remove_file_quiet", "list_files_ext", "qz_apps_default_roots", "add_recent_file",
                           "get_recent_files", "app_data_file", "set_document_dirty", "permit_exit",
                           "allow_app_exit"}));
}

// Every refusal here throws before the command body runs. The last check proves it:
// set_document_dirty was called twice with bad arguments, yet host.dirtyReports stays empty.
TEST(CommandTable, RefusesUnknownNamesAndBadArgumentsBeforeRunning) {
    test::FakeHost host;
    const CommandTable t = hostCommandTable(host);
    EXPECT_EQ(failure(t, "format_disk", {}), "command format_disk not found");
    EXPECT_EQ(failure(t, "set_document_dirty", {}),
              "invalid args `dirty` for command `set_document_dirty`: command set_document_dirty missing required key dirty");
    EXPECT_EQ(failure(t, "set_document_dirty", {{"dirty", "yes"}}),
              "invalid args `dirty` for command `set_document_dirty`: expected a boolean");
    // A limit of -1 fails the unsigned check, and 300 in a byte list fails the 0-255 check; only
    // the ends of these messages are compared.
    EXPECT_TRUE(failure(t, "list_files_ext", {{"root", "/"}, {"ext", "x"}, {"recursive", true}, {"limit", -1}})
                    .endsWith("expected an unsigned integer"));
    EXPECT_TRUE(failure(t, "write_file_bytes", {{"path", "/x"}, {"contents", QVariantList{1, 300}}})
                    .endsWith("expected a list of numbers 0-255"));
    EXPECT_TRUE(host.dirtyReports.isEmpty());
}

TEST(CommandTable, PassesArgumentsAndShapesAnswers) {
    test::FakeHost host;
    const CommandTable t = hostCommandTable(host);
    // A command with nothing to answer gives an invalid QVariant, which stands for null, but the
    // call still reaches the host, as dirtyReports shows.
    EXPECT_FALSE(t.invoke("set_document_dirty", {{"dirty", true}}).isValid());  // null
    EXPECT_EQ(host.dirtyReports, QList<bool>{true});
    // A missing path makes file_stat answer null rather than throw.
    EXPECT_FALSE(t.invoke("file_stat", {{"path", "/nowhere"}}).isValid());
    EXPECT_EQ(t.invoke("app_data_file", {{"name", "x.json"}}).toString(), "x.json");
    t.invoke("permit_exit", {});
    EXPECT_EQ(host.permitExitCalls, 1);
}

TEST(CommandTable, BytesTravelAsBuffersOrNumberLists) {
    // A list of numbers becomes one byte per number (0, 65, 255 give "\x00A\xff"), and a
    // QByteArray is taken as it is; the explicit length 3 keeps the leading zero byte in the
    // expected value.
    EXPECT_EQ(bytesArg({{"c", QVariantList{0, 65, 255}}}, "c", "w"), QByteArray("\x00" "A\xff", 3));
    EXPECT_EQ(bytesArg({{"c", QByteArray("ab")}}, "c", "w"), "ab");
}

}  // namespace
}  // namespace qz::host
