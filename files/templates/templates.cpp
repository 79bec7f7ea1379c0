/*
 * Builds the built-in template workbooks in code. Each build function drives a Builder, which
 * wraps a fresh one-sheet workbook and writes headers, example rows, formulas and column widths
 * into it, plus a list validation for the placement tracker. Cell looks come from the small Style
 * enum: styleFor turns each value into a CellStyle, and the Builder interns that style into the
 * workbook only on first use and caches its id. finish must be the last Builder call because it
 * moves the workbook out. templateList pairs each build function with its id, title, blurb and
 * file name, and findTemplate looks a spec up by id.
 */
#include "files/templates/templates.h"

#include <map>

#include "engine/edits/layout.h"
#include "engine/edits/validation.h"

namespace qz {

namespace {

const char* const kNavy = "#0d2a5e";

enum class Style { None, Header, Money, Percent, Total };

// Each case starts from the default cell style and changes only the fields it lists, so
// Style::None returns the unchanged default.
CellStyle styleFor(Style s) {
    CellStyle st = defaultCellStyle();
    switch (s) {
        case Style::None: break;
        case Style::Header:
            st.bold = true;
            st.fontColor = "#FFFFFF";
            st.fill = kNavy;
            st.hAlign = HorizontalAlign::Center;
            break;
        case Style::Money:
            st.numFmt = "\"$\"#,##0";
            st.numFmtId = 164;
            break;
        case Style::Percent:
            st.numFmt = "0%";
            st.numFmtId = 9;
            break;
        case Style::Total:
            st.bold = true;
            st.fontColor = kNavy;
            break;
    }
    return st;
}

// Fills one sheet; styles join the workbook's table at their first use.
class Builder {
public:
    // The only sheet is renamed, and the sheet index is rebuilt afterwards so that lookups by name
    // see the new name.
    Builder(const std::string& fileName, const std::string& sheetName) : wb_(newWorkbook(fileName)) {
        wb_.mutSheet(0).name = sheetName;
        wb_.rebuildSheetIndex();
    }

