// Damaged and hostile packages: zip entries with bad data, bombs that hide
// behind ordinary data, broken cell addresses, damaged relationship and sheet
// lists, and deep nesting. The reader and the writer must see them alike.
#include <algorithm>
#include <cstring>
#include <random>

#include <gtest/gtest.h>

#include "engine/recalc/recalc.h"
#include "files/xlsx/package.h"
#include "files/xlsx/reader.h"
#include "files/xlsx/writer.h"
#include "files/xlsx/xml_patch.h"
#include "tests/files/write_support.h"

using namespace qz;
using namespace qz::test;

namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

// Overwrites a 4-byte field of the local and central headers of entry `name`
// (offsets 14 and 16: the CRC; 18 and 20: the compressed size).
void patchHeaders(std::string& zip, const std::string& name, std::size_t localOffset, std::uint32_t value) {
    for (const char* sig : {"PK\x03\x04", "PK\x01\x02"}) {
        const bool central = sig[2] == '\x01';
        for (std::size_t at = zip.find(sig); at != std::string::npos; at = zip.find(sig, at + 4)) {
            const std::size_t nameAt = at + (central ? 46 : 30);
            if (zip.compare(nameAt, name.size(), name) != 0) continue;
            std::memcpy(zip.data() + at + localOffset + (central ? 2 : 0), &value, 4);
        }
    }
}

const std::string kMainNs = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
const std::string kRelNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

std::string oneSheet(const std::string& rows, Entries extra = {}) {
    return sheetsPackage({{"Sheet1", "<sheetData>" + rows + "</sheetData>"}}, std::move(extra));
}

Entries basicParts(const std::string& extraName, const std::string& extraData) {
    Entries e;
    std::string pkg = oneSheet("<row r=\"1\"><c r=\"A1\"><v>7</v></c></row>");
    for (const auto& [name, entry] : zipEntries(pkg)) e.emplace_back(name, entry.data);
    e.emplace_back(extraName, extraData);
    return e;
}

// The package read, A2 of its first sheet set to a new text (a new shared
// string: the save adds a part and a relationship), and saved.
Workbook editedModel(const std::string& bytes) {
    Workbook wb = readXlsx(bytes, "t.xlsx");
    setCellInput(wb.mutSheet(0), 2, 1, "eight");
    return wb;
}
std::string edited(const std::string& bytes) {
    Workbook wb = editedModel(bytes);
    return writeXlsx(wb, false);
}

}  // namespace

TEST(DamagedZip, AStoredEntryWithAWrongChecksumKeepsItsBytes) {
    const std::string image(300, '\x7f');
    std::string zip = makeZip(basicParts("xl/media/image1.png", image), true);
    patchHeaders(zip, "xl/media/image1.png", 14, 0xdeadbeef);
    std::string out = edited(zip);
    auto entries = zipEntries(out);
    ASSERT_TRUE(entries.count("xl/media/image1.png"));
    EXPECT_EQ(entries["xl/media/image1.png"].data, image);
    EXPECT_EQ(readXlsx(out, "t.xlsx").sheet(0).cells.size(), 2u);
}

TEST(DamagedZip, DataThatCannotBeReadFailsTheSaveNamingThePart) {
    std::string zip = makeZip(basicParts("docProps/app.xml", std::string(200, 'a')), true);
    patchHeaders(zip, "docProps/app.xml", 18, 0x7fffff00);  // runs far past the archive
    try {
        edited(zip);
        FAIL() << "saved";
    } catch (const XlsxError& e) {
        EXPECT_EQ(std::string(e.what()), damagedPartMessage("docProps/app.xml"));
    }
}

