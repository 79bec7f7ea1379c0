// Patching worksheet parts: cells placed, replaced and removed by text,
// shared and array formula groups kept valid, rows, columns, merges,
// validations, and sheet settings the user changed.
#include <gtest/gtest.h>

#include "files/xlsx/reader.h"
#include "files/xlsx/writer.h"
#include "tests/files/write_support.h"

namespace qz {
namespace {

// Path of the worksheet part that every test below reads back and inspects.
const char* kSheet = "xl/worksheets/sheet1.xml";

// Unzips the whole saved package again on every call and returns the bytes of the entry at `path`.
std::string part(const std::string& bytes, const std::string& path) { return test::zipEntries(bytes)[path].data; }

// The element `name` (first one) of a part's text, or "" when absent.
std::string element(const std::string& text, const std::string& name) {
    // This is a plain text search, not an XML parse. It finds the first occurrence of "<" followed
    // by the name, so a prefixed name such as "x:sheetData" must be passed in full.
    auto b = text.find("<" + name);
    if (b == std::string::npos) return "";
    // All three positions are searched from the start tag. The first '>' after it tells whether
    // the tag closes itself.
    auto selfEnd = text.find("/>", b), close = text.find("</" + name + ">", b), open = text.find('>', b);
    // Self-closing case. For "<sheetData/>", the "/>" sits at offset 10 and the first '>' at 11.
    // Since 10 < 11, the 12 characters up to and including "/>" are returned.
    if (selfEnd != std::string::npos && selfEnd < open) return text.substr(b, selfEnd + 2 - b);
    // The result runs to the end of the first closing tag "</name>" after the start. Its length is
    // two for "</", the name, and one for ">". For "row" that is 6 characters past `close`. With
    // no closing tag, the result is "".
    return close == std::string::npos ? "" : text.substr(b, close + name.size() + 3 - b);
}

// Opens `source`, applies `edit` to a copy, saves it.
template <class F>
std::string saveEdited(const std::string& source, F&& edit, Workbook* edited = nullptr) {
    // The workbook name passed here is the same one the tests use for every read-back.
    Workbook wb = readXlsx(source, "Book.xlsx");
    // The edit runs on a clone, so the workbook as read is left untouched and only the clone's
    // changes reach the writer.
    Workbook copy = cloneWorkbook(wb);
    edit(copy);
    std::string out = writeXlsx(copy);
    // Hands the edited model back so a test can compare it with what a fresh read of the output
    // yields.
    if (edited) *edited = copy;
    return out;
}

// Types `text` into a cell named in A1 form, as a user would. The expected outputs show how text
// is stored: a leading "=" becomes a formula, numeric text becomes a number, other text becomes a
// shared string, and "" clears the cell.
void input(Workbook& wb, const std::string& ref, const std::string& text) {
    // Row and column come out one-based. "B9" gives row 9 and column 2, matching the later
    // `cells.find(row, col)` calls.
    auto a = parseA1(ref);
    setCellInput(wb.mutSheet(0), static_cast<int>(a.row), static_cast<int>(a.col), text);
}

TEST(PatchCells, PlacedReplacedAndRemovedByText) {
    // One table-driven case: a starting sheetData, the inputs applied in order, and the exact
    // sheetData expected after saving.
    struct Case {
        const char* name;
        const char* sheetData;
        std::vector<std::pair<std::string, std::string>> edits;
        const char* expected;
    };
    // The cases cover where a new cell lands within a row, where a new row lands among its
    // neighbours, and what a cleared cell leaves behind. In the self-closing sheetData case, "x"
    // is the only string input, so it gets shared-string index 0. The formula cell A3 is written
    // with no cached value. In the lower-case case, the input for B1 replaces the existing "b1"
    // cell and is written back with the reference "B1".
    const Case cases[] = {
        {"between two cells of its row",
         "<sheetData><row r=\"2\" spans=\"1:4\"><c r=\"A2\"><v>1</v></c><c r=\"D2\"><v>4</v></c></row></sheetData>",
         {{"B2", "7"}},
         "<sheetData><row r=\"2\" spans=\"1:4\"><c r=\"A2\"><v>1</v></c><c r=\"B2\"><v>7</v></c><c r=\"D2\"><v>4</v></c></row></sheetData>"},
        {"a new row between its neighbours",
         "<sheetData><row r=\"8\"><c r=\"A8\"><v>8</v></c></row><row r=\"10\"><c r=\"A10\"><v>10</v></c></row></sheetData>",
         {{"B9", "9"}},
         "<sheetData><row r=\"8\"><c r=\"A8\"><v>8</v></c></row><row r=\"9\"><c r=\"B9\"><v>9</v></c></row><row r=\"10\"><c "
         "r=\"A10\"><v>10</v></c></row></sheetData>"},
        {"a cleared unstyled cell disappears",
         "<sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c><c r=\"B1\"><v>2</v></c></row></sheetData>",
         {{"A1", ""}},
         "<sheetData><row r=\"1\"><c r=\"B1\"><v>2</v></c></row></sheetData>"},
        {"a cleared styled cell keeps its style",
         "<sheetData><row r=\"1\"><c r=\"A1\" s=\"1\"><v>1</v></c></row></sheetData>",
         {{"A1", ""}},
         "<sheetData><row r=\"1\"><c r=\"A1\" s=\"1\"/></row></sheetData>"},
        {"a self-closing row is opened",
         "<sheetData><row r=\"4\" ht=\"20\" customHeight=\"1\"/></sheetData>",
         {{"C4", "1"}},
         "<sheetData><row r=\"4\" ht=\"20\" customHeight=\"1\"><c r=\"C4\"><v>1</v></c></row></sheetData>"},
        {"a self-closing sheetData is opened",
         "<sheetData/>",
         {{"A3", "=1+1"}, {"B1", "x"}},
         "<sheetData><row r=\"1\"><c r=\"B1\" t=\"s\"><v>0</v></c></row><row r=\"3\"><c r=\"A3\"><f>1+1</f></c></row></sheetData>"},
        {"several new cells of one row in column order, lower-case references matched",
         "<sheetData><row r=\"1\"><c r=\"b1\"><v>2</v></c><c r=\"E1\"><v>5</v></c></row></sheetData>",
         {{"F1", "6"}, {"A1", "1"}, {"C1", "3"}, {"B1", "20"}},
         "<sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c><c r=\"B1\"><v>20</v></c><c r=\"C1\"><v>3</v></c><c "
         "r=\"E1\"><v>5</v></c><c r=\"F1\"><v>6</v></c></row></sheetData>"},
    };
    for (const auto& c : cases) {
        // Labels any failure inside the loop with the case's name.
        SCOPED_TRACE(c.name);
        std::string out = saveEdited(test::minimalPackage(c.sheetData), [&](Workbook& wb) {
            // Edits apply in the order listed. The expected text shows that the written order
            // follows columns, not the order of input.
            for (const auto& [ref, text] : c.edits) input(wb, ref, text);
        });
        // Only the sheetData element is compared, so the rest of the part is free to differ.
        EXPECT_EQ(element(part(out, kSheet), "sheetData"), c.expected);
    }
}

// A part that uses a namespace prefix gets prefixed elements.
TEST(PatchCells, PrefixedPartsGetPrefixedElements) {
    // The second argument supplies the whole worksheet part, here one whose elements all carry the
    // "x:" prefix.
    std::string source = test::minimalPackage("", {{kSheet,
        "<x:worksheet xmlns:x=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><x:sheetData><x:row "
        "r=\"1\"><x:c r=\"A1\"><x:v>1</x:v></x:c></x:row></x:sheetData></x:worksheet>"}});
    Workbook edited;
    // B1 adds a cell to an existing row, and A3 adds a row that has no element yet. Both must come
    // out with the prefix.
    std::string out = saveEdited(source, [&](Workbook& wb) { input(wb, "B1", "=A1*2"); input(wb, "A3", "3"); }, &edited);
    EXPECT_EQ(element(part(out, kSheet), "x:sheetData"),
              "<x:sheetData><x:row r=\"1\"><x:c r=\"A1\"><x:v>1</x:v></x:c><x:c r=\"B1\"><x:f>A1*2</x:f></x:c></x:row>"
              "<x:row r=\"3\"><x:c r=\"A3\"><x:v>3</x:v></x:c></x:row></x:sheetData>");
    Workbook back = readXlsx(out, "Book.xlsx");
    // cellDifferences returns "" when the two sheets hold the same cells.
    EXPECT_EQ(test::cellDifferences(edited.sheet(0), back.sheet(0)), "");
}

// A shared formula group. B1 is the anchor, holding the text A1*2 and the range B1:B3. B2 and B3
// carry only si="0", so their formulas come from shifting the anchor's text by their row offset:
// A2*2 for B2 and A3*2 for B3.
const char* kSharedGroup =
    "<sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c><c r=\"B1\"><f t=\"shared\" ref=\"B1:B3\" si=\"0\">A1*2</f><v>2</v></c></row>"
    "<row r=\"2\"><c r=\"A2\"><v>2</v></c><c r=\"B2\"><f t=\"shared\" si=\"0\"/><v>4</v></c></row>"
    "<row r=\"3\"><c r=\"A3\"><v>3</v></c><c r=\"B3\"><f t=\"shared\" si=\"0\"/><v>6</v></c></row></sheetData>";

TEST(PatchCells, RewrittenSharedAnchorTurnsItsMembersIntoPlainFormulas) {
    // Overwriting the anchor B1 with a number leaves its members without a source of formula text.
    std::string out = saveEdited(test::minimalPackage(kSharedGroup), [&](Workbook& wb) { input(wb, "B1", "5"); });
    std::string data = element(part(out, kSheet), "sheetData");
    // Each member receives its shifted formula as plain text and keeps its cached value.
    EXPECT_NE(data.find("<c r=\"B2\"><f>A2*2</f><v>4</v></c>"), std::string::npos) << data;
    EXPECT_NE(data.find("<c r=\"B3\"><f>A3*2</f><v>6</v></c>"), std::string::npos) << data;
    // No cell may still point at the removed group.
    EXPECT_EQ(data.find("si=\"0\""), std::string::npos) << data;
    Workbook back = readXlsx(out, "Book.xlsx");
    // Row 3, column 2 is B3.
    EXPECT_EQ(back.sheet(0).cells.find(3, 2)->formulaText(), "A3*2");
}

TEST(PatchCells, RewrittenSharedMemberLeavesTheGroupAlone) {
    // Overwriting member B2 needs no change to the group, because the anchor still supplies B3's
    // formula.
    std::string out = saveEdited(test::minimalPackage(kSharedGroup), [&](Workbook& wb) { input(wb, "B2", "x"); });
    std::string data = element(part(out, kSheet), "sheetData");
    EXPECT_NE(data.find("<f t=\"shared\" ref=\"B1:B3\" si=\"0\">A1*2</f>"), std::string::npos);
    // B3 stays a bare member of the untouched group.
    EXPECT_NE(data.find("<c r=\"B3\"><f t=\"shared\" si=\"0\"/>"), std::string::npos);
    Workbook back = readXlsx(out, "Book.xlsx");
    EXPECT_EQ(back.sheet(0).cells.find(3, 2)->formulaText(), "A3*2");
    EXPECT_EQ(back.sheet(0).cells.find(2, 2)->value.asText(), "x");
}

TEST(PatchCells, RewrittenCellInsideAnArrayRangeEndsTheArray) {
    // An array formula anchored at A1 spans A1:A2. A2 holds only a cached result of that array.
    std::string source = test::minimalPackage(
        "<sheetData><row r=\"1\"><c r=\"A1\"><f t=\"array\" ref=\"A1:A2\">B1:B2*2</f><v>2</v></c></row>"
        "<row r=\"2\"><c r=\"A2\"><v>4</v></c></row></sheetData>");
    // Writing a value into A2 breaks the range. The expected output keeps A1's formula text but
    // drops t="array" and ref.
    std::string out = saveEdited(source, [&](Workbook& wb) { input(wb, "A2", "9"); });
    EXPECT_EQ(element(part(out, kSheet), "sheetData"),
              "<sheetData><row r=\"1\"><c r=\"A1\"><f>B1:B2*2</f><v>2</v></c></row><row r=\"2\"><c r=\"A2\"><v>9</v></c></row></sheetData>");
}

TEST(PatchSharedStrings, ExistingTextReusedNewTextAppendedCountsRaised) {
    // The table has two entries for "a", at indexes 0 and 2, and "b" at 1. Its counts are count=5
    // and uniqueCount=3.
    const std::string sst =
        "<?xml version=\"1.0\"?>\n<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" count=\"5\" "
        "uniqueCount=\"3\"><si><t>a</t></si><si><t>b</t></si><si><t>a</t></si></sst>";
    std::string source = test::minimalPackage("<sheetData/>", {{"xl/sharedStrings.xml", sst}});
    // The three inputs exercise a new string, an existing string, and a new string that needs XML
    // escaping.
    std::string out = saveEdited(source, [&](Workbook& wb) {
        input(wb, "A1", "new");
        input(wb, "A2", "a");
        input(wb, "A3", "b & c");
    });
    // The two new strings are appended at indexes 3 and 4, with the ampersand written as &amp;.
    // The existing entries keep their order. count rises from 5 to 7 and uniqueCount from 3 to 5.
    EXPECT_EQ(part(out, "xl/sharedStrings.xml"),
              "<?xml version=\"1.0\"?>\n<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" count=\"7\" "
              "uniqueCount=\"5\"><si><t>a</t></si><si><t>b</t></si><si><t>a</t></si><si><t "
              "xml:space=\"preserve\">new</t></si><si><t xml:space=\"preserve\">b &amp; c</t></si></sst>");
    std::string data = element(part(out, kSheet), "sheetData");
    // "new" refers to its appended index 3.
    EXPECT_NE(data.find("<c r=\"A1\" t=\"s\"><v>3</v></c>"), std::string::npos) << data;
    // "a" reuses index 0, the first of its two equal entries, rather than adding another one.
    EXPECT_NE(data.find("<c r=\"A2\" t=\"s\"><v>0</v></c>"), std::string::npos) << data;
}

TEST(PatchSharedStrings, MissingPartIsCreatedAndRegistered) {
    // The expected output includes a content-type override and a workbook relationship for the
    // shared strings part, which holds the new text.
    std::string out = saveEdited(test::minimalPackage("<sheetData/>"), [&](Workbook& wb) { input(wb, "A1", "hello"); });
    EXPECT_NE(part(out, "[Content_Types].xml")
                  .find("<Override PartName=\"/xl/sharedStrings.xml\" "
                        "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml\"/>"),
              std::string::npos);
    EXPECT_NE(part(out, "xl/_rels/workbook.xml.rels").find("Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings\" Target=\"sharedStrings.xml\""),
              std::string::npos);
    // Reading back A1 must yield the string through the new part.
    EXPECT_EQ(readXlsx(out, "Book.xlsx").sheet(0).cells.find(1, 1)->value.asText(), "hello");
}

TEST(PatchRows, HeightsAndHiddenFlagsIncludingRowsWithoutAnElement) {
    std::string source = test::minimalPackage(
        "<sheetData><row r=\"1\" spans=\"1:1\"><c r=\"A1\"><v>1</v></c></row><row r=\"3\"><c r=\"A3\"><v>3</v></c></row>"
        "<row r=\"5\" ht=\"20\" customHeight=\"1\"/></sheetData>");
    Workbook edited;
    std::string out = saveEdited(source, [&](Workbook& wb) {
        Sheet& sh = wb.mutSheet(0);
        // The expected output shows the field order. The second field is the height, the third the
        // hidden flag, and the fifth the custom-height flag. Here row 1 gets height 30 with custom
        // height on.
        sh.rows.mut()[1] = RowFormat{1, 30, false, std::nullopt, true};
        // Row 2 has no element in the source, so the writer must insert a self-closing one between
        // rows 1 and 3. It comes out hidden and with customHeight="0".
        sh.rows.mut()[2] = RowFormat{2, 15, true, std::nullopt, false};
        // Without this flag, the row format changes would not be written.
        sh.dirtyRows = true;
    }, &edited);
    // Row 1 keeps its spans attribute and gains the new ones after it. Rows 3 and 5 are left as
    // they were.
    EXPECT_EQ(element(part(out, kSheet), "sheetData"),
              "<sheetData><row r=\"1\" spans=\"1:1\" ht=\"30\" customHeight=\"1\"><c r=\"A1\"><v>1</v></c></row>"
              "<row r=\"2\" ht=\"15\" customHeight=\"0\" hidden=\"1\"/>"
              "<row r=\"3\"><c r=\"A3\"><v>3</v></c></row><row r=\"5\" ht=\"20\" customHeight=\"1\"/></sheetData>");
    Workbook back = readXlsx(out, "Book.xlsx");
    // Row formats must survive a write and a read unchanged.
    EXPECT_TRUE(*back.sheet(0).rows == *edited.sheet(0).rows);
}

TEST(PatchColsMergesValidations, ReplacedRemovedOrInsertedInChildOrder) {
    std::string source = test::minimalPackage(
        "<sheetViews><sheetView workbookViewId=\"0\"/></sheetViews><sheetFormatPr defaultRowHeight=\"15\"/>"
        "<sheetData/><pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" header=\"0.3\" footer=\"0.3\"/>");
    Workbook edited;
    std::string out = saveEdited(source, [&](Workbook& wb) {
        Sheet& sh = wb.mutSheet(0);
        // The column formats are given out of order. The expected output lists column 1 before
        // column 3.
        sh.columns.mut() = {ColumnFormat{3, 3, 20, false, std::nullopt}, ColumnFormat{1, 1, 5, false, std::nullopt}};
        sh.dirtyCols = true;
        // CellRange takes first row, first column, last row, last column, so {1,1,2,2} is A1:B2.
        mergeCells(sh, CellRange{1, 1, 2, 2});
        // Rows 1 to 5 of column 3 give the sqref C1:C5. The list source is written quoted, as
        // &quot;Yes,No&quot;.
        sh.validations.mut().push_back(ListValidation{1, 3, 5, 3, "list", "Yes,No", true});
        sh.dirtyValidations = true;
    }, &edited);
    std::string text = part(out, kSheet);
    // Each new element must land in schema child order. cols goes after sheetFormatPr and before
    // sheetData. mergeCells and dataValidations go after sheetData and before pageMargins.
    EXPECT_NE(text.find("<sheetFormatPr defaultRowHeight=\"15\"/><cols><col min=\"1\" max=\"1\" width=\"5\" "
                        "customWidth=\"1\"/><col min=\"3\" max=\"3\" width=\"20\" customWidth=\"1\"/></cols><sheetData/>"
                        "<mergeCells count=\"1\"><mergeCell ref=\"A1:B2\"/></mergeCells><dataValidations count=\"1\">"
                        "<dataValidation type=\"list\" allowBlank=\"1\" showDropDown=\"0\" sqref=\"C1:C5\"><formula1>"
                        "&quot;Yes,No&quot;</formula1></dataValidation></dataValidations><pageMargins"),
              std::string::npos)
        << text;
    Workbook back = readXlsx(out, "Book.xlsx");
    EXPECT_TRUE(*back.sheet(0).validations == *edited.sheet(0).validations);
    EXPECT_TRUE(*back.sheet(0).merges == *edited.sheet(0).merges);

    // and removed again
    std::string out2 = saveEdited(out, [&](Workbook& wb) {
        Sheet& sh = wb.mutSheet(0);
        sh.columns.mut().clear();
        sh.dirtyCols = true;
        unmergeCells(sh, 1, 1, 2, 2);
        sh.validations.mut().clear();
        sh.dirtyValidations = true;
    });
    std::string text2 = part(out2, kSheet);
    // An emptied collection removes its element entirely rather than leaving an empty one.
    EXPECT_EQ(text2.find("<cols"), std::string::npos);
    EXPECT_EQ(text2.find("<mergeCells"), std::string::npos);
    EXPECT_EQ(text2.find("<dataValidations"), std::string::npos);
}

TEST(PatchValidations, ValidationsTheModelDoesNotHoldSurvive) {
    // Of the three rules, the model holds only the literal list on C1. The whole-number rule and
    // the list whose source is a range are kept only in the part.
    std::string source = test::minimalPackage(
        "<sheetData/><dataValidations count=\"3\">"
        "<dataValidation type=\"whole\" operator=\"between\" sqref=\"A1:A5\"><formula1>1</formula1><formula2>9</formula2></dataValidation>"
        "<dataValidation type=\"list\" sqref=\"B1:B5 D1:D5\"><formula1>$H$1:$H$3</formula1></dataValidation>"
        "<dataValidation type=\"list\" sqref=\"C1\"><formula1>\"a,b\"</formula1></dataValidation></dataValidations>");
    std::string out = saveEdited(source, [&](Workbook& wb) {
        Sheet& sh = wb.mutSheet(0);
        // The lambda returns void, so ASSERT_EQ may be used in it. A failure returns from the
        // lambda only, and the save still runs.
        ASSERT_EQ(sh.validations->size(), 1u);
        sh.validations.mut()[0].source = "x,y";
        sh.dirtyValidations = true;
    });
    // The rule the model holds is written first with its new source. The two rules it does not
    // hold follow exactly as read, and count stays at 3.
    EXPECT_EQ(element(part(out, kSheet), "dataValidations"),
              "<dataValidations count=\"3\"><dataValidation type=\"list\" allowBlank=\"1\" showDropDown=\"0\" sqref=\"C1\">"
              "<formula1>&quot;x,y&quot;</formula1></dataValidation>"
              "<dataValidation type=\"whole\" operator=\"between\" sqref=\"A1:A5\"><formula1>1</formula1><formula2>9</formula2></dataValidation>"
              "<dataValidation type=\"list\" sqref=\"B1:B5 D1:D5\"><formula1>$H$1:$H$3</formula1></dataValidation></dataValidations>");
}

TEST(PatchSheetViews, FrozenPanesZoomAndGridLines) {
    std::string source = test::minimalPackage(
        "<sheetViews><sheetView tabSelected=\"1\" workbookViewId=\"0\"><selection activeCell=\"C3\" sqref=\"C3\"/>"
        "</sheetView></sheetViews><sheetData/>");
    std::string out = saveEdited(source, [&](Workbook& wb) {
        Sheet& sh = wb.mutSheet(0);
        // Freezing one row puts the split at ySplit=1 and the first scrolling cell at A2. The
        // active pane becomes bottomLeft.
        sh.freezeRow = 1;
        sh.zoom = 150;
        sh.showGridLines = false;
    });
    // The new attributes follow the existing ones. The pane goes before the selection that was
    // already there, and that selection is kept.
    EXPECT_EQ(element(part(out, kSheet), "sheetViews"),
              "<sheetViews><sheetView tabSelected=\"1\" workbookViewId=\"0\" zoomScale=\"150\" showGridLines=\"0\">"
              "<pane xSplit=\"0\" ySplit=\"1\" topLeftCell=\"A2\" activePane=\"bottomLeft\" state=\"frozen\"/>"
              "<selection activeCell=\"C3\" sqref=\"C3\"/></sheetView></sheetViews>");
    Workbook back = readXlsx(out, "Book.xlsx");
    EXPECT_EQ(back.sheet(0).freezeRow, 1);
    EXPECT_EQ(back.sheet(0).zoom, 150);
    EXPECT_FALSE(back.sheet(0).showGridLines);

    // Unfreezing drops the pane and the selections of panes that are gone.
    std::string frozen = test::minimalPackage(
        "<sheetViews><sheetView workbookViewId=\"0\"><pane xSplit=\"2\" ySplit=\"1\" topLeftCell=\"C2\" "
        "activePane=\"bottomRight\" state=\"frozen\"/><selection pane=\"topRight\"/><selection pane=\"bottomRight\" "
        "activeCell=\"D5\"/></sheetView></sheetViews><sheetData/>");
    std::string out2 = saveEdited(frozen, [&](Workbook& wb) {
        wb.mutSheet(0).freezeRow = 0;
        wb.mutSheet(0).freezeCol = 0;
    });
    // With no freeze left, the pane and both pane selections are dropped. An empty open-and-close
    // sheetView remains.
    EXPECT_EQ(element(part(out2, kSheet), "sheetViews"), "<sheetViews><sheetView workbookViewId=\"0\"></sheetView></sheetViews>");
}

TEST(PatchSheetSettings, TabColourAutoFilterAndPageSetupWrittenAndReadBack) {
    std::string source = test::minimalPackage("<sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c></row></sheetData>");
    Workbook edited;
    std::string out = saveEdited(source, [&](Workbook& wb) {
        Sheet& sh = wb.mutSheet(0);
        sh.tabColor = "#FF8800";
        // Rows 1 to 10 of columns 1 to 3, which is A1:C10.
        sh.autoFilter = CellRange{1, 1, 10, 3};
        PageSetup ps;
        ps.size = PaperSize::A4;
        ps.orientation = PageOrientation::Landscape;
        ps.margins = {1, 1.5, 0.25, 0.75};
        ps.fit = PrintFit::Page;
        ps.printGridlines = true;
        // The ampersand must be escaped on write and restored on read, or the equality check below
        // fails.
        ps.header = "Q3 & Q4";
        ps.footer = "Page";
        sh.pageSetup = ps;
        // Marks the sheet's settings for rewriting.
        sh.dirtyStructure = true;
    }, &edited);
    Workbook back = readXlsx(out, "Book.xlsx");
    const Sheet& b = back.sheet(0);
    EXPECT_EQ(b.tabColor, edited.sheet(0).tabColor);
    EXPECT_EQ(b.autoFilter, edited.sheet(0).autoFilter);
    EXPECT_EQ(b.pageSetup, edited.sheet(0).pageSetup);
    EXPECT_EQ(test::cellDifferences(edited.sheet(0), b), "");
    // A filter is paired with a hidden, sheet-local defined name in the workbook part. It covers
    // the same range in absolute form.
    EXPECT_NE(part(out, "xl/workbook.xml")
                  .find("<definedNames><definedName name=\"_xlnm._FilterDatabase\" localSheetId=\"0\" hidden=\"1\">"
                        "Sheet1!$A$1:$C$10</definedName></definedNames>"),
              std::string::npos)
        << "the name programs pair with a filter";

    // Changing one setting of a part that has its own keeps the rest as written.
    std::string excelLike = test::minimalPackage(
        "<sheetPr><tabColor theme=\"4\"/><pageSetUpPr fitToPage=\"1\"/></sheetPr><sheetData/><autoFilter ref=\"A1:B4\">"
        "<filterColumn colId=\"0\"><filters><filter val=\"x\"/></filters></filterColumn></autoFilter>"
        "<pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" header=\"0.3\" footer=\"0.3\"/>"
        "<pageSetup paperSize=\"8\" fitToHeight=\"0\" orientation=\"portrait\" r:id=\"rId9\"/>");
    std::string out2 = saveEdited(excelLike, [&](Workbook& wb) {
        // Only the orientation changes. Unlike the case above, dirtyStructure is not set here.
        PageSetup ps = *wb.sheet(0).pageSetup;
        ps.orientation = PageOrientation::Landscape;
        wb.mutSheet(0).pageSetup = ps;
    });
    std::string text = part(out2, kSheet);
    EXPECT_NE(text.find("<sheetPr><tabColor theme=\"4\"/><pageSetUpPr fitToPage=\"1\"/></sheetPr>"), std::string::npos);
    EXPECT_NE(text.find("<filterColumn colId=\"0\">"), std::string::npos);
    // The orientation attribute is rewritten where it stands. The paper size, fitToHeight and r:id
    // are kept.
    EXPECT_NE(text.find("<pageSetup paperSize=\"8\" fitToHeight=\"0\" orientation=\"landscape\" r:id=\"rId9\"/>"), std::string::npos)
        << text;

    // Clearing the tab colour and the filter removes them.
    std::string out3 = saveEdited(out, [&](Workbook& wb) {
        wb.mutSheet(0).tabColor.reset();
        wb.mutSheet(0).autoFilter.reset();
        wb.mutSheet(0).dirtyStructure = true;
    });
    Workbook back3 = readXlsx(out3, "Book.xlsx");
    EXPECT_FALSE(back3.sheet(0).tabColor);
    EXPECT_FALSE(back3.sheet(0).autoFilter);
    // Removing the filter also removes its paired defined name.
    EXPECT_EQ(part(out3, "xl/workbook.xml").find("_FilterDatabase"), std::string::npos);
}

TEST(PatchStructure, SheetDataRegeneratedFromTheModel) {
    // A shared group over B1:B2 anchored at B1. Row 2 also carries an s attribute.
    std::string source = test::minimalPackage(
        "<sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c><c r=\"B1\"><f t=\"shared\" ref=\"B1:B2\" si=\"0\">A1+1</f><v>2</v></c></row>"
        "<row r=\"2\" s=\"0\"><c r=\"A2\"><v>2</v></c><c r=\"B2\"><f t=\"shared\" si=\"0\"/><v>3</v></c></row></sheetData>");
    Workbook edited;
    std::string out = saveEdited(source, [&](Workbook& wb) {
        // what inserting a row above row 2 leaves in the model
        Sheet& sh = wb.mutSheet(0);
        // Copies are taken by value before the erase calls below remove the cells they came from.
        Cell a2 = *sh.cells.find(2, 1), b2 = *sh.cells.find(2, 2);
        sh.cells.erase(2, 1);
        sh.cells.erase(2, 2);
        // ensure creates the cell at row 3, column 1 (A3) when it is absent.
        Cell& a3 = sh.cells.ensure(3, 1);
        a3.value = a2.value;
        Cell& b3 = sh.cells.ensure(3, 2);
        b3.value = b2.value;
        // The moved formula is given its shifted text by hand, so the model holds a plain formula.
        b3.setFormula("A3+1");
        // With no row formats left, the regenerated row carries no attributes from the old row 2.
        sh.rows.mut().clear();
        sh.dirtyStructure = true;
    }, &edited);
    // sheetData is rebuilt from the model. The shared group becomes plain formulas on B1 and B3,
    // and row 2's s attribute is gone.
    EXPECT_EQ(element(part(out, kSheet), "sheetData"),
              "<sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c><c r=\"B1\"><f>A1+1</f><v>2</v></c></row>"
              "<row r=\"3\"><c r=\"A3\"><v>2</v></c><c r=\"B3\"><f>A3+1</f><v>3</v></c></row></sheetData>");
    // A fresh read must hold exactly the cells of the edited model.
    EXPECT_EQ(test::cellDifferences(edited.sheet(0), readXlsx(out, "Book.xlsx").sheet(0)), "");
}

}  // namespace
}  // namespace qz
