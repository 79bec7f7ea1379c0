// Rows and columns inserted and deleted since a package was read move what
// the writer keeps of a worksheet part as written: validations the model does
// not hold and hyperlinks.
#include <gtest/gtest.h>

#include "engine/edits/structure.h"
#include "files/xlsx/reader.h"
#include "files/xlsx/writer.h"
#include "files/xlsx/writer_shifts.h"
#include "files/xlsx/xml_patch.h"
#include "tests/files/write_support.h"

namespace qz {
namespace {

namespace xp = xmlpatch;

// Every test except the cross-sheet one reads back the first worksheet part, and that part is the
// edited sheet 0.
const char* kSheet = "xl/worksheets/sheet1.xml";

// Inflates the whole archive on each call and returns the bytes of one entry, which the tests
// compare or search as text.
std::string part(const std::string& bytes, const std::string& path) { return test::zipEntries(bytes)[path].data; }

// The sqref of every dataValidation of a part, in order, with its formula1.
std::vector<std::pair<std::string, std::string>> validations(const std::string& text) {
    std::vector<std::pair<std::string, std::string>> out;
    auto root = xp::rootElement(text);
    // A part with no root element or no dataValidations child gives an empty list, the same result
    // as a list emptied by deletions.
    auto dvs = root ? xp::firstChild(text, *root, "dataValidations") : std::nullopt;
    if (!dvs) return out;
    for (const auto& dv : xp::childrenNamed(text, *dvs, "dataValidation")) {
        std::string f1;
        // formula1 is decoded from XML so an entity such as &quot; compares as a plain quote; a
        // validation without formula1 keeps an empty string.
        if (auto f = xp::firstChild(text, dv, "formula1")) f1 = xp::decodeXml(f->inner(text));
        // A missing sqref becomes an empty string rather than being skipped, so there is still one
        // pair per dataValidation element.
        out.emplace_back(std::string(xp::attr(dv.startTag(text), "sqref").value_or("")), f1);
    }
    return out;
}

// Reports the count attribute of the root's first child of that name, "-" when that element has no
// count, and "absent" when there is no such element, so neither of the last two can equal a
// number.
std::string countOf(const std::string& text, const std::string& element) {
    auto root = xp::rootElement(text);
    auto el = root ? xp::firstChild(text, *root, element) : std::nullopt;
    return el ? std::string(xp::attr(el->startTag(text), "count").value_or("-")) : "absent";
}

// A whole-number validation over a column band, a list over two ranges
// (neither held by the model), one list the model holds, and two links.
std::string fixture() {
    // Rows count from 1 in the expectations below: links on A2 and C12, the whole-number
    // validation on B3:B6 with formula2 $H$9, the two-range list on D2:D4 D10:D12 drawing on
    // $H$1:$H$3, and the model-held list on E1:E20. The relationships part lets the A2 link's rId1
    // resolve to an external target.
    return test::minimalPackage(
        "<sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c></row></sheetData>"
        "<hyperlinks><hyperlink ref=\"A2\" r:id=\"rId1\"/><hyperlink ref=\"C12\" location=\"Sheet1!A1\"/></hyperlinks>"
        "<dataValidations count=\"3\">"
        "<dataValidation type=\"whole\" operator=\"between\" sqref=\"B3:B6\"><formula1>1</formula1><formula2>$H$9</formula2></dataValidation>"
        "<dataValidation type=\"list\" sqref=\"D2:D4 D10:D12\"><formula1>$H$1:$H$3</formula1></dataValidation>"
        "<dataValidation type=\"list\" sqref=\"E1:E20\"><formula1>\"a,b\"</formula1></dataValidation>"
        "</dataValidations>",
        {{"xl/worksheets/_rels/sheet1.xml.rels",
          "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Relationships xmlns=\"http://schemas.openxmlformats.org/package/"
          "2006/relationships\"><Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
          "relationships/hyperlink\" Target=\"https://example.com/\" TargetMode=\"External\"/></Relationships>"}});
}

// Each call reads a fresh workbook from the given bytes, so the edits of one case never carry into
// another.
std::string saveAfter(const std::string& source, const std::function<void(Workbook&)>& edit) {
    Workbook wb = readXlsx(source, "Book.xlsx");
    edit(wb);
    return writeXlsx(wb);
}

using Sqrefs = std::vector<std::pair<std::string, std::string>>;

// Traced for the deletion of rows 3 to 6: B3:B6 loses every row and its validation is dropped,
// D2:D4 keeps only D2, D10:D12 moves up four to D6:D8, formula1 $H$1:$H$3 shrinks to $H$1:$H$2,
// and E1:E20 becomes E1:E16.
TEST(ShiftedValidations, KeptValidationsFollowRowsAndColumns) {
    struct Case {
        const char* what;
        std::function<void(Workbook&)> edit;
        Sqrefs expected;  // model-held validation first, then the kept ones in source order
    };
    // The expectations show row arguments counting from 1. Inserting at 4 leaves H1:H3 alone but
    // stretches B3:B6 to B3:B7. Deleting 5 rows at 9 takes rows 9 to 13, so D10:D12 goes and
    // E1:E20 ends at E15.
    const std::vector<Case> cases = {
        {"rows inserted above everything",
         [](Workbook& wb) { insertRows(wb, 0, 1, 2); },
         {{"E3:E22", "\"a,b\""}, {"B5:B8", "1"}, {"D4:D6 D12:D14", "$H$3:$H$5"}}},
        {"rows inserted inside both",
         [](Workbook& wb) { insertRows(wb, 0, 4, 1); },
         {{"E1:E21", "\"a,b\""}, {"B3:B7", "1"}, {"D2:D5 D11:D13", "$H$1:$H$3"}}},
        {"a band deleted that covers one range of the list",
         [](Workbook& wb) { deleteRows(wb, 0, 9, 5); },
         {{"E1:E15", "\"a,b\""}, {"B3:B6", "1"}, {"D2:D4", "$H$1:$H$3"}}},
        {"a band deleted that covers the whole-number validation",
         [](Workbook& wb) { deleteRows(wb, 0, 3, 4); },
         {{"E1:E16", "\"a,b\""}, {"D2 D6:D8", "$H$1:$H$2"}}},
        {"insert then delete, replayed in order",
         [](Workbook& wb) {
             insertRows(wb, 0, 1, 3);  // B6:B9, D5:D7 D13:D15, H4:H6
             deleteRows(wb, 0, 6, 3);  // rows 6 to 8 go
         },
         {{"E4:E20", "\"a,b\""}, {"B6", "1"}, {"D5 D10:D12", "$H$4:$H$5"}}},
        {"columns deleted before and inserted after",
         [](Workbook& wb) {
             deleteColumns(wb, 0, 1, 1);
             insertColumns(wb, 0, 2, 2);
         },
         {{"F1:F20", "\"a,b\""}, {"A3:A6", "1"}, {"E2:E4 E10:E12", "$I$1:$I$3"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string text = part(saveAfter(fixture(), c.edit), kSheet);
        // Only sqref and formula1 are compared; the written part is printed on failure.
        EXPECT_EQ(validations(text), c.expected) << text;
        // The count attribute must be rewritten to the number left, so it reads 2 after the
        // whole-number validation is dropped.
        EXPECT_EQ(countOf(text, "dataValidations"), std::to_string(c.expected.size()));
    }
}

TEST(ShiftedValidations, FormulaTwoAndWrittenFormKeptOutsideTheMove) {
    // One row at row 1 moves B3:B6 to B4:B7 and formula2 $H$9 to $H$10. The search is on exact
    // text, so attribute order and the child elements must come through as they were written.
    std::string text = part(saveAfter(fixture(), [](Workbook& wb) { insertRows(wb, 0, 1, 1); }), kSheet);
    EXPECT_NE(text.find("<dataValidation type=\"whole\" operator=\"between\" sqref=\"B4:B7\"><formula1>1</formula1>"
                        "<formula2>$H$10</formula2></dataValidation>"),
              std::string::npos)
        << text;
}

// Without a validation the model holds, the part's element is moved in place
// (nothing the model would write over it), and it goes when every range does.
TEST(ShiftedValidations, OnlyKeptValidationsMoveInPlaceAndCanAllGo) {
    // A lone kept validation that has an attribute on its container, an entity in an attribute
    // value, and a following sibling that the moved element must stay in front of.
    std::string source = test::minimalPackage(
        "<sheetData/><dataValidations count=\"1\" disablePrompts=\"1\">"
        "<dataValidation type=\"decimal\" allowBlank=\"1\" showErrorMessage=\"1\" error=\"&quot;no&quot;\" sqref=\"C5 C7:C8\">"
        "<formula1>0</formula1></dataValidation></dataValidations><pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" "
        "bottom=\"0.75\" header=\"0.3\" footer=\"0.3\"/>");
    // A row entered at 6 leaves C5 and moves C7:C8 to C8:C9.
    std::string moved = part(saveAfter(source, [](Workbook& wb) { insertRows(wb, 0, 6, 1); }), kSheet);
    EXPECT_NE(moved.find("<dataValidations count=\"1\" disablePrompts=\"1\"><dataValidation type=\"decimal\" "
                         "allowBlank=\"1\" showErrorMessage=\"1\" error=\"&quot;no&quot;\" sqref=\"C5 C8:C9\">"
                         "<formula1>0</formula1></dataValidation></dataValidations><pageMargins"),
              std::string::npos)
        << moved;

    // Deleting rows 5 to 8 removes both C5 and C7:C8, so the whole dataValidations element goes
    // and sheetData is followed directly by pageMargins.
    std::string gone = part(saveAfter(source, [](Workbook& wb) { deleteRows(wb, 0, 5, 4); }), kSheet);
    EXPECT_EQ(gone.find("dataValidation"), std::string::npos) << gone;
    EXPECT_NE(gone.find("</sheetData><pageMargins left=\"0.7\""), std::string::npos) << gone;
}

TEST(ShiftedValidations, ReferencesFromOtherSheetsFollowTheEditedSheet) {
    // Data is sheet 0 and Form is written as sheet2.xml, so edits to sheet 0 reach Form only
    // through the sheet-qualified reference.
    std::string source = test::sheetsPackage(
        {{"Data", "<sheetData/>"},
         {"Form", "<sheetData/><dataValidations count=\"1\"><dataValidation type=\"whole\" sqref=\"A1\">"
                  "<formula1>Data!$B$4</formula1><formula2>$B$4</formula2></dataValidation></dataValidations>"}});
    // Three rows entered at row 2 of Data move Data!$B$4 down by three, while the unqualified $B$4
    // refers to Form itself and stays.
    std::string out = saveAfter(source, [](Workbook& wb) { insertRows(wb, 0, 2, 3); });
    std::string form = part(out, "xl/worksheets/sheet2.xml");
    // Form's own B4 and its range stay; Data's B4 is now B7.
    EXPECT_NE(form.find("sqref=\"A1\"><formula1>Data!$B$7</formula1><formula2>$B$4</formula2>"), std::string::npos)
        << form;
}

// Lists drawing on another sheet are written into the extension list by
// programs of 2010 on; they move like the others.
TEST(ShiftedValidations, ExtensionListValidationsMoveToo) {
    const std::string ext =
        "<extLst><ext uri=\"{CCE6A557-97BC-4b89-ADB6-D9C93CAAB3DF}\" "
        "xmlns:x14=\"http://schemas.microsoft.com/office/spreadsheetml/2009/9/main\"><x14:dataValidations count=\"2\" "
        "xmlns:xm=\"http://schemas.microsoft.com/office/excel/2006/main\">"
        "<x14:dataValidation type=\"list\"><x14:formula1><xm:f>Lists!$A$1:$A$4</xm:f></x14:formula1><xm:sqref>B2:B5 D9</xm:sqref></x14:dataValidation>"
        "<x14:dataValidation type=\"list\"><x14:formula1><xm:f>$H$3:$H$9</xm:f></x14:formula1><xm:sqref>C3</xm:sqref></x14:dataValidation>"
        "</x14:dataValidations></ext></extLst>";
    // Form is sheet 0, so kSheet is its part; Lists is sheet 1.
    std::string source = test::sheetsPackage({{"Form", "<sheetData/>" + ext}, {"Lists", "<sheetData/>"}});

    // One row at row 1 of Form moves B2:B5 D9 to B3:B6 D10, C3 to C4 and $H$3:$H$9 to $H$4:$H$10.
    // Deleting rows 2 and 3 of Lists shrinks Lists!$A$1:$A$4 to $A$1:$A$2. Both validations
    // survive, so count stays 2.
    std::string moved = part(saveAfter(source, [](Workbook& wb) {
        insertRows(wb, 0, 1, 1);
        deleteRows(wb, 1, 2, 2);  // Lists!A2:A3
    }), kSheet);
    EXPECT_NE(moved.find("<x14:dataValidations count=\"2\" "), std::string::npos) << moved;
    EXPECT_NE(moved.find("<xm:f>Lists!$A$1:$A$2</xm:f></x14:formula1><xm:sqref>B3:B6 D10</xm:sqref>"), std::string::npos)
        << moved;
    EXPECT_NE(moved.find("<xm:f>$H$4:$H$10</xm:f></x14:formula1><xm:sqref>C4</xm:sqref>"), std::string::npos) << moved;

    // Deleting row 3 of Form takes C3, the only range of the second validation, so that validation
    // goes and count drops to 1.
    std::string one = part(saveAfter(source, [](Workbook& wb) { deleteRows(wb, 0, 3, 1); }), kSheet);
    EXPECT_NE(one.find("<x14:dataValidations count=\"1\" "), std::string::npos) << one;
    EXPECT_EQ(one.find("C3"), std::string::npos) << one;

    // Every range gone: the ext element and the emptied list go with them.
    std::string none = part(saveAfter(source, [](Workbook& wb) {
        // Row 9 goes first and takes D9; deleting rows 2 to 5 then takes B2:B5 and C3, which
        // leaves neither validation with a range.
        deleteRows(wb, 0, 9, 1);
        deleteRows(wb, 0, 2, 4);
    }), kSheet);
    EXPECT_EQ(none.find("extLst"), std::string::npos) << none;
    EXPECT_NE(none.find("</sheetData></worksheet>"), std::string::npos) << none;
}

TEST(ShiftedHyperlinks, RefsMoveAndLinksOnDeletedCellsGo) {
    // Links keep their r:id and location attributes while their refs move down one row.
    std::string moved = part(saveAfter(fixture(), [](Workbook& wb) { insertRows(wb, 0, 1, 1); }), kSheet);
    EXPECT_NE(moved.find("<hyperlinks><hyperlink ref=\"A3\" r:id=\"rId1\"/><hyperlink ref=\"C13\" "
                         "location=\"Sheet1!A1\"/></hyperlinks>"),
              std::string::npos)
        << moved;

    // Deleting row 2 drops the link on A2 and moves C12 up to C11.
    std::string one = part(saveAfter(fixture(), [](Workbook& wb) { deleteRows(wb, 0, 2, 1); }), kSheet);
    EXPECT_NE(one.find("<hyperlinks><hyperlink ref=\"C11\" location=\"Sheet1!A1\"/></hyperlinks>"), std::string::npos)
        << one;

    std::string none = part(saveAfter(fixture(), [](Workbook& wb) {
        // Row 12 goes first, so the second deletion still finds the A2 link at row 2. With both
        // links gone, no hyperlinks element is left.
        deleteRows(wb, 0, 12, 1);
        deleteRows(wb, 0, 2, 1);
    }), kSheet);
    EXPECT_EQ(none.find("hyperlink"), std::string::npos) << none;
}

// The log belongs to the bytes it was kept for: saving again from the
// written package (as the window does) must not move anything twice.
TEST(ShiftedValidations, ASecondSaveFromTheWrittenBytesMovesNothingAgain) {
    Workbook wb = readXlsx(fixture(), "Book.xlsx");
    insertRows(wb, 0, 1, 2);
    std::string first = writeXlsx(wb);
    // The written bytes become the source. If the edit were replayed against them, the first kept
    // validation would move again, from B5:B8 to B7:B10.
    wb.sourceBytes = std::make_shared<const std::string>(first);
    std::string second = writeXlsx(wb);
    EXPECT_EQ(validations(part(second, kSheet)), validations(part(first, kSheet)));
    // Index 0 is the model-held list; index 1 is the first kept validation, B3:B6 moved down two
    // rows.
    EXPECT_EQ(validations(part(first, kSheet))[1].first, "B5:B8");

    // Saving the same workbook twice from the same source gives the same part.
    Workbook again = readXlsx(fixture(), "Book.xlsx");
    insertRows(again, 0, 1, 2);
    // Two writes of one workbook must give the same part, so writing does not use up the edits.
    EXPECT_EQ(part(writeXlsx(again), kSheet), part(writeXlsx(again), kSheet));
}

TEST(ShiftRangeList, EdgesOfTheSheetAndPiecesThatAreNoRange) {
    // The cases show the fields as rows or columns, where the edit starts, and a signed count that
    // is negative for deletion.
    const std::vector<StructuralShift> down{{true, 1, 2}};
    // A range that reaches the last row keeps its bottom there while its top moves from 1 to 3.
    EXPECT_EQ(shiftRangeList("A1:A1048576", down), "A3:A1048576");
    EXPECT_EQ(shiftRangeList("B1048576", down), std::nullopt);  // pushed off the sheet
    // Pieces that do not read as ranges are copied through, and the run of spaces between pieces
    // becomes one space.
    EXPECT_EQ(shiftRangeList("A1  junk B2", down), "A3 junk B4");
    // Absolute markers are dropped from the result.
    EXPECT_EQ(shiftRangeList("$C$3:$D$4", down), "C5:D6");
    EXPECT_EQ(shiftRangeList("XFD1", {{false, 1, 1}}), std::nullopt);
    // A5:B3 is first read as A3:B5, and deleting row 4 then cuts it to A3:B4.
    EXPECT_EQ(shiftRangeList("A5:B3", {{true, 4, -1}}), "A3:B4");  // corners normalised, band cut
}

}  // namespace
}  // namespace qz