// An archive whose first bytes are damaged (found by fuzzing) opens through
// its directory, so a save patches it like any package: it keeps the parts
// the model does not hold, or names the part it cannot copy. Written anew it
// lost them.
TEST(DamagedZip, DamagedFirstBytesAreStillPatchedNotWrittenAnew) {
    const std::string settings(64, '\x01');
    Entries parts = basicParts("xl/printerSettings/printerSettings1.bin", settings);
    std::rotate(parts.begin(), parts.begin() + 1, parts.end());  // the damaged entry is one the model holds no copy of
    std::string zip = makeZip(parts, true);
    ASSERT_EQ(zip.substr(0, 2), "PK");
    zip[0] = '\'';
    Workbook wb = readXlsx(zip, "t.xlsx");
    try {
        auto entries = zipEntries(writeXlsx(wb, false));
        EXPECT_EQ(entries["xl/printerSettings/printerSettings1.bin"].data, settings);
    } catch (const XlsxError& e) {
        EXPECT_EQ(std::string(e.what()), damagedPartMessage(parts.front().first));
    }
}

// The ratio is judged while inflating: a bomb followed by ordinary data (whose
// whole-part ratio looks harmless) is refused after its first megabytes.
TEST(DamagedZip, ABombIsRefusedWhileInflating) {
    std::string tail(4 << 20, '\0');
    std::mt19937 rng(7);
    for (auto& c : tail) c = static_cast<char>('a' + rng() % 26);
    auto bytes = std::make_shared<const std::string>(makeZip({{"x.xml", std::string(8 << 20, ' ') + tail}}));
    PackageLimits limits;
    limits.ratioCheckWhileInflatingAbove = 2 << 20;  // the default, 32 MiB, would make this test slow
    Package pkg(bytes, limits);
    try {
        pkg.readPart("x.xml");
        FAIL() << "read the bomb";
    } catch (const XlsxError& e) {
        EXPECT_STREQ(e.what(), kPackageBombMessage);
    }
}

TEST(BrokenAddresses, SkipTheCellNotTheFile) {
    Workbook wb = readXlsx(oneSheet("<row r=\"1\"><c r=\"A1\"><v>1</v></c><c r=\"0\"><v>2</v></c><c r=\"N2c r=\"><v>3</v></c>"
                                    "<c r=\"XFE1\"><v>4</v></c><c r=\"B1048577\"><v>5</v></c><c r=\"C1\"><v>6</v></c></row>"),
                           "t.xlsx");
    EXPECT_EQ(wb.skippedCells, 4u);
    EXPECT_EQ(wb.sheet(0).cells.size(), 2u);
    EXPECT_TRUE(wb.sheet(0).cells.find(1, 3));
}

// A damaged sheet list: the reader's XML parser stops at the damage, the
// text the writer patches goes on. Sheets the reader never listed are kept
// where they stand with their parts, and an unedited save changes nothing.
TEST(DamagedLists, TheWriterKeepsWhatTheReaderDidNotList) {
    const std::string ws = "<sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c></row></sheetData>";
    std::string book = "<?xml version=\"1.0\"?><workbook xmlns=\"" + kMainNs + "\" xmlns:r=\"" + kRelNs +
                       "\"><sheets><sheet name=\"One\" sheetId=\"1\" r:id=\"rId1\"/><sheet name=\"Two\" sheetId=\"2\" r:id=\"rId2\"/>"
                       "<sheet namehS\"=eet3\" sheetId=\"3\" r:id=\"rId3\"/><sheet name=\"Four\" sheetId=\"4\" r:id=\"rId4\"/>"
                       "</sheets></workbook>";
    std::string rels = "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    for (int i = 1; i <= 4; ++i)
        rels += "<Relationship Id=\"rId" + std::to_string(i) + "\" Type=\"" + kRelNs + "/worksheet\" Target=\"worksheets/sheet" +
                std::to_string(i) + ".xml\"/>";
    std::string brokenRels = rels + "<Relationship Id=\"rId9\" Type=\"x\"s<-e Target=\"t\"/></Relation";
    for (const std::string& r : {rels + "</Relationships>", brokenRels}) {
        SCOPED_TRACE(r == brokenRels ? "damaged relationships" : "whole relationships");
        std::string pkg = sheetsPackage({{"One", ws}, {"Two", ws}, {"Three", ws}, {"Four", ws}},
                                        {{"xl/workbook.xml", book}, {"xl/_rels/workbook.xml.rels", r}});
        Workbook wb = readXlsx(pkg, "t.xlsx");
        ASSERT_EQ(wb.sheetCount(), 3u);  // the parser stops inside the third entry
        auto source = zipEntries(pkg);
        auto unedited = zipEntries(writeXlsx(wb, false));
        for (const auto& [name, e] : source) EXPECT_EQ(unedited[name].data, e.data) << name;

        std::string out = edited(pkg);
        auto written = zipEntries(out);
        EXPECT_TRUE(written.count("xl/worksheets/sheet4.xml"));
        Workbook back = readXlsx(out, "t.xlsx");
        ASSERT_EQ(back.sheetCount(), 3u);
        for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(back.sheet(i).name, wb.sheet(i).name);
        EXPECT_EQ(back.sheet(0).cells.size(), 2u);
    }
}

