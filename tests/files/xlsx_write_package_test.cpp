// Whole packages: macros, the sheet list, the styles part, number format
// ids, conditional formats, charts, new packages and failures.
#include <gtest/gtest.h>

#include "engine/edits/sheets.h"
#include "files/xlsx/charts.h"
#include "files/xlsx/package.h"
#include "files/xlsx/reader.h"
#include "files/xlsx/writer.h"
#include "tests/files/write_support.h"

namespace qz {
namespace {

// Unzips the whole package into a map from entry path to entry; each call reads the archive again,
// so tests keep the map when checking several parts.
std::map<std::string, test::ZipEntry> entries(const std::string& bytes) { return test::zipEntries(bytes); }
// A path the package lacks yields an empty string, since map's operator[] inserts a default entry.
std::string part(const std::string& bytes, const std::string& path) { return entries(bytes)[path].data; }
bool contains(const std::string& text, const std::string& what) { return text.find(what) != std::string::npos; }

// Compares sheet names and cell contents sheet by sheet; the ASSERT on counts returns from this
// helper only, and the calling test goes on.
void expectSameCells(const Workbook& a, const Workbook& b) {
    ASSERT_EQ(a.sheetCount(), b.sheetCount());
    for (std::size_t i = 0; i < a.sheetCount(); ++i) {
        EXPECT_EQ(a.sheet(i).name, b.sheet(i).name);
        // An empty difference text means the cells match; the sheet name labels a failure.
        EXPECT_EQ(test::cellDifferences(a.sheet(i), b.sheet(i)), "") << a.sheet(i).name;
    }
}

// The content type of a workbook without macros, expected once macros are dropped.
const std::string kMain = "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml";

// Builds a one-sheet package with one value whose content types declare a macro-enabled workbook,
// a bin default and a vbaProject override, and whose workbook relationships point at a 16-byte
// vbaProject.bin.
std::string macroPackage() {
    const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
    return test::minimalPackage(
        "<sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c></row></sheetData>",
        {{"[Content_Types].xml",
          "<?xml version=\"1.0\"?>\n<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">\n"
          "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>\n"
          "<Default Extension=\"xml\" ContentType=\"application/xml\"/>\n"
          "<Default Extension=\"bin\" ContentType=\"application/vnd.ms-office.vbaProject\"/>\n"
          "<Override PartName=\"/xl/workbook.xml\" ContentType=\"application/vnd.ms-excel.sheet.macroEnabled.main+xml\"/>\n"
          "<Override PartName=\"/xl/vbaProject.bin\" ContentType=\"application/vnd.ms-office.vbaProject\"/>\n"
          "<Override PartName=\"/xl/worksheets/sheet1.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>\n"
          "</Types>"},
         {"xl/_rels/workbook.xml.rels",
          "<?xml version=\"1.0\"?>\n<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">\n"
          "<Relationship Id=\"rId1\" Type=\"" + rel + "/worksheet\" Target=\"worksheets/sheet1.xml\"/>\n"
          "<Relationship Id=\"rId2\" Type=\"http://schemas.microsoft.com/office/2006/relationships/vbaProject\" Target=\"vbaProject.bin\"/>\n"
          "</Relationships>"},
         {"xl/vbaProject.bin", std::string("\xD0\xCF\x11\xE0 macro bytes", 16)}});
}

TEST(PackageMacros, DroppedUnlessKeptAndKeptByteForByte) {
    const std::string source = macroPackage();
    Workbook wb = readXlsx(source, "Book.xlsm");

    // Each write works on its own clone, since writeXlsx updates the workbook it is given, as
    // later tests read part paths back from it.
    Workbook asXlsx = cloneWorkbook(wb);
    // Without keeping macros, the bin part, its override and its relationship go, the main content
    // type becomes the plain one, and the sheet stays.
    std::string out = writeXlsx(asXlsx, false);
    auto e = entries(out);
    EXPECT_EQ(e.count("xl/vbaProject.bin"), 0u);
    EXPECT_FALSE(contains(e["[Content_Types].xml"].data, "PartName=\"/xl/vbaProject.bin\""));
    EXPECT_TRUE(contains(e["[Content_Types].xml"].data,
                         "<Override PartName=\"/xl/workbook.xml\" ContentType=\"" + kMain + "\"/>"));
    EXPECT_FALSE(contains(e["xl/_rels/workbook.xml.rels"].data, "vbaProject"));
    EXPECT_TRUE(contains(e["xl/_rels/workbook.xml.rels"].data, "worksheets/sheet1.xml"));
    // Reading the result under an .xlsx name finds the same cells.
    expectSameCells(wb, readXlsx(out, "Book.xlsx"));

    Workbook asXlsm = cloneWorkbook(wb);
    // Keeping macros with no edits gives the source bytes back unchanged.
    EXPECT_EQ(writeXlsx(asXlsm, true), source);
}

TEST(PackageMacros, KeepingMacrosOfBytesThatAreNoArchiveFailsWithTheArchiveMessage) {
    Workbook wb = newWorkbook("Book.xlsm");
    // Source bytes that are no ZIP archive.
    wb.sourceBytes = std::make_shared<const std::string>("not a zip at all");
    try {
        writeXlsx(wb, true);
        // Reached only when no exception was thrown.
        FAIL() << "saved";
    } catch (const XlsxError& e) {
        // Only a non-empty message is required, not its wording.
        EXPECT_FALSE(std::string(e.what()).empty());
    }
    // Without keepMacros such bytes are no package to patch: a new one is
    // built; so it is for an archive that holds no workbook.
    for (const std::string& bytes : {std::string("PK"), test::makeZip({{"readme.txt", "hello"}})}) {
        Workbook plain = newWorkbook("Book.xlsx");
        plain.sourceBytes = std::make_shared<const std::string>(bytes);
        std::string out = writeXlsx(plain, false);
        // The built package holds the default sheet of a new workbook.
        EXPECT_EQ(readXlsx(out, "Book.xlsx").sheet(0).name, "Sheet1");
    }
}

// Sheets renamed, moved, deleted, duplicated and inserted reach the package,
// with defined names and the active tab following their sheets.
TEST(PackageSheets, TheSheetListFollowsTheModel) {
    const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
    // Three sheets: A with a data bar and a decimal validation, B with a formula on A and a
    // relationships part, C with page margins the model keeps no field for. A calcChain part is
    // added, and the defined names are a print area local to C (index 2), a name local to B (index
    // 1) and a global one on A.
    std::string source = test::sheetsPackage(
        {{"A", "<sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c></row></sheetData><conditionalFormatting sqref=\"A1:A9\">"
               "<cfRule type=\"dataBar\" priority=\"1\"><dataBar><cfvo type=\"min\"/><cfvo type=\"max\"/><color "
               "rgb=\"FF638EC6\"/></dataBar></cfRule></conditionalFormatting><dataValidations count=\"1\"><dataValidation "
               "type=\"decimal\" sqref=\"B1:B9\"><formula1>0</formula1></dataValidation></dataValidations>"},
         {"B", "<sheetData><row r=\"1\"><c r=\"A1\"><f>A!A1*2</f><v>2</v></c></row></sheetData>"},
         {"C", "<sheetData><row r=\"1\"><c r=\"A1\"><v>3</v></c></row></sheetData><pageMargins left=\"1\" right=\"1\" "
               "top=\"1\" bottom=\"1\" header=\"0.3\" footer=\"0.3\"/>"}},
        {{"xl/calcChain.xml", "<?xml version=\"1.0\"?>\n<calcChain xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><c r=\"A1\" i=\"2\"/></calcChain>"},
         {"xl/worksheets/_rels/sheet2.xml.rels", "<?xml version=\"1.0\"?>\n<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"/>"}},
        "<definedNames><definedName name=\"_xlnm.Print_Area\" localSheetId=\"2\">C!$A$1:$B$2</definedName>"
        "<definedName name=\"local\" localSheetId=\"1\">B!$A$1</definedName><definedName name=\"g\">A!$A$1</definedName>"
        "</definedNames>");
    {  // register the calculation chain like a spreadsheet program does
        // Rewrites two parts and zips again: the calcChain relationship goes into the workbook
        // relationships, and a bookView making C (tab 2) active goes before <sheets>.
        auto e = entries(source);
        std::vector<std::pair<std::string, std::string>> parts;
        for (auto& [n, z] : e) parts.push_back({n, z.data});
        for (auto& [n, t] : parts) {
            if (n == "xl/_rels/workbook.xml.rels")
                t.insert(t.find("</Relationships>"), "<Relationship Id=\"rId9\" Type=\"" + rel + "/calcChain\" Target=\"calcChain.xml\"/>");
            if (n == "xl/workbook.xml")
                t.insert(t.find("<sheets>"), "<bookViews><workbookView activeTab=\"2\"/></bookViews>");
        }
        source = test::makeZip(parts);
    }
    Workbook wb = readXlsx(source, "Book.xlsx");
    // The edits below leave the list as C, Alpha, Alpha (2), Sheet5.
    Workbook m = cloneWorkbook(wb);
    m.mutSheet(0).name = "Alpha";                          // rename A
    m.sheets.erase(m.sheets.begin() + 1);                  // delete B
    // After deleting B the list is Alpha, C; rotating by one gives C, Alpha.
    std::rotate(m.sheets.begin(), m.sheets.begin() + 1, m.sheets.end());  // C first
    Sheet copy = cloneSheet(m.sheet(1));                   // duplicate Alpha
    copy.name = "Alpha (2)";
    copy.dirtyStructure = true;
    m.sheets.insert(m.sheets.begin() + 2, Cow<Sheet>(std::move(copy)));
    Sheet fresh = newSheet("Sheet5");                      // a new sheet with a cell
    setCellInput(fresh, 2, 2, "new");
    fresh.dirtyStructure = true;
    m.sheets.emplace_back(std::move(fresh));
    // Alpha now sits at index 1; its B1 gets text after the rename.
    setCellInput(m.mutSheet(1), 1, 2, "edited after the rename");
    // Sheets were erased, moved and inserted in the vector directly, so the name index is rebuilt
    // before writing.
    m.rebuildSheetIndex();

    std::string out = writeXlsx(m);
    Workbook back = readXlsx(out, "Book.xlsx");
    expectSameCells(m, back);
    auto e = entries(out);
    // Deleting B removes its part, its relationships part, its content-type override and its
    // workbook relationship; calcChain.xml is dropped together with its relationship.
    EXPECT_EQ(e.count("xl/worksheets/sheet2.xml"), 0u) << "the deleted sheet's part";
    EXPECT_EQ(e.count("xl/worksheets/_rels/sheet2.xml.rels"), 0u);
    EXPECT_EQ(e.count("xl/calcChain.xml"), 0u);
    EXPECT_FALSE(contains(e["[Content_Types].xml"].data, "sheet2.xml"));
    EXPECT_FALSE(contains(e["xl/_rels/workbook.xml.rels"].data, "calcChain"));
    EXPECT_FALSE(contains(e["xl/_rels/workbook.xml.rels"].data, "worksheets/sheet2.xml"));
    const std::string book = e["xl/workbook.xml"].data;
    // Local sheet ids are positions: C's print area moves from 2 to 0, the name local to the
    // deleted B is dropped, the global name follows the rename of A, and the active tab moves with
    // C from 2 to 0.
    EXPECT_TRUE(contains(book, "<definedName name=\"_xlnm.Print_Area\" localSheetId=\"0\">C!$A$1:$B$2</definedName>")) << book;
    EXPECT_FALSE(contains(book, "name=\"local\""));
    EXPECT_TRUE(contains(book, "<definedName name=\"g\">Alpha!$A$1</definedName>")) << "references follow the rename";
    EXPECT_TRUE(contains(book, "<workbookView activeTab=\"0\"/>"));
    // C kept its part, with what the model does not hold
    EXPECT_TRUE(contains(e["xl/worksheets/sheet3.xml"].data, "<pageMargins left=\"1\""));
    // and the copy of Alpha kept its data bar and its number validation
    const std::string copyPart = *m.sheet(2).sourcePart;
    EXPECT_NE(copyPart, "xl/worksheets/sheet1.xml");
    EXPECT_TRUE(contains(e[copyPart].data, "<cfRule type=\"dataBar\" priority=\"1\">")) << e[copyPart].data;
    EXPECT_TRUE(contains(e[copyPart].data, "<dataValidation type=\"decimal\" sqref=\"B1:B9\">"));
}

// Sheets whose workbook entry names no relationship the package holds are
// found by their position; once a sheet is inserted before them each must
// still read back from its own part.
TEST(PackageSheets, SheetsFoundByPositionKeepTheirPartsWhenTheListChanges) {
    const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
    const std::string relsHeader =
        "<?xml version=\"1.0\"?>\n<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    const std::string twoRels = relsHeader + "<Relationship Id=\"rId1\" Type=\"" + rel +
                                "/worksheet\" Target=\"worksheets/sheet1.xml\"/><Relationship Id=\"rId2\" Type=\"" + rel +
                                "/worksheet\" Target=\"worksheets/sheet2.xml\"/></Relationships>";
    // Each case names how the sheet elements fail to resolve to a relationship; bookRels supplies
    // the workbook relationships part when present.
    struct Case {
        const char* what;
        std::string idA, idB;                // the sheet elements' relationship id attributes
        std::optional<std::string> bookRels;  // absent: the package has no workbook relationships
    };
    const std::vector<Case> cases = {
        {"no relationship ids", "", "", twoRels},
        {"empty relationship ids", " r:id=\"\"", " r:id=\"\"", twoRels},
        {"ids naming nothing, no relationships part", " r:id=\"rId2\"", " r:id=\"rId3\"", std::nullopt},
        {"one resolved, one empty", " r:id=\"rId1\"", " r:id=\"\"", twoRels},
    };
    // A worksheet whose A1 holds the given number, so each sheet's part can be told apart on
    // reading.
    auto sheetXml = [&](const char* value) {
        return "<?xml version=\"1.0\"?>\n<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
               "<sheetData><row r=\"1\"><c r=\"A1\"><v>" + std::string(value) + "</v></c></row></sheetData></worksheet>";
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::pair<std::string, std::string>> parts = {
            {"[Content_Types].xml",
             "<?xml version=\"1.0\"?>\n<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
             "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
             "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
             "<Override PartName=\"/xl/workbook.xml\" ContentType=\"" + kMain + "\"/></Types>"},
            {"_rels/.rels", relsHeader + "<Relationship Id=\"rId1\" Type=\"" + rel +
                                "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"},
            {"xl/workbook.xml", "<?xml version=\"1.0\"?>\n<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                                "xmlns:r=\"" + rel + "\"><sheets><sheet name=\"A\" sheetId=\"1\"" + c.idA +
                                "/><sheet name=\"B\" sheetId=\"2\"" + c.idB + "/></sheets></workbook>"},
            {"xl/worksheets/sheet1.xml", sheetXml("1")},
            {"xl/worksheets/sheet2.xml", sheetXml("2")},
        };
        // The third case gets no workbook relationships part at all.
        if (c.bookRels) parts.push_back({"xl/_rels/workbook.xml.rels", *c.bookRels});
        Workbook wb = readXlsx(test::makeZip(parts), "Book.xlsx");
        ASSERT_EQ(wb.sheetCount(), 2u);
        Workbook edited = cloneWorkbook(wb);
        // Inserting at 0 shifts A and B to positions 1 and 2; the rename then touches B's entry,
        // and the read-back must still find 1 in A and 2 in B.
        ASSERT_TRUE(insertSheet(edited, 0));
        ASSERT_TRUE(renameSheet(edited, 2, "B renamed"));
        std::string out = writeXlsx(edited);
        expectSameCells(edited, readXlsx(out, "Book.xlsx"));
    }
}

// Where the package holds no macros, saving without them changes nothing,
// not even a macro-enabled content type the package declares.
TEST(PackageMacros, APackageWithoutVbaKeepsItsContentTypes) {
    // The package declares the macro-enabled main type yet holds no vbaProject part; saving
    // without macros must leave the content types byte for byte.
    const std::string types =
        "<?xml version=\"1.0\"?>\n<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
        "<Override PartName=\"/xl/workbook.xml\" ContentType=\"application/vnd.ms-excel.sheet.macroEnabled.main+xml\"/></Types>";
    const std::string source =
        test::minimalPackage("<sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c></row></sheetData>", {{"[Content_Types].xml", types}});
    Workbook wb = readXlsx(source, "Book.xlsx");
    EXPECT_EQ(part(writeXlsx(wb, false), "[Content_Types].xml"), types);
}

// Shared strings of the 2006 beta format (items named sstItem) are read, and
// a string an edit adds joins them under the same name.
TEST(PackageStrings, BetaFormatItemsAreReadAndAddedToInKind) {
    const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
    // The cell's shared index 1 points at the second item, "ipsum", counting from 0; the shared
    // strings use the 2006 namespace and sstItem elements.
    const std::string source = test::minimalPackage(
        "<sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>1</v></c></row></sheetData>",
        {{"xl/sharedStrings.xml", "<?xml version=\"1.0\"?>\n<sst xmlns=\"http://schemas.microsoft.com/office/excel/2006/2\" "
                                  "count=\"2\" uniqueCount=\"2\"><sstItem><t>Lorem</t></sstItem><sstItem><t>ipsum</t></sstItem></sst>"},
         {"xl/_rels/workbook.xml.rels",
          "<?xml version=\"1.0\"?>\n<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
          "<Relationship Id=\"rId1\" Type=\"" + rel + "/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
          "<Relationship Id=\"rId2\" Type=\"" + rel + "/sharedStrings\" Target=\"sharedStrings.xml\"/></Relationships>"}});
    Workbook wb = readXlsx(source, "Book.xlsx");
    const Cell* a1 = wb.sheet(0).cells.find(1, 1);
    ASSERT_NE(a1, nullptr);
    EXPECT_EQ(describe(a1->value), "text:\"ipsum\"");
    // A new text joins the shared strings, so the part is rewritten with an extra sstItem.
    setCellInput(wb.mutSheet(0), 2, 1, "added");
    std::string out = writeXlsx(wb);
    EXPECT_TRUE(contains(part(out, "xl/sharedStrings.xml"), "<sstItem><t xml:space=\"preserve\">added</t></sstItem>"));
    expectSameCells(wb, readXlsx(out, "Book.xlsx"));
}

// A chart or dialog sheet is listed, but holds no cells the model could keep.
TEST(PackageSheets, OnlyWorksheetsHoldCells) {
    // Worksheet roots, with or without a namespace prefix, hold cells; chart and dialog sheet
    // roots do not, even where the dialog sheet has a sheetData element.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData/></worksheet>", true},
        {"<x:worksheet xmlns:x=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><x:sheetData/></x:worksheet>", true},
        {"<chartsheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetViews/></chartsheet>", false},
        {"<dialogsheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData/></dialogsheet>", false},
    };
    for (const auto& [xml, holds] : cases) {
        SCOPED_TRACE(xml);
        // The extra entry replaces the package's worksheet part with the root under test.
        Workbook wb = readXlsx(test::minimalPackage("", {{"xl/worksheets/sheet1.xml", "<?xml version=\"1.0\"?>\n" + xml}}),
                               "Book.xlsx");
        EXPECT_EQ(wb.sheet(0).holdsCells, holds);
    }
}

// Formulas depending on an edited cell keep the results the file stored:
// programs opening the package are asked to recalculate.
TEST(PackageCalculation, EditsOfAWorkbookWithFormulasAskForRecalculationOnOpen) {
    // One sheet with a formula on A1, and a calcPr element in the workbook part.
    std::string withFormula = test::sheetsPackage(
        {{"S", "<sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c><c r=\"B1\"><f>A1*2</f><v>2</v></c></row></sheetData>"}}, {},
        "<calcPr calcId=\"191029\"/>");
    Workbook wb = readXlsx(withFormula, "Book.xlsx");
    Workbook same = cloneWorkbook(wb);
    // Writing an unedited clone leaves workbook.xml as it was.
    EXPECT_EQ(part(writeXlsx(same), "xl/workbook.xml"), part(withFormula, "xl/workbook.xml")) << "no edit, no change";
    setCellInput(wb.mutSheet(0), 1, 1, "5");
    // After A1 changes, the stored result of B1 is stale, so fullCalcOnLoad is added to the
    // existing calcPr, which keeps its calcId.
    EXPECT_TRUE(contains(part(writeXlsx(wb), "xl/workbook.xml"), "<calcPr calcId=\"191029\" fullCalcOnLoad=\"1\"/>"));

    // A workbook without formulas gets no calcPr even after an edit.
    Workbook values = readXlsx(test::minimalPackage("<sheetData/>"), "Book.xlsx");
    setCellInput(values.mutSheet(0), 1, 1, "5");
    EXPECT_FALSE(contains(part(writeXlsx(values), "xl/workbook.xml"), "calcPr")) << "nothing to recalculate";
}

TEST(PackageStyles, ASourceWithoutAStylesPartGetsOne) {
    std::string source = test::minimalPackage("<sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c></row></sheetData>");
    Workbook wb = readXlsx(source, "Book.xlsx");
    // Starts from style 0 and interns a bold, filled copy; internStyle returns the id to put on
    // the cell.
    CellStyle bold = wb.styles[0];
    bold.bold = true;
    bold.fill = "#FFEB9C";
    int id = internStyle(wb, bold);
    wb.mutSheet(0).cells.findMut(1, 1)->styleId = id;
    // The style id was set on the cell directly, so the cell is marked dirty as well.
    markCellDirty(wb.mutSheet(0), 1, 1);
    std::string out = writeXlsx(wb);
    auto e = entries(out);
    // The minimal package has no styles part, so the writer adds one together with its
    // content-type override and workbook relationship.
    ASSERT_EQ(e.count("xl/styles.xml"), 1u);
    EXPECT_TRUE(contains(e["[Content_Types].xml"].data, "PartName=\"/xl/styles.xml\""));
    EXPECT_TRUE(contains(e["xl/_rels/workbook.xml.rels"].data, "Target=\"styles.xml\""));
    Workbook back = readXlsx(out, "Book.xlsx");
    const Cell* c = back.sheet(0).cells.find(1, 1);
    ASSERT_TRUE(c);
    EXPECT_TRUE(back.styles.at(c->styleId).bold);
    EXPECT_EQ(back.styles.at(c->styleId).fill, "#FFEB9C");
}

// The model marks every custom code with 164; each code needs an id of its own.
TEST(PackageStyles, CustomNumberFormatsGetDistinctIds) {
    // The source already uses 164 for "yyyy".
    const std::string styles =
        "<?xml version=\"1.0\"?>\n<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
        "<numFmts count=\"1\"><numFmt numFmtId=\"164\" formatCode=\"yyyy\"/></numFmts>"
        "<fonts count=\"1\"><font><sz val=\"11\"/><name val=\"Calibri\"/></font></fonts>"
        "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill><fill><patternFill patternType=\"gray125\"/></fill></fills>"
        "<borders count=\"1\"><border/></borders><cellXfs count=\"2\"><xf numFmtId=\"0\" fontId=\"0\"/>"
        "<xf numFmtId=\"164\" fontId=\"0\" applyNumberFormat=\"1\"/></cellXfs></styleSheet>";
    std::string source = test::minimalPackage("<sheetData/>", {{"xl/styles.xml", styles}});
    Workbook wb = readXlsx(source, "Book.xlsx");
    ASSERT_EQ(wb.styles.size(), 2u);
    // All four styles carry 164 in the model: yyyy keeps 164 from the file, the two new codes take
    // 165 and 166 in order of first use, and the repeated 0.0%, bold and so a distinct style,
    // reuses 165, giving a count of 3.
    const std::vector<std::string> codes = {"0.0%", "#,##0.000", "yyyy", "0.0%"};
    for (std::size_t i = 0; i < codes.size(); ++i) {
        CellStyle s = wb.styles[0];
        s.numFmtId = 164;
        s.numFmt = codes[i];
        s.bold = i == 3;  // a distinct style sharing a code
        int id = internStyle(wb, s);
        // Rows 1 to 4 of column A, each with the style made for codes[i].
        setCellInput(wb.mutSheet(0), static_cast<int>(i) + 1, 1, "1", id);
    }
    std::string out = writeXlsx(wb);
    const std::string written = part(out, "xl/styles.xml");
    EXPECT_TRUE(contains(written, "<numFmt numFmtId=\"165\" formatCode=\"0.0%\"/><numFmt numFmtId=\"166\" formatCode=\"#,##0.000\"/>"))
        << written;
    EXPECT_TRUE(contains(written, "<numFmts count=\"3\">"));
    Workbook back = readXlsx(out, "Book.xlsx");
    // Every cell reads back its own code, so each cellXfs entry points at the right numFmt.
    for (std::size_t i = 0; i < codes.size(); ++i) {
        const Cell* c = back.sheet(0).cells.find(static_cast<int>(i) + 1, 1);
        ASSERT_TRUE(c);
        EXPECT_EQ(back.styles.at(c->styleId).numFmt, codes[i]);
    }
}

// A cellIs rule with one range, priority 1, and a red fill and font colour as its differential
// format.
ConditionalFormat greaterThan(const std::string& value, CellRange range) {
    ConditionalFormat r;
    r.type = RuleType::CellIs;
    r.op = "greaterThan";
    r.formula = value;
    r.priority = 1;
    r.dxf.fill = "#FFC7CE";
    r.dxf.fontColor = "#9C0006";
    r.ranges = {range};
    return r;
}

TEST(PackageConditionalFormats, AddedRulesWrittenWithTheirFormatsOthersKeptClearedRemoved) {
    // A colour scale the model does not parse; it reads back as RuleType::Other and must survive
    // as the file wrote it.
    const std::string colorScale =
        "<conditionalFormatting sqref=\"A1:A10\"><cfRule type=\"colorScale\" priority=\"1\"><colorScale><cfvo type=\"min\"/>"
        "<cfvo type=\"max\"/><color rgb=\"FFF8696B\"/><color rgb=\"FF63BE7B\"/></colorScale></cfRule></conditionalFormatting>";
    std::string source = test::minimalPackage("<sheetData/>" + colorScale);
    Workbook wb = readXlsx(source, "Book.xlsx");
    ASSERT_EQ(wb.sheet(0).cf->size(), 1u);

    Workbook added = cloneWorkbook(wb);
    // CellRange{1, 2, 5, 2} is B1:B5; dirtyCf marks the sheet's rules as edited.
    added.mutSheet(0).cf.mut().push_back(greaterThan("100", CellRange{1, 2, 5, 2}));
    added.mutSheet(0).dirtyCf = true;
    std::string out = writeXlsx(added);
    const std::string sheet = part(out, "xl/worksheets/sheet1.xml");
    EXPECT_TRUE(contains(sheet, "<cfRule type=\"colorScale\" priority=\"1\"><colorScale>")) << sheet;
    // The new rule gets dxfId 0, the first entry of a dxfs list written into the styles part.
    EXPECT_TRUE(contains(sheet, "<conditionalFormatting sqref=\"B1:B5\"><cfRule type=\"cellIs\" dxfId=\"0\" priority=\"1\" "
                                "operator=\"greaterThan\"><formula>100</formula></cfRule></conditionalFormatting>"))
        << sheet;
    EXPECT_TRUE(contains(part(out, "xl/styles.xml"), "<dxfs count=\"1\"><dxf>"));
    Workbook back = readXlsx(out, "Book.xlsx");
    ASSERT_EQ(back.sheet(0).cf->size(), 2u);
    EXPECT_EQ((*back.sheet(0).cf)[1].dxf, (*added.sheet(0).cf)[1].dxf);
    EXPECT_EQ((*back.sheet(0).cf)[1].ranges, (*added.sheet(0).cf)[1].ranges);
    // The added rule compares equal in format and ranges, and the colour scale keeps its type
    // Other.
    EXPECT_EQ((*back.sheet(0).cf)[0].type, RuleType::Other);

    // A rule added ahead of the file's rule order keeps the model's order.
    Workbook first = cloneWorkbook(back);
    auto& rules = first.mutSheet(0).cf.mut();
    ConditionalFormat top = greaterThan("5", CellRange{1, 3, 3, 3});
    // Priority 0 sorts ahead of both rules of priority 1, and the read-back order is the model's:
    // the new rule, the colour scale, then the rule for 100.
    top.priority = 0;
    rules.insert(rules.begin(), top);
    first.mutSheet(0).dirtyCf = true;
    Workbook back2 = readXlsx(writeXlsx(first), "Book.xlsx");
    ASSERT_EQ(back2.sheet(0).cf->size(), 3u);
    EXPECT_EQ((*back2.sheet(0).cf)[0].formula, "5");
    EXPECT_EQ((*back2.sheet(0).cf)[1].type, RuleType::Other);
    EXPECT_EQ((*back2.sheet(0).cf)[2].formula, "100");

    // Ranges the model moved (rows inserted above) move in the part too.
    Workbook moved = cloneWorkbook(wb);
    // Rows 1 to 10 shifted down by 2, with only dirtyStructure set; the rule's own XML is kept and
    // only its sqref changes to A3:A12.
    moved.mutSheet(0).cf.mut()[0].ranges = {CellRange{3, 1, 12, 1}};
    moved.mutSheet(0).dirtyStructure = true;
    EXPECT_TRUE(contains(part(writeXlsx(moved), "xl/worksheets/sheet1.xml"),
                         "<conditionalFormatting sqref=\"A3:A12\"><cfRule type=\"colorScale\" priority=\"1\">"));

    Workbook cleared = cloneWorkbook(back);
    // Clearing every rule removes the conditionalFormatting element entirely.
    cleared.mutSheet(0).cf.mut().clear();
    cleared.mutSheet(0).dirtyCf = true;
    EXPECT_FALSE(contains(part(writeXlsx(cleared), "xl/worksheets/sheet1.xml"), "conditionalFormatting"));
}

// A column chart with one series of Sheet1: title in B1, categories A2:A4 and values B2:B4.
SheetChart quickChart() {
    SheetChart c;
    c.id = "chart1";
    c.type = ChartType::Column;
    c.series = {ChartSeries{0, "Sheet1!$B$1", "Sheet1!$A$2:$A$4", "Sheet1!$B$2:$B$4", "#0D2A5E"}};
    c.from = ChartAnchor{0, 5, 8, 16};
    c.to = ChartAnchor{6, 17, 8, 8};
    return c;
}

TEST(PackageCharts, AddedChartsBecomeChartPartsOnceAndMoveInPlace) {
    std::string source = test::minimalPackage(
        "<sheetData><row r=\"1\"><c r=\"B1\"><v>1</v></c></row><row r=\"2\"><c r=\"A2\"><v>1</v></c><c r=\"B2\"><v>5</v></c></row>"
        "</sheetData>");
    Workbook wb = readXlsx(source, "Book.xlsx");
    // The model chart has no drawing part yet; the sheet's dirtyDrawings flag is set along with
    // it.
    wb.mutSheet(0).charts.mut().push_back(quickChart());
    wb.mutSheet(0).dirtyDrawings = true;
    std::string out = writeXlsx(wb);
    auto e = entries(out);
    ASSERT_EQ(e.count("xl/charts/chart1.xml"), 1u);
    ASSERT_EQ(e.count("xl/drawings/drawing1.xml"), 1u);
    // With no drawing before, the sheet gains a drawing element through its first relationship,
    // rId1, and the chart gets a content-type override.
    EXPECT_TRUE(contains(e["xl/worksheets/sheet1.xml"].data, "<drawing r:id=\"rId1\"/></worksheet>"));
    EXPECT_TRUE(contains(e["[Content_Types].xml"].data, "/xl/charts/chart1.xml"));
    // writeXlsx records in the model where the chart now lives: its drawing part and anchor
    // position 0.
    EXPECT_EQ(wb.sheet(0).charts->at(0).drawingPath, "xl/drawings/drawing1.xml");
    EXPECT_EQ(wb.sheet(0).charts->at(0).anchorIndex, 0);
    Workbook back = readXlsx(out, "Book.xlsx");
    ASSERT_EQ(back.sheet(0).charts->size(), 1u);
    const SheetChart& read = back.sheet(0).charts->at(0);
    EXPECT_EQ(read.type, ChartType::Column);
    EXPECT_EQ(read.series, quickChart().series);
    EXPECT_EQ(read.from, quickChart().from);
    EXPECT_EQ(read.to, quickChart().to);

    // The caller adopts the written bytes: saving again adds nothing.
    wb.sourceBytes = std::make_shared<const std::string>(out);
    wb.mutSheet(0).dirtyDrawings = false;
    std::string again = writeXlsx(wb);
    auto e2 = entries(again);
    EXPECT_EQ(e2.count("xl/charts/chart2.xml"), 0u);
    EXPECT_EQ(e2["xl/drawings/drawing1.xml"].data, e["xl/drawings/drawing1.xml"].data);

    // Moving it rewrites its anchor only.
    SheetChart& chart = wb.mutSheet(0).charts.mut()[0];
    // Moving sets dirtyAnchor on the chart as well as dirtyDrawings on the sheet; the read-back
    // anchors match, and the chart part's raw entry bytes are unchanged.
    chart.from = ChartAnchor{2, 3, 0, 0};
    chart.to = ChartAnchor{8, 20, 10, 0};
    chart.dirtyAnchor = true;
    wb.mutSheet(0).dirtyDrawings = true;
    std::string moved = writeXlsx(wb);
    Workbook back2 = readXlsx(moved, "Book.xlsx");
    ASSERT_EQ(back2.sheet(0).charts->size(), 1u);
    EXPECT_EQ(back2.sheet(0).charts->at(0).from, chart.from);
    EXPECT_EQ(back2.sheet(0).charts->at(0).to, chart.to);
    EXPECT_EQ(entries(moved)["xl/charts/chart1.xml"].raw, e["xl/charts/chart1.xml"].raw);
}

// References the model moved (a renamed sheet here) reach the chart part.
TEST(PackageCharts, SeriesReferencesFollowTheModel) {
    // A built workbook is read back, so the chart part exists in wb.sourceBytes.
    Workbook made = newWorkbook("Book.xlsx");
    setCellInput(made.mutSheet(0), 2, 2, "5");
    made.mutSheet(0).charts.mut().push_back(quickChart());
    Workbook wb = readXlsx(writeXlsx(made), "Book.xlsx");
    const std::string before = entries(*wb.sourceBytes)["xl/charts/chart1.xml"].data;
    // Renaming does not rewrite the series; each reference is set to the new name here, and valRef
    // grows to row 5.
    wb.mutSheet(0).name = "Data";
    auto& series = wb.mutSheet(0).charts.mut()[0].series[0];
    series.titleRef = "Data!$B$1";
    series.catRef = "Data!$A$2:$A$4";
    series.valRef = "Data!$B$2:$B$5";
    wb.rebuildSheetIndex();
    std::string out = writeXlsx(wb);
    const std::string after = part(out, "xl/charts/chart1.xml");
    EXPECT_TRUE(contains(after, "<c:f>Data!$B$2:$B$5</c:f>")) << after;
    // Each reference is replaced with its trailing "<", so the match covers the whole element
    // text; the rest of the chart part must be byte for byte as before.
    std::string expected = before;  // the rest of the part as it was
    for (auto [from, to] : {std::pair{"Sheet1!$B$1<", "Data!$B$1<"}, std::pair{"Sheet1!$A$2:$A$4<", "Data!$A$2:$A$4<"},
                            std::pair{"Sheet1!$B$2:$B$4<", "Data!$B$2:$B$5<"}})
        expected.replace(expected.find(from), std::string(from).size(), to);
    EXPECT_EQ(after, expected);
    Workbook back = readXlsx(out, "Book.xlsx");
    ASSERT_EQ(back.sheet(0).charts->size(), 1u);
    EXPECT_EQ(back.sheet(0).charts->at(0).series, wb.sheet(0).charts->at(0).series);
}

// A part of several megabytes is deflated on several threads into one
// stream: it must inflate (CRC checked) to exactly the text, in both modes.
TEST(LargeParts, CompressedOnSeveralThreadsAndReadBack) {
    // 40000 rows of a number, a formula on it and one of 977 repeated texts: enough for a sheet
    // part over 4 MiB (4u << 20).
    Workbook wb = newWorkbook("Big.xlsx");
    Sheet& sh = wb.mutSheet(0);
    for (int r = 1; r <= 40000; ++r) {
        setCellInput(sh, r, 1, std::to_string(r * 7919 % 100003));
        setCellInput(sh, r, 2, "=A" + std::to_string(r) + "*2");
        setCellInput(sh, r, 3, "text " + std::to_string(r % 977));
    }
    std::string built = writeXlsx(wb);
    auto e = entries(built);
    ASSERT_GT(e["xl/worksheets/sheet1.xml"].data.size(), 4u << 20);
    Workbook back = readXlsx(built, "Big.xlsx");
    expectSameCells(wb, back);

    // The texts "text 0" to "text 976" hold shared indices 0 to 976, so the new text takes 977.
    setCellInput(back.mutSheet(0), 20000, 4, "edited");
    std::string patched = writeXlsx(back);
    auto e2 = entries(patched);
    std::string expected = e["xl/worksheets/sheet1.xml"].data;
    const std::string before = "</c></row><row r=\"20001\">";
    // Adding 4 steps past the last "</c>" of row 20000, placing the new D20000 cell just before
    // that row's "</row>"; nothing else in the part may change.
    expected.insert(expected.find(before) + 4, "<c r=\"D20000\" t=\"s\"><v>977</v></c>");
    // Comparing with == keeps a failure from printing two multi-megabyte strings.
    EXPECT_TRUE(e2["xl/worksheets/sheet1.xml"].data == expected);
    expectSameCells(back, readXlsx(patched, "Big.xlsx"));
}

// A workbook counting days from 1904 keeps doing so through every save: the
// patched package keeps its workbookPr, a built one writes it.
TEST(PackageDateSystem, The1904SystemIsReadAndSurvivesSaves) {
    // A1 holds a plain number; only the date system flag is checked.
    const std::string cells =
        "<sheetData><row r=\"1\"><c r=\"A1\" s=\"0\"><v>43830</v></c></row></sheetData>";
    struct Case { const char* workbookPr; bool date1904; };
    // Both "1" and "true" read as the 1904 system; "0" and a missing workbookPr do not.
    for (const Case& c : {Case{"<workbookPr date1904=\"1\"/>", true}, Case{"<workbookPr date1904=\"true\"/>", true},
                          Case{"<workbookPr date1904=\"0\"/>", false}, Case{"", false}}) {
        Workbook wb = readXlsx(test::sheetsPackage({{"Sheet1", cells}}, {}, c.workbookPr), "Dates.xlsx");
        EXPECT_EQ(wb.date1904, c.date1904) << c.workbookPr;
        // After the edit the source package is patched, and the flag must still read back.
        setCellInput(wb.mutSheet(0), 2, 1, "=A1+1");
        EXPECT_EQ(readXlsx(writeXlsx(wb), "Dates.xlsx").date1904, c.date1904) << "patched: " << c.workbookPr;
    }
    Workbook made = newWorkbook("New.xlsx");
    // A built package writes date1904 when the flag is set and leaves the attribute out when it is
    // not.
    made.date1904 = true;
    setCellInput(made.mutSheet(0), 1, 1, "43830");
    EXPECT_TRUE(readXlsx(writeXlsx(made), "New.xlsx").date1904);
    made.date1904 = false;
    EXPECT_FALSE(contains(part(writeXlsx(made), "xl/workbook.xml"), "date1904"));
}

TEST(BuildPackage, FrozenTopRowAndPartsNumberedFromOne) {
    Workbook wb = newWorkbook("Plan.xlsx");
    // Freezing row 1 writes a pane split below it, with A2 as the top-left cell of the lower pane;
    // the second sheet gets none.
    wb.mutSheet(0).freezeRow = 1;
    setCellInput(wb.mutSheet(0), 1, 1, "Name");
    setCellInput(wb.mutSheet(0), 2, 1, "=1+1");
    Sheet second = newSheet("Second");
    setCellInput(second, 1, 1, "Name");
    wb.sheets.emplace_back(std::move(second));
    wb.rebuildSheetIndex();
    std::string out = writeXlsx(wb);
    auto e = entries(out);
    EXPECT_TRUE(contains(e["xl/worksheets/sheet1.xml"].data,
                         "<pane xSplit=\"0\" ySplit=\"1\" topLeftCell=\"A2\" activePane=\"bottomLeft\" state=\"frozen\"/>"));
    EXPECT_FALSE(contains(e["xl/worksheets/sheet2.xml"].data, "<pane"));
    // "Name" in both sheets yields one shared item, and the formula cell adds none.
    EXPECT_TRUE(contains(e["xl/sharedStrings.xml"].data, "count=\"1\" uniqueCount=\"1\""));
    // The core properties take the file name as title.
    EXPECT_TRUE(contains(e["docProps/core.xml"].data, "<dc:title>Plan.xlsx</dc:title><dc:creator>QZ Rare</dc:creator>"));
    Workbook back = readXlsx(out, "Plan.xlsx");
    expectSameCells(wb, back);
    EXPECT_EQ(back.sheet(0).freezeRow, 1);
    // the sheets now know their parts: the next save patches them
    EXPECT_EQ(wb.sheet(1).sourcePart, "xl/worksheets/sheet2.xml");
}

TEST(BuildPackage, EverythingTheModelHoldsReadsBack) {
    Workbook wb = newWorkbook("Template.xlsx");
    Sheet& sh = wb.mutSheet(0);
    setCellInput(sh, 1, 1, "Region");
    setCellInput(sh, 1, 2, "Total");
    setCellInput(sh, 2, 1, "North");
    setCellInput(sh, 2, 2, "150");
    setCellInput(sh, 3, 2, "=B2*2");
    CellStyle money = wb.styles[0];
    // 164 marks a custom code; the writer gives it a number of its own.
    money.numFmtId = 164;
    money.numFmt = "$#,##0.00";
    money.border.set(BorderEdge::Bottom, BorderSide{BorderLine::Thin, "#000000"});
    sh.cells.findMut(2, 2)->styleId = internStyle(wb, money);
    // One merge, a 20-wide column A, row 4 at height 30, a list validation, a rule, a tab colour,
    // a filter, page setup and a chart: each must read back equal.
    mergeCells(sh, CellRange{5, 1, 5, 3});
    sh.columns.mut().push_back(ColumnFormat{1, 1, 20, false, std::nullopt});
    sh.rows.mut()[4] = RowFormat{4, 30, false, std::nullopt, true};
    sh.validations.mut().push_back(ListValidation{2, 1, 9, 1, "list", "North,South", true});
    sh.cf.mut().push_back(greaterThan("100", CellRange{2, 2, 9, 2}));
    sh.tabColor = "#2F5496";
    // CellRange{1, 1, 3, 2} is A1:B3; the filter is also written as a hidden _FilterDatabase name
    // local to sheet 0, with a sheet-qualified absolute range.
    sh.autoFilter = CellRange{1, 1, 3, 2};
    sh.pageSetup = PageSetup{};
    sh.charts.mut().push_back(quickChart());
    std::string out = writeXlsx(wb);
    Workbook back = readXlsx(out, "Template.xlsx");
    const Sheet& b = back.sheet(0);
    expectSameCells(wb, back);
    // Styles compare whole, so the border and the custom number format round-trip too.
    EXPECT_TRUE(wb.styles == back.styles);
    EXPECT_EQ(*b.merges, *sh.merges);
    EXPECT_EQ(*b.columns, *sh.columns);
    EXPECT_EQ(b.rows->at(4), sh.rows->at(4));
    EXPECT_EQ(*b.validations, *sh.validations);
    EXPECT_EQ(*b.cf, *sh.cf);
    EXPECT_EQ(b.tabColor, sh.tabColor);
    EXPECT_EQ(b.autoFilter, sh.autoFilter);
    EXPECT_TRUE(contains(part(out, "xl/workbook.xml"),
                         "</sheets><definedNames><definedName name=\"_xlnm._FilterDatabase\" localSheetId=\"0\" "
                         "hidden=\"1\">Sheet1!$A$1:$B$3</definedName></definedNames></workbook>"));
    EXPECT_EQ(b.pageSetup, sh.pageSetup);
    ASSERT_EQ(b.charts->size(), 1u);
    EXPECT_EQ(b.charts->at(0).series, sh.charts->at(0).series);
}

}  // namespace
}  // namespace qz
