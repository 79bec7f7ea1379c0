// Saving a workbook: the package is read back before it replaces the file,
// and the workbook takes the saved state.
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "engine/document/document.h"
#include "files/save.h"
#include "files/xlsx/reader.h"
#include "tests/files/write_support.h"

namespace qz {
namespace {

namespace fs = std::filesystem;

using SaveWorkbook = test::ScratchFolder;

std::string refusal(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const SaveError& e) {
        return e.what();
    }
    return {};
}

const std::string kTwoCells = "<sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c><c r=\"B1\"><v>2</v></c></row></sheetData>";

// The package with every entry stored, and one byte of the sheet's text
// changed after its checksum was taken: "<v>1</v>" reads "<v>7</v>".
std::string sheetTextChangedAfterItsChecksum() {
    std::vector<std::string> order;
    const auto entries = test::zipEntries(test::sheetsPackage({{"Data", kTwoCells}}), &order);
    std::vector<std::pair<std::string, std::string>> parts;
    for (const std::string& name : order) parts.emplace_back(name, entries.at(name).data);
    std::string bytes = test::makeZip(parts, true);
    const std::size_t at = bytes.find("<v>1</v>");
    if (at != std::string::npos) bytes[at + 3] = '7';
    return bytes;
}

// What the read-back refuses: bytes that are no archive, a part written by
// the save that does not parse, and a package that opens with other sheets
// or another number of cells than the workbook saved.
TEST(SavedPackageCheck, RefusesWhatWouldNotOpenAsTheWorkbookSaved) {
    const Workbook expected = readXlsx(test::sheetsPackage({{"Data", kTwoCells}}), "book.xlsx");
    struct Case {
        const char* what;
        std::string bytes;
    };
    const std::vector<Case> cases = {
        {"not an archive", "PK\x03\x04 and then nothing"},
        {"a part that does not parse",
         test::sheetsPackage({{"Data", kTwoCells}}, {{"xl/styles.xml", "<styleSheet><fonts></styleSheet>"}})},
        // The sheets are judged as they are read, their cells still counted.
        {"a sheet whose cell data does not parse",
         test::sheetsPackage({{"Data", "<sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c><c r=\"B1\"><v>2</v></c>"
                                       "</row><row r=\"2\"></sheetData>"}})},
        {"a sheet whose other elements do not parse", test::sheetsPackage({{"Data", kTwoCells + "<pageMargins>"}})},
        {"a sheet whose text is not what its checksum says", sheetTextChangedAfterItsChecksum()},
        {"a sheet renamed", test::sheetsPackage({{"Other", kTwoCells}})},
        {"a sheet more", test::sheetsPackage({{"Data", kTwoCells}, {"Data", kTwoCells}})},
        {"a cell lost", test::sheetsPackage({{"Data", "<sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c></row></sheetData>"}})},
        {"no sheets at all", test::sheetsPackage({})},
    };
    auto check = [&](const std::string& bytes) {
        return refusal([&] { checkSavedPackage(std::make_shared<const std::string>(bytes), expected, nullptr); });
    };
    for (const Case& c : cases) EXPECT_EQ(check(c.bytes), kUnreadableSaveMessage) << c.what;
    EXPECT_EQ(check(test::sheetsPackage({{"Data", kTwoCells}})), "");
}

// A part the save copied unchanged from the source is not held against it,
// even when it does not parse: the reader copes with it, as it did on open.
TEST(SavedPackageCheck, PartsCopiedFromTheSourceAreNotParsedAgain) {
    const std::string source = test::sheetsPackage({{"Data", kTwoCells}}, {{"xl/custom.xml", "<broken"}});
    const Workbook wb = readXlsx(source, "book.xlsx");
    const auto shared = std::make_shared<const std::string>(source);
    EXPECT_EQ(refusal([&] { checkSavedPackage(shared, wb, shared); }), "");
    EXPECT_EQ(refusal([&] { checkSavedPackage(shared, wb, nullptr); }), kUnreadableSaveMessage);
}

// A part damaged in the source (bad CRC) and copied as it was does not make
// the save unreadable; the same damage in a part the save wrote does.
TEST(SavedPackageCheck, DamageCopiedFromTheSourceIsNotTheSavesFault) {
    const fs::path damaged = fs::path(QZ_SOURCE_DIR) / ".." / "shared" / "faults" / "save-crash-damaged-part" / "crc-error.xlsx";
    const std::string bytes = test::readFile(damaged.string());
    ASSERT_FALSE(bytes.empty()) << damaged;
    const Workbook wb = readXlsx(bytes, "crc-error.xlsx");
    const auto shared = std::make_shared<const std::string>(bytes);
    EXPECT_EQ(refusal([&] { checkSavedPackage(shared, wb, shared); }), "");
    EXPECT_EQ(refusal([&] { checkSavedPackage(shared, wb, nullptr); }), kUnreadableSaveMessage);
}

// A package whose content types and sheet list are garbled: a save writes
// the content types again as they were (stored anew), which the check
// accepts as copied, and the file reopens with the same sheets.
TEST_F(SaveWorkbook, APartWrittenAgainWithItsOwnDamagedTextIsNotRefused) {
    const fs::path damaged = fs::path(QZ_SOURCE_DIR) / ".." / "shared" / "faults" / "save-unreadable-after" / "garbled-sheet-list.xlsx";
    const std::string bytes = test::readFile(damaged.string());
    ASSERT_FALSE(bytes.empty()) << damaged;
    Workbook wb = readXlsx(bytes, "garbled.xlsx");
    const std::size_t sheets = wb.sheetCount();
    const fs::path target = dir / "Saved.xlsx";
    EXPECT_EQ(refusal([&] { saveWorkbook(wb, target.string()); }), "");
    const Workbook reopened = readXlsx(test::readFile(target.string()), "Saved.xlsx");
    ASSERT_EQ(reopened.sheetCount(), sheets);
    EXPECT_EQ(reopened.sheet(0).cells.size(), wb.sheet(0).cells.size());
}

TEST_F(SaveWorkbook, AnEditedWorkbookIsSavedAndTakesTheSavedState) {
    const fs::path target = dir / "Renamed.xlsx";
    Document doc(readXlsx(test::sheetsPackage({{"Data", kTwoCells}}), "book.xlsx"));
    doc.edit([](Workbook& wb) { setCellInput(wb.mutSheet(0), 2, 1, "=A1+B1"); });
    Workbook wb = *doc.workbook();
    ASSERT_TRUE(wb.dirty);
    saveWorkbook(wb, target.string());

    EXPECT_FALSE(wb.dirty);
    EXPECT_EQ(wb.name, "Renamed.xlsx");
    EXPECT_EQ(wb.sourcePath, target.string());
    ASSERT_TRUE(wb.sourceBytes);
    EXPECT_EQ(*wb.sourceBytes, test::readFile(target.string()));
    const Workbook reopened = readXlsx(test::readFile(target.string()), "Renamed.xlsx");
    ASSERT_TRUE(reopened.sheet(0).cells.find(2, 1));
    EXPECT_EQ(describe(reopened.sheet(0).cells.find(2, 1)->value), "number:3");
    EXPECT_EQ(names().size(), 1u);
}

// Through a caller's writer (a host's file command) the check runs on the
// bytes before they are handed over, and the writer alone touches the disk.
TEST_F(SaveWorkbook, ACallersWriterPutsTheCheckedBytesInPlace) {
    Workbook wb = readXlsx(test::sheetsPackage({{"Data", kTwoCells}}), "book.xlsx");
    std::vector<std::string> writes;
    SaveOptions options;
    options.write = [&](const std::string& path, std::string_view bytes) {
        writes.push_back(path);
        EXPECT_NO_THROW(readXlsx(std::string(bytes), "check"));
    };
    saveWorkbook(wb, (dir / "out.xlsm").string(), options);
    EXPECT_EQ(writes, std::vector<std::string>{(dir / "out.xlsm").string()});
    EXPECT_EQ(names().size(), 0u);
}

// Damaged packages that open but whose saved copy may not: a save that
// reports success leaves a file that reopens with the same sheets, and a
// refused one leaves the file on disk byte for byte as it was.
TEST_F(SaveWorkbook, ASaveEitherReopensOrLeavesTheFileUnchanged) {
    const fs::path faults = fs::path(QZ_SOURCE_DIR) / ".." / "shared" / "faults" / "save-unreadable-after";
    ASSERT_TRUE(fs::is_directory(faults)) << faults;
    int seen = 0;
    for (const auto& entry : fs::directory_iterator(faults)) {
        const std::string name = entry.path().filename().string();
        const std::string original = test::readFile(entry.path().string());
        const fs::path target = dir / name;
        std::ofstream(target, std::ios::binary) << original;
        Workbook wb = readXlsx(original, name);
        const Workbook before = wb;
        ++seen;
        const std::string refused = refusal([&] { saveWorkbook(wb, target.string()); });
        if (!refused.empty()) {
            EXPECT_EQ(refused, kUnreadableSaveMessage) << name;
            EXPECT_EQ(test::readFile(target.string()), original) << name;
            EXPECT_EQ(wb.sourceBytes, before.sourceBytes) << name << ": a refused save changes nothing";
        } else {
            const Workbook reopened = readXlsx(test::readFile(target.string()), name);
            ASSERT_EQ(reopened.sheetCount(), before.sheetCount()) << name;
            for (std::size_t i = 0; i < reopened.sheetCount(); ++i)
                EXPECT_EQ(reopened.sheet(i).name, before.sheet(i).name) << name;
        }
        EXPECT_EQ(names().size(), static_cast<std::size_t>(seen)) << name << ": no temporary file stays";
    }
    EXPECT_GT(seen, 0);
}

}  // namespace
}  // namespace qz