// Defined names listed after damage in the sheet list (found by fuzzing):
// they read as a save keeps them, so a formula using one computes the same
// before and after the save.
TEST(DamagedLists, NamesAfterADamagedSheetListReadAsTheSaveKeepsThem) {
    const std::string ws = "<sheetData><row r=\"1\"><c r=\"A1\"><v>4</v></c><c r=\"B1\"><f>Four*2</f></c></row></sheetData>";
    const std::string book = "<?xml version=\"1.0\"?><workbook xmlns=\"" + kMainNs + "\" xmlns:r=\"" + kRelNs +
                             "\"><sheets><sheet name=\"One\" sheetId=\"1\" r:id=\"rId1\"/><sheet] name=\"Two\" sheetId=\"2\" "
                             "r:id=\"rId2\"/></sheets><definedNames><definedName name=\"Four\">One!$A$1</definedName>"
                             "<definedName name=\"Far\" localSheetId=\"5\">One!$A$1</definedName></definedNames></workbook>";
    Workbook wb = readXlsx(sheetsPackage({{"One", ws}, {"Two", ws}}, {{"xl/workbook.xml", book}}), "t.xlsx");
    recalculate(wb);
    ASSERT_TRUE(wb.definedNames);
    EXPECT_EQ(wb.definedNames->all().size(), 1u);  // a name local to a sheet no one has is left out
    EXPECT_EQ(describe(wb.sheet(0).cells.find(1, 2)->value), "number:8");
    Workbook back = readXlsx(writeXlsx(wb, false), "t.xlsx");
    recalculate(back);
    EXPECT_EQ(cellDifferences(wb.sheet(0), back.sheet(0)), "");
}

// A damaged shared-strings part (found by fuzzing: its start tag ran into
// its first item): a save adding texts writes the part whole from the items
// as read, instead of patching the damage into a part that reads back empty.
TEST(DamagedLists, NewTextsBesideADamagedStringsPartReadBack) {
    const std::string ws = "<sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c></row></sheetData>";
    const std::string sst = "<?xml version=\"1.0\"?><sst xmlns=\"" + kMainNs +
                            "\" count=\"2\" uniqueCount=\"2\"><si><t>kept</t></si><si><t>second</t></si><si><t>cut";
    Workbook wb = readXlsx(sheetsPackage({{"One", ws}}, {{"xl/sharedStrings.xml", sst}}), "t.xlsx");
    ASSERT_EQ(describe(wb.sheet(0).cells.find(1, 2)->value), "text:\"second\"");
    setCellInput(wb.mutSheet(0), 1, 3, "new");
    const Workbook back = readXlsx(writeXlsx(wb, false), "t.xlsx");
    EXPECT_EQ(cellDifferences(wb.sheet(0), back.sheet(0)), "");
}

