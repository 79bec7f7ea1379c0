// The built-in templates: contents, styles, widths, validation and what they
// compute; each writes as a new package that reads back.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/format/numfmt.h"
#include "engine/recalc/recalc.h"
#include "files/templates/templates.h"
#include "files/xlsx/reader.h"
#include "files/xlsx/writer.h"

using namespace qz;

namespace {

Workbook built(const std::string& id) {
    // An unknown id fails the test. Every test reads the workbook after commitEdit has run on it.
    const TemplateSpec* t = findTemplate(id);
    EXPECT_TRUE(t);
    Workbook wb = t->build();
    commitEdit(wb);
    return wb;
}

// Unlike the lookup in the fold test, a missing cell here returns a static default Cell without
// failing.
const Cell& at(const Workbook& wb, int row, int col) {
    static const Cell none;
    const Cell* c = wb.sheet(0).cells.find(row, col);
    return c ? *c : none;
}

std::string shown(const Workbook& wb, int row, int col) {
    const Cell& c = at(wb, row, col);
    // The styleId indexes the style list without a range check.
    return formatValue(c.value, wb.styles[static_cast<std::size_t>(c.styleId)].numFmt);
}

std::vector<double> widths(const Workbook& wb) {
    std::vector<double> out;
    for (const auto& f : wb.sheet(0).columns.get()) {
        // Each column format range is expected to cover one column, so the list has one width per
        // stored range, in stored order.
        EXPECT_EQ(f.min, f.max);
        out.push_back(f.width);
    }
    return out;
}

}  // namespace

TEST(Templates, ListInOrder) {
    const auto& list = templateList();
    // There are exactly three templates, in this order; an unknown id gives no template.
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].id, "placement");
    EXPECT_EQ(list[0].name, "Placement tracker");
    EXPECT_EQ(list[0].blurb, "Track candidates you have submitted, from first contact through placement.");
    EXPECT_EQ(list[1].fileName, "Commission.xlsx");
    EXPECT_EQ(list[2].blurb, "Monthly goals versus actuals, with a running percent of goal.");
    EXPECT_FALSE(findTemplate("nope"));
}

TEST(Templates, PlacementTracker) {
    Workbook wb = built("placement");
    const Sheet& s = wb.sheet(0);
    EXPECT_EQ(wb.name, "Placement-tracker.xlsx");
    EXPECT_EQ(s.name, "Placements");
    EXPECT_TRUE(wb.sheetByName("Placements"));
    EXPECT_EQ(at(wb, 1, 5).value.asText(), "Date submitted");
    EXPECT_EQ(at(wb, 2, 5).value.asText(), "2026-01-12");  // a date written as text stays text
    EXPECT_EQ(at(wb, 8, 7).value.asNumber(), 53500);
    EXPECT_EQ(shown(wb, 8, 7), "$53,500");
    // Row 6 has no fee value but is expected to share the money style of row 2.
    EXPECT_EQ(at(wb, 6, 7).styleId, at(wb, 2, 7).styleId);  // the empty fee still carries money style
    ASSERT_EQ(wb.styles.size(), 4u);                         // default, header, money, total
    EXPECT_TRUE(wb.styles[1].bold && wb.styles[1].fill == std::optional<std::string>("#0d2a5e"));
    EXPECT_EQ(wb.styles[1].hAlign, HorizontalAlign::Center);
    EXPECT_EQ(wb.styles[2].numFmtId, 164);
    EXPECT_EQ(wb.styles[3].fontColor, "#0d2a5e");
    // The eight widths belong to columns one to eight, one range each.
    EXPECT_EQ(widths(wb), (std::vector<double>{19, 27, 24, 16, 22, 16, 12, 28}));
    ASSERT_EQ(s.validations->size(), 1u);
    const ListValidation& v = s.validations.get()[0];
    // The list validation covers column 4, rows 2 to 40, which matches viewMaxRow.
    EXPECT_EQ((CellRange{v.r1, v.c1, v.r2, v.c2}), (CellRange{2, 4, 40, 4}));
    EXPECT_EQ(v.source, "Sourced,Submitted,Interview,Offer,Placed,Fell through");
    EXPECT_TRUE(v.allowBlank);
    EXPECT_EQ(s.viewMaxRow, 40);
    EXPECT_EQ(s.viewMaxCol, 10);
    EXPECT_TRUE(wb.dirty);
    // The built workbook is dirty and has no source bytes, so a save writes a new package.
    EXPECT_FALSE(wb.sourceBytes);
}