    void put(int row, int col, const std::string& text, Style style = Style::None) {
        setCellInput(sheet(), row, col, text, styleId(style));
    }
    // One row from column A on, each field with the style of its column.
    void row(int row, const std::vector<std::string>& fields, const std::map<int, Style>& styles = {}) {
        // Field j goes to column j + 1, and the styles map is keyed by that one-based column, so
        // {7, Money} styles the seventh field.
        for (std::size_t j = 0; j < fields.size(); ++j) {
            int col = static_cast<int>(j) + 1;
            auto it = styles.find(col);
            put(row, col, fields[j], it == styles.end() ? Style::None : it->second);
        }
    }
    // Always writes row 1, with every title in the header style.
    void header(const std::vector<std::string>& titles) {
        std::map<int, Style> all;
        for (std::size_t j = 0; j < titles.size(); ++j) all[static_cast<int>(j) + 1] = Style::Header;
        row(1, titles, all);
    }
    void widths(const std::vector<double>& w) {
        for (std::size_t j = 0; j < w.size(); ++j) setColumnWidth(sheet(), static_cast<int>(j) + 1, w[j]);
    }
    // Records the sheet's view extent and then moves the workbook out, which leaves the Builder
    // holding a moved-from workbook; it must not be used after this.
    Workbook finish(int maxRow, int maxCol) {
        sheet().viewMaxRow = maxRow;
        sheet().viewMaxCol = maxCol;
        return std::move(wb_);
    }
    Sheet& sheet() { return wb_.mutSheet(0); }

private:
    // None maps to style id 0 and is never interned. Every other style is interned once and its id
    // is cached in ids_, so repeated puts with the same Style share one entry in the style table.
    int styleId(Style s) {
        if (s == Style::None) return 0;
        auto it = ids_.find(s);
        if (it != ids_.end()) return it->second;
        return ids_[s] = internStyle(wb_, styleFor(s));
    }
    Workbook wb_;
    std::map<Style, int> ids_;
};

Workbook buildPlacement() {
    Builder b("Placement-tracker.xlsx", "Placements");
    b.header({"Candidate", "Role", "Client", "Status", "Date submitted", "Recruiter", "Fee", "Notes"});
    // Only the Fee column, G, takes the money style; the other fields stay unstyled.
    const std::map<int, Style> money{{7, Style::Money}};
    b.row(2, {"Alex Rivera", "Plant Manager", "Gulfstream Metals", "Interview", "2026-01-12", "Sam Patel", "18000",
              "Second interview scheduled"}, money);
    b.row(3, {"Jordan Lee", "Quality Engineer", "Harbor Packaging", "Submitted", "2026-01-20", "Sam Patel", "12500", ""},
          money);
    b.row(4, {"Casey Nguyen", "Safety Supervisor", "Coastal Logistics", "Offer", "2025-12-18", "Riley Chen", "14000",
              "Start date pending"}, money);
    b.row(5, {"Morgan Blake", "Warehouse Lead", "Sunbelt Foods", "Placed", "2025-11-03", "Riley Chen", "9000",
              "Started in December"}, money);
    b.row(6, {"Taylor Brooks", "Maintenance Manager", "Gulfstream Metals", "Sourced", "", "Sam Patel", "",
              "Needs a resume refresh"}, money);
    // The total sits two rows below the last example row. Its label is in the Recruiter column,
    // next to the sum of G2:G6.
    b.put(8, 6, "Total fees", Style::Total);
    b.put(8, 7, "=SUM(G2:G6)", Style::Money);
    b.widths({19, 27, 24, 16, 22, 16, 12, 28});
    // The status list covers D2:D40 and allows blanks; its last row matches the 40-row view extent
    // passed to finish.
    ListValidation status;
    status.r1 = 2;
    status.c1 = 4;
    status.r2 = 40;
    status.c2 = 4;
    status.source = "Sourced,Submitted,Interview,Offer,Placed,Fell through";
    status.allowBlank = true;
    setValidation(b.sheet(), status);
    return b.finish(40, 10);
}

Workbook buildCommission() {
    Builder b("Commission.xlsx", "Commission");
    b.header({"Placement", "Candidate", "Client", "Salary", "Fee %", "Fee", "Recruiter", "Split %", "Commission", "Date"});
    const std::map<int, Style> styles{{4, Style::Money},   {5, Style::Percent}, {6, Style::Money},
                                      {8, Style::Percent}, {9, Style::Money}};
    b.row(2, {"P-104", "Morgan Blake", "Sunbelt Foods", "72000", "0.15", "", "Riley Chen", "0.5", "", "2025-12-15"},
          styles);
    b.row(3, {"P-107", "Casey Nguyen", "Coastal Logistics", "95000", "0.2", "", "Riley Chen", "0.6", "", "2026-01-08"},
          styles);
    b.row(4, {"P-111", "Alex Rivera", "Gulfstream Metals", "125000", "0.2", "", "Sam Patel", "0.5", "", ""}, styles);
    // In each deal row, Fee is Salary × Fee % and Commission is Fee × Split %. For row 2 that
    // gives 72000 × 0.15 = 10800 and 10800 × 0.5 = 5400.
    for (int r = 2; r <= 4; ++r) {
        std::string n = std::to_string(r);
        b.put(r, 6, "=D" + n + "*E" + n, Style::Money);
        b.put(r, 9, "=F" + n + "*H" + n, Style::Money);
    }
    b.put(6, 8, "Totals", Style::Total);
    b.put(6, 6, "=SUM(F2:F4)", Style::Money);
    b.put(6, 9, "=SUM(I2:I4)", Style::Money);
    b.widths({15, 18, 24, 12, 10, 12, 15, 12, 16, 15});
    return b.finish(30, 12);
}

Workbook buildGoals() {
    Builder b("Goals.xlsx", "Goals");
    b.header({"Month", "Goal", "Actual", "Variance", "% of goal", "Notes"});
    const char* months[] = {"January", "February", "March", "April", "May", "June"};
    const char* goals[] = {"40000", "40000", "45000", "45000", "50000", "50000"};
    const char* actuals[] = {"42000", "31500", "47000", "", "", ""};
    // Rows 2 to 7 hold January to June. Variance and % of goal give an empty string while Actual
    // is blank. Row 2 gives 42000 − 40000 = 2000 and 42000 / 40000, shown as 105%.
    for (int i = 0; i < 6; ++i) {
        int r = i + 2;
        std::string n = std::to_string(r);
        b.put(r, 1, months[i]);
        b.put(r, 2, goals[i], Style::Money);
        b.put(r, 3, actuals[i], Style::Money);
        b.put(r, 4, "=IF(C" + n + "=\"\",\"\",C" + n + "-B" + n + ")", Style::Money);
        b.put(r, 5, "=IF(C" + n + "=\"\",\"\",C" + n + "/B" + n + ")", Style::Percent);
    }
    // With the example figures, C9 = 120500 against B9 = 270000, which gives a variance of −149500
    // and about 45% of goal. E9 shows an empty string when the goals sum to zero.
    b.put(9, 1, "Year to date", Style::Total);
    b.put(9, 2, "=SUM(B2:B7)", Style::Money);
    b.put(9, 3, "=SUM(C2:C7)", Style::Money);
    b.put(9, 4, "=C9-B9", Style::Money);
    b.put(9, 5, "=IF(B9=0,\"\",C9/B9)", Style::Percent);
    b.widths({19, 12, 12, 14, 15, 28});
    return b.finish(20, 8);
}

}  // namespace

const std::vector<TemplateSpec>& templateList() {
    // Built once, on the first call, as a function-local static. Each spec's file name matches the
    // name its build function gives the workbook.
    static const std::vector<TemplateSpec> list{
        {"placement", "Placement tracker",
         "Track candidates you have submitted, from first contact through placement.", "Placement-tracker.xlsx",
         buildPlacement},
        {"commission", "Commission", "Figure placement fees and recruiter commission on each deal.", "Commission.xlsx",
         buildCommission},
        {"goals", "Goals", "Monthly goals versus actuals, with a running percent of goal.", "Goals.xlsx", buildGoals},
    };
    return list;
}

// Searches the list in order. The returned pointer refers into the static list, so it stays valid
// for the whole run; an unknown id gives nullptr.
const TemplateSpec* findTemplate(const std::string& id) {
    for (const auto& t : templateList())
        if (t.id == id) return &t;
    return nullptr;
}

}  // namespace qz