// A workbook part cut off inside its sheet list (found by fuzzing): the
// reader lists what it parsed, but the text shows no list the writer could
// patch, so a save is refused instead of writing parts the file never names.
TEST(DamagedLists, ASheetListThatCannotBePatchedRefusesTheSave) {
    const std::string ws = "<sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c></row></sheetData>";
    const std::string book = "<?xml version=\"1.0\"?><workbook xmlns=\"" + kMainNs + "\" xmlns:r=\"" + kRelNs +
                             "\"><sheets><sheet name=\"One\" sheetId=\"1\" r:id=\"rId1\"/><sheet name=\"Two\" sheetId=\"2\" "
                             "r:id=\"rId5\"/><sheet name=\"I/xs><v6 fheetId=\"24 r:id=\"rId1\" /><x:shrg:/oo  /xs><v6 f5eet=";
    const std::string pkg = sheetsPackage({{"One", ws}, {"Two", ws}, {"Three", ws}}, {{"xl/workbook.xml", book}});
    Workbook wb = readXlsx(pkg, "t.xlsx");
    ASSERT_GE(wb.sheetCount(), 1u);
    for (bool edit : {false, true}) {
        SCOPED_TRACE(edit ? "edited" : "unedited");
        Workbook copy = cloneWorkbook(wb);
        if (edit) {
            setCellInput(copy.mutSheet(0), 2, 2, "x");
            markCellDirty(copy.mutSheet(0), 2, 2);
        }
        try {
            writeXlsx(copy, false);
            ADD_FAILURE() << "saved";
        } catch (const XlsxError& e) {
            EXPECT_EQ(std::string(e.what()), damagedSheetListMessage("xl/workbook.xml"));
        }
    }
}

// Styles parts damaged after or around their formats (one found by
// fuzzing: a NUL byte, where the parser stops, with the formats behind it).
// The reader recovers what it can. A save that must add a format to such a
// part is refused, as what it appends need not land where the reader looks;
// one that adds none keeps the formats.
TEST(DamagedLists, NewFormatsBesideADamagedStylesPartRefuseTheSave) {
    const std::string nul(1, '\0');
    const std::string sheet = "<styleSheet xmlns=\"" + kMainNs +
                              "\"><fonts count=\"1\"><font><sz val=\"11\"/><name val=\"Calibri\"/></font></fonts>"
                              "<fills count=\"1\"><fill><patternFill patternType=\"none\"/></fill></fills>"
                              "<borders count=\"1\"><border/></borders><cellXfs count=\"2\"><xf numFmtId=\"0\"/>"
                              "<xf numFmtId=\"14\" applyNumberFormat=\"1\"/></cellXfs></styleSheet>";
    struct Case {
        const char* damage;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"an unclosed tag after the root", sheet + "<cellStyles"},
        {"a NUL byte after the root", sheet + nul + "<cellStyles/>"},
        {"the formats behind a NUL byte", "<worksheet xmlns=\"" + kMainNs + "\"/>" + nul + sheet},
    };
    const std::string ws = "<sheetData><row r=\"1\"><c r=\"A1\" s=\"1\"><v>41241</v></c></row></sheetData>";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.damage);
        const Workbook wb = readXlsx(minimalPackage(ws, {{"xl/styles.xml", "<?xml version=\"1.0\"?>" + c.text}}), "t.xlsx");
        // A cell may name a format past those the reader recovered: it shows the default one.
        auto formatOf = [](const Workbook& book) {
            const auto id = static_cast<std::size_t>(book.sheet(0).cells.find(1, 1)->styleId);
            return (id < book.styles.size() ? book.styles[id] : book.styles[0]).numFmt;
        };
        const int dated = wb.sheet(0).cells.find(1, 1)->styleId;
        const std::string format = formatOf(wb);

        Workbook kept = cloneWorkbook(wb);
        setCellInput(kept.mutSheet(0), 1, 2, "5");
        markCellDirty(kept.mutSheet(0), 1, 2);
        Workbook added = cloneWorkbook(wb);
        CellStyle bold = added.styles[std::min(static_cast<std::size_t>(dated), added.styles.size() - 1)];
        bold.bold = true;
        added.mutSheet(0).cells.findMut(1, 1)->styleId = internStyle(added, bold);
        markCellDirty(added.mutSheet(0), 1, 1);

        for (Workbook* book : {&kept, &added}) {
            const bool saves = book == &kept;
            try {
                const Workbook back = readXlsx(writeXlsx(*book, false), "t.xlsx");
                EXPECT_TRUE(saves) << (book == &kept ? "kept" : "added") << " saved";
                EXPECT_EQ(formatOf(back), format);
                EXPECT_EQ(cellDifferences(book->sheet(0), back.sheet(0)), "");
            } catch (const XlsxError& e) {
                EXPECT_FALSE(saves) << e.what();
                EXPECT_EQ(std::string(e.what()), damagedStylesMessage("xl/styles.xml"));
            }
        }
    }
}