TEST(Templates, Commission) {
    Workbook wb = built("commission");
    EXPECT_EQ(wb.sheet(0).name, "Commission");
    EXPECT_EQ(at(wb, 2, 6).formulaText(), "D2*E2");
    EXPECT_EQ(at(wb, 2, 9).formulaText(), "F2*H2");
    // F2 = D2*E2 = 10800 and I2 = F2*H2 = 5400, so H2 holds 0.5 at the time of the check.
    EXPECT_EQ(at(wb, 2, 6).value.asNumber(), 10800);
    EXPECT_EQ(at(wb, 2, 9).value.asNumber(), 5400);
    EXPECT_EQ(at(wb, 6, 6).value.asNumber(), 54800);
    EXPECT_EQ(shown(wb, 2, 5), "15%");
    ASSERT_EQ(wb.styles.size(), 5u);  // default, header, money, percent, total
    EXPECT_EQ(wb.styles[3].numFmt, "0%");
    EXPECT_TRUE(wb.styles[4].bold);
    EXPECT_EQ(widths(wb), (std::vector<double>{15, 18, 24, 12, 10, 12, 15, 12, 16, 15}));
    EXPECT_EQ(wb.sheet(0).viewMaxRow, 30);
    EXPECT_EQ(wb.sheet(0).viewMaxCol, 12);
}

TEST(Templates, Goals) {
    Workbook wb = built("goals");
    // When C5 is empty the formula yields an empty string, so D5 and E5 show nothing.
    EXPECT_EQ(at(wb, 5, 4).formulaText(), "IF(C5=\"\",\"\",C5-B5)");
    EXPECT_EQ(at(wb, 5, 4).value.asText(), "");
    EXPECT_EQ(at(wb, 5, 5).value.asText(), "");
    EXPECT_EQ(at(wb, 9, 2).value.asNumber(), 270000);
    EXPECT_EQ(at(wb, 9, 3).value.asNumber(), 120500);
    // -149500 = 120500 - 270000, the difference of the two year-to-date totals.
    EXPECT_EQ(at(wb, 9, 4).value.asNumber(), -149500);
    EXPECT_EQ(shown(wb, 9, 5), "45%");
    EXPECT_EQ(at(wb, 9, 1).value.asText(), "Year to date");
    EXPECT_EQ(wb.styles.size(), 5u);
    EXPECT_EQ(widths(wb), (std::vector<double>{19, 12, 12, 14, 15, 28}));
    EXPECT_EQ(wb.sheet(0).viewMaxRow, 20);
}

// Headers and the example entries a neighbour stops from spilling fit their
// column, by the grid's estimate of drawn width (bold wider by a tenth).
TEST(Templates, TextsFitTheirColumns) {
    for (const TemplateSpec& spec : templateList()) {
        const Workbook wb = built(spec.id);
        const Sheet& sheet = wb.sheet(0);
        for (const Cell& cell : sheet.cells) {
            const std::string text = shown(wb, cell.row, cell.col);
            const CellStyle& style = wb.styles[static_cast<std::size_t>(cell.styleId)];
            // Only header cells and cells whose right neighbour has content are checked, because
            // those cannot spill into the next column.
            const bool boxed = cell.row == 1 || hasContent(sheet, cell.row, cell.col + 1);
            if (text.empty() || !boxed) continue;
            // Starts from the sheet's default width; the last column range that covers the cell
            // wins.
            double widthChars = sheet.defaultColWidth;
            for (const auto& f : sheet.columns.get())
                if (cell.col >= f.min && cell.col <= f.max) widthChars = f.width;
            // Width in characters becomes pixels: a width of 12 gives (3072 + 18) / 256 × 7 ≈
            // 84.49, floored to 84.
            const double pixels = std::floor((256 * widthChars + 18) / 256 * 7);
            // At a font size of 11, each character counts 96/72 × 11 × 0.62 ≈ 9.09 px, or ≈ 10.0
            // px when bold, plus 10 px of padding; seven bold characters come to ≈ 80 px, which
            // fits 84.
            const double estimate =
                static_cast<double>(text.size()) * (96.0 / 72.0 * style.fontSize) * 0.62 * (style.bold ? 1.1 : 1) + 10;
            EXPECT_LE(estimate, pixels) << spec.id << " " << cell.row << "," << cell.col << " " << text;
        }
    }
}

TEST(Templates, WriteAsNewPackagesThatReadBack) {
    for (const auto& t : templateList()) {
        Workbook wb = built(t.id);
        // Each template is written as a new package and read back under its file name; only the
        // sheet name, the header text and bold style, and the counts of column ranges and
        // validations are compared.
        std::string bytes = writeXlsx(wb);
        Workbook back = readXlsx(bytes, t.fileName);
        ASSERT_EQ(back.sheetCount(), 1u) << t.id;
        EXPECT_EQ(back.sheet(0).name, wb.sheet(0).name);
        const Cell* header = back.sheet(0).cells.find(1, 1);
        ASSERT_TRUE(header);
        EXPECT_EQ(header->value.asText(), wb.sheet(0).cells.find(1, 1)->value.asText());
        EXPECT_TRUE(back.styles[static_cast<std::size_t>(header->styleId)].bold) << t.id;
        EXPECT_EQ(back.sheet(0).columns->size(), wb.sheet(0).columns->size());
        EXPECT_EQ(back.sheet(0).validations->size(), wb.sheet(0).validations->size());
    }
}
