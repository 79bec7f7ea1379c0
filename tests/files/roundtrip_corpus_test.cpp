// Every package of the shared corpus (files made by other programs) saved
// back: without an edit every entry keeps its bytes; with one edit only the
// parts that edit touches change; every written package reads back with the
// same cells, styles and merges.
#include <filesystem>
#include <set>

#include <gtest/gtest.h>

#include "engine/edits/sheets.h"
#include "engine/edits/structure.h"
#include "files/xlsx/package.h"
#include "files/xlsx/reader.h"
#include "files/xlsx/writer.h"
#include "tests/files/write_support.h"
#include "tests/support/corpus.h"

namespace qz {
namespace {

namespace fs = std::filesystem;

std::vector<fs::path> corpusFiles() {
    std::vector<fs::path> out;
    const fs::path root = test::corpusDir();
    if (!fs::exists(root)) return out;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        auto ext = e.path().extension().string();
        if (e.is_regular_file() && (ext == ".xlsx" || ext == ".xlsm")) out.push_back(e.path());
    }
    std::sort(out.begin(), out.end());
    return out;
}

bool isMacroFile(const fs::path& p) { return p.extension() == ".xlsm"; }

// Same cells, styles and merges, sheet by sheet.
void expectSameWorkbook(const Workbook& expected, const Workbook& actual, const std::string& what) {
    ASSERT_EQ(expected.sheetCount(), actual.sheetCount()) << what;
    EXPECT_TRUE(expected.styles == actual.styles) << what << ": style table differs";
    for (std::size_t i = 0; i < expected.sheetCount(); ++i) {
        const Sheet& a = expected.sheet(i);
        const Sheet& b = actual.sheet(i);
        EXPECT_EQ(a.name, b.name) << what;
        EXPECT_EQ(test::cellDifferences(a, b), "") << what << " sheet " << a.name;
        EXPECT_TRUE(*a.merges == *b.merges) << what << " sheet " << a.name << ": merges differ";
    }
}

// The first cell of the first sheet holding a formula, else the first cell.
std::optional<CellAddress> cellToEdit(const Sheet& sheet) {
    std::optional<CellAddress> first;
    for (const Cell& c : sheet.cells) {
        if (c.hasFormula()) return CellAddress{c.row, c.col};
        if (!first) first = CellAddress{c.row, c.col};
    }
    return first;
}

struct Tally {
    int opened = 0, refused = 0;
};

TEST(RoundTripCorpus, EveryPackageSavesBackUnchangedAndWithOneEdit) {
    auto files = corpusFiles();
    if (files.empty()) FAIL() << test::corpusMissing();
    Tally tally;
    for (const auto& path : files) {
        const std::string name = path.filename().string();
        SCOPED_TRACE(path.string());
        auto bytes = std::make_shared<const std::string>(test::readFile(path.string()));
        Workbook wb;
        try {
            wb = readXlsx(bytes, name);
        } catch (const XlsxError&) {
            ++tally.refused;  // fails as the reader documents; nothing to save
            continue;
        }
        ++tally.opened;
        const bool keepMacros = isMacroFile(path);
        const auto source = test::zipEntries(*bytes);

        // No edit: every entry keeps its bytes (the content types part is
        // always rewritten when macros are dropped, with the same text).
        Workbook unchanged = cloneWorkbook(wb);
        std::string out;
        ASSERT_NO_THROW(out = writeXlsx(unchanged, keepMacros)) << name;
        const auto written = test::zipEntries(out);
        for (const auto& [entry, e] : source) {
            if (!keepMacros && entry.find("vbaProject") != std::string::npos) continue;
            auto it = written.find(entry);
            ASSERT_NE(it, written.end()) << name << ": lost " << entry;
            EXPECT_EQ(it->second.data, e.data) << name << ": " << entry << " changed";
            if (foldPartName(entry) != "[content_types].xml") {
                EXPECT_TRUE(it->second.raw == e.raw && it->second.method == e.method)
                    << name << ": " << entry << " was recompressed";
            }
        }
        EXPECT_EQ(written.size(), source.size()) << name;
        Workbook back = readXlsx(out, name);
        expectSameWorkbook(wb, back, name + " (no edit)");

        // One edit: a formula cell (or the first cell) of the first sheet
        // holding cells (not a chart or dialog sheet) becomes a new text.
        Workbook edited = cloneWorkbook(wb);
        std::size_t target = 0;
        while (target < edited.sheetCount() && !edited.sheet(target).holdsCells) ++target;
        if (target == edited.sheetCount()) continue;
        auto at = cellToEdit(edited.sheet(target));
        if (!at) at = CellAddress{1, 1};
        setCellInput(edited.mutSheet(target), at->row, at->col, "qz edit \xE2\x9C\x93");
        std::string out2;
        ASSERT_NO_THROW(out2 = writeXlsx(edited, keepMacros)) << name;
        const auto written2 = test::zipEntries(out2);
        const std::string sheetPart = *edited.sheet(target).sourcePart;
        // the sheet, its strings (and their registration), the calculation
        // chain and settings the edit makes stale
        // (names compared as the reader finds parts: letter case and
        // backslashes aside)
        // and where the package keeps its workbook part)
        Package pkg(bytes);
        const std::string book = workbookPartPath(pkg);
        const std::string bookRels = relationshipsPathFor(book);
        const std::string strings = workbookRelatedPart(pkg, book, pkg.readPart(bookRels).value_or(""), "/sharedStrings",
                                                        "sharedStrings.xml");
        std::set<std::string> touched;
        for (const std::string& part : {sheetPart, strings, std::string("[Content_Types].xml"), bookRels,
                                        std::string("xl/calcChain.xml"), book})
            touched.insert(foldPartName(part));
        for (const auto& [entry, e] : source) {
            if (touched.count(foldPartName(entry)) || (!keepMacros && entry.find("vbaProject") != std::string::npos)) continue;
            auto it = written2.find(entry);
            ASSERT_NE(it, written2.end()) << name << ": lost " << entry;
            EXPECT_TRUE(it->second.raw == e.raw && it->second.data == e.data) << name << ": " << entry << " changed";
        }
        Workbook back2 = readXlsx(out2, name);
        expectSameWorkbook(edited, back2, name + " (one edit)");
    }
    EXPECT_GT(tally.opened, 0);
    std::cout << "corpus: " << tally.opened << " opened and saved, " << tally.refused << " refused by the reader\n";
}

// Sheet-wide edits: rows inserted (the sheet data regenerated), the sheet
// renamed and duplicated (a new part) and a sheet inserted.
TEST(RoundTripCorpus, StructuralAndSheetEditsReadBack) {
    auto files = corpusFiles();
    if (files.empty()) FAIL() << test::corpusMissing();
    for (const auto& path : files) {
        const std::string name = path.filename().string();
        SCOPED_TRACE(path.string());
        Workbook wb;
        try {
            wb = readXlsx(std::make_shared<const std::string>(test::readFile(path.string())), name);
        } catch (const XlsxError&) {
            continue;
        }
        if (wb.sheetCount() == 0) continue;
        Workbook edited = cloneWorkbook(wb);
        insertRows(edited, 0, 2, 2);
        renameSheet(edited, 0, "Renamed & 'quoted'");
        duplicateSheet(edited, 0);
        insertSheet(edited, edited.sheetCount() - 1);
        std::string out;
        ASSERT_NO_THROW(out = writeXlsx(edited, isMacroFile(path))) << name;
        Workbook back;
        ASSERT_NO_THROW(back = readXlsx(out, name)) << name;
        expectSameWorkbook(edited, back, name + " (structural edits)");
    }
}

}  // namespace
}  // namespace qz