// A part the reader cannot parse to its end: unedited it keeps its bytes;
// edited it is written from what the reader saw, so it reads back the same.
TEST(DamagedLists, AMalformedSheetReadsBackAsTheModelHoldsIt) {
    const std::string inner =
        "<sheetFormatPr defaultRowHei xmlns:x=\"ght=\"15\"/><sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c></row></sheetData>";
    std::string pkg = sheetsPackage({{"Sheet1", inner}});
    const std::string ws = zipEntries(pkg)["xl/worksheets/sheet1.xml"].data;
    Workbook wb = readXlsx(pkg, "t.xlsx");
    EXPECT_EQ(zipEntries(writeXlsx(wb, false))["xl/worksheets/sheet1.xml"].data, ws);
    Workbook changed = editedModel(pkg);
    Workbook back = readXlsx(writeXlsx(changed, false), "t.xlsx");
    EXPECT_EQ(cellDifferences(changed.sheet(0), back.sheet(0)), "");
    EXPECT_EQ(back.sheet(0).cells.size(), 1u);
}

// Finding the end of an element nested 500,000 deep is one pass over the text
// (a search restarted at every level would take minutes).
TEST(PatchText, DeepNestingIsMeasuredInOnePass) {
    const int depth = 500000;
    std::string text = "<worksheet>";
    for (int i = 0; i < depth; ++i) text += "<x>";
    for (int i = 0; i < depth; ++i) text += "</x>";
    text += "<sheetData/></worksheet>";
    auto x = xmlpatch::elementAt(text, std::strlen("<worksheet>"));
    ASSERT_TRUE(x);
    EXPECT_EQ(x->end, std::strlen("<worksheet>") + depth * 7u);
    auto root = xmlpatch::rootElement(text);
    ASSERT_TRUE(root);
    EXPECT_TRUE(xmlpatch::firstChild(text, *root, "sheetData"));
}

// Parts written in UTF-16 (with their mark) read like UTF-8 ones; an unedited
// save keeps every part's bytes and adds none, an edited one reads back.
TEST(Utf16Parts, ReadAndKeptByteForByte) {
    std::string pkg = sheetsPackage({{"Sheet1", "<sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>M\xC3\xBCller</t></is></c>"
                                                "<c r=\"B1\"><v>2</v></c></row></sheetData>"}});
    Entries utf16;
    for (const auto& [name, e] : zipEntries(pkg)) {
        std::string text = e.data;
        if (auto at = text.find("encoding=\"UTF-8\""); at != std::string::npos) text.replace(at, 16, "encoding=\"UTF-16\"");
        std::string wide = "\xFF\xFE";
        for (std::size_t i = 0; i < text.size(); ++i) {
            unsigned char c = static_cast<unsigned char>(text[i]);
            char32_t cp = c;
            if (c >= 0xC0) {  // the one two-byte sequence in this fixture
                cp = ((c & 0x1F) << 6) | (static_cast<unsigned char>(text[++i]) & 0x3F);
            }
            wide += static_cast<char>(cp & 0xFF);
            wide += static_cast<char>(cp >> 8);
        }
        utf16.emplace_back(name, wide);
    }
    const std::string bytes = makeZip(utf16, true);
    Workbook wb = readXlsx(bytes, "u.xlsx");
    ASSERT_EQ(wb.sheetCount(), 1u);
    EXPECT_EQ(wb.sheet(0).cells.find(1, 1)->value.asText(), "M\xC3\xBCller");
    auto source = zipEntries(bytes);
    auto unedited = zipEntries(writeXlsx(wb, false));
    EXPECT_EQ(unedited.size(), source.size());
    for (const auto& [name, e] : source) EXPECT_EQ(unedited[name].data, e.data) << name;
    Workbook back = readXlsx(edited(bytes), "u.xlsx");
    EXPECT_EQ(back.sheet(0).cells.find(2, 1)->value.asText(), "eight");
    EXPECT_EQ(back.sheet(0).cells.find(1, 1)->value.asText(), "M\xC3\xBCller");
}
