// Database functions: DSUM, DCOUNT, DCOUNTA, DAVERAGE, DMAX, DMIN, DPRODUCT,
// DGET, DSTDEV, DSTDEVP, DVAR and DVARP over the records (rows under a
// header row) that a criteria range admits.
#include <algorithm>
#include <cmath>

#include "engine/formula/coerce.h"
#include "engine/formula/criteria.h"
#include "engine/formula/functions_impl.h"
#include "engine/formula/unicode_text.h"

namespace qz::fn {

namespace {

// The header's column a label (ignoring case) or a 1-based number names.
long long fieldColumn(const Grid& db, const CellValue& field) {
    // A numeric field is truncated and read as a 1-based column. For example, 2.9 becomes 2, which
    // is column index 1. A number outside 1..cols fails with #VALUE!.
    if (field.isNumber()) {
        const double n = std::trunc(field.asNumber());
        if (n < 1 || n > static_cast<double>(db.cols)) fail(ErrorCode::Value);
        return static_cast<long long>(n) - 1;
    }
    // A text field is compared in lower case with each header cell in row 0, and the first match
    // wins. No match falls through to #VALUE!.
    const std::string label = lowerText(toText(field));
    for (long long c = 0; c < db.cols; ++c)
        if (lowerText(toText(db.at(0, c))) == label) return c;
    fail(ErrorCode::Value);
}

// The values of the field in the records the criteria admit: each criteria
// row joins its non-blank cells with AND, and the rows join with OR.
std::vector<CellValue> selected(const FunctionArgs& args, const EvalContext& ctx, bool needField) {
    // Row 0 of both grids holds headers. The database records start at row 1, and each criteria
    // row below the criteria header is one condition set.
    const Grid db = argGrid(*args[0], ctx);
    const Grid crit = argGrid(*args[2], ctx);
    // The database needs at least a header row, and the criteria need a header plus at least one
    // condition row.
    if (db.rows < 1 || crit.rows < 2) fail(ErrorCode::Value);
    // DCOUNT and DCOUNTA count whole records without a field, or with field 0.
    CellValue fieldValue = args[1]->kind == FormulaNode::Kind::Blank ? CellValue() : argValue(args, 1, ctx);
    // With needField false, a numeric 0 means no field. When needField is true, a 0 goes on to
    // fieldColumn and fails there.
    const bool hasField = !fieldValue.isNull() && !(!needField && fieldValue.isNumber() && fieldValue.asNumber() == 0);
    if (needField && !hasField) fail(ErrorCode::Value);
    // A field of -1 selects whole-record mode, in which each admitted record yields the number 1.
    const long long field = hasField ? fieldColumn(db, fieldValue) : -1;
    struct Test {
        long long column;
        Criterion criterion;
    };
    // Each criteria header is resolved with fieldColumn, so a numeric header is taken as a column
    // number. An unknown header fails only if a non-blank cell sits under it.
    std::vector<std::vector<Test>> rows;
    for (long long r = 1; r < crit.rows; ++r) {
        std::vector<Test> tests;
        for (long long c = 0; c < crit.cols; ++c) {
            const CellValue& v = crit.at(r, c);
            if (v.isBlank()) continue;
            tests.push_back({fieldColumn(db, crit.at(0, c)), parseCriterion(v)});
        }
        // A row whose cells are all blank keeps an empty test list. all_of on an empty list is
        // true, so that row admits every record.
        rows.push_back(std::move(tests));
    }
    std::vector<CellValue> out;
    for (long long r = 1; r < db.rows; ++r) {
        const bool admitted = std::any_of(rows.begin(), rows.end(), [&](const std::vector<Test>& tests) {
            return std::all_of(tests.begin(), tests.end(),
                               [&](const Test& t) { return matchesCriterion(db.at(r, t.column), t.criterion); });
        });
        // The record's field value is pushed as it is, of any type. Callers choose which types
        // they count or use.
        if (admitted) out.push_back(field >= 0 ? db.at(r, field) : CellValue::number(1));
    }
    return out;
}

// Anything that is not a number (text, blank, error or other kinds) is dropped before the numeric
// aggregates see it.
std::vector<double> selectedNumbers(const FunctionArgs& args, const EvalContext& ctx) {
    std::vector<double> nums;
    for (const CellValue& v : selected(args, ctx, true))
        if (v.isNumber()) nums.push_back(v.asNumber());
    return nums;
}

// Works in two passes: the mean first, then the squared deviations from it. For {2, 4} the mean is
// 3 and the sum of squares is 2, so the sample result is 2 and the population result is 1.
double variance(const std::vector<double>& v, bool sample) {
    const double n = static_cast<double>(v.size());
    // The sample form divides by n-1, so it needs two values; the population form needs one. Fewer
    // values give #DIV/0!.
    if (n < (sample ? 2 : 1)) fail(ErrorCode::Div0);
    double mean = 0, ss = 0;
    for (double x : v) mean += x;
    mean /= n;
    for (double x : v) ss += (x - mean) * (x - mean);
    return ss / (sample ? n - 1 : n);
}

}  // namespace

CellValue fnDSum(const FunctionArgs& a, const EvalContext& c) {
    double total = 0;
    // When no record is admitted the sum stays 0 rather than failing.
    for (double x : selectedNumbers(a, c)) total += x;
    return CellValue::number(total);
}
// A record without a field reads as the number 1, so every one counts.
CellValue fnDCount(const FunctionArgs& a, const EvalContext& c) {
    // With a field, only numeric values in that column are counted, so text and blanks are
    // skipped.
    const std::vector<CellValue> v = selected(a, c, false);
    return CellValue::number(static_cast<double>(std::count_if(v.begin(), v.end(), [](const CellValue& x) { return x.isNumber(); })));
}
CellValue fnDCountA(const FunctionArgs& a, const EvalContext& c) {
    const std::vector<CellValue> v = selected(a, c, false);
    // Counts every non-blank value, text included. Without a field each record contributes a 1, so
    // all admitted records count.
    return CellValue::number(static_cast<double>(std::count_if(v.begin(), v.end(), [](const CellValue& x) { return !x.isBlank(); })));
}
CellValue fnDAverage(const FunctionArgs& a, const EvalContext& c) {
    const std::vector<double> v = selectedNumbers(a, c);
    // Unlike DSUM, an empty selection is an error here, so the division never sees 0.
    if (v.empty()) fail(ErrorCode::Div0);
    double total = 0;
    for (double x : v) total += x;
    return CellValue::number(total / static_cast<double>(v.size()));
}
CellValue fnDMax(const FunctionArgs& a, const EvalContext& c) {
    const std::vector<double> v = selectedNumbers(a, c);
    // An empty selection gives 0 rather than an error, and DMIN below does the same.
    return CellValue::number(v.empty() ? 0 : *std::max_element(v.begin(), v.end()));
}
CellValue fnDMin(const FunctionArgs& a, const EvalContext& c) {
    const std::vector<double> v = selectedNumbers(a, c);
    return CellValue::number(v.empty() ? 0 : *std::min_element(v.begin(), v.end()));
}
CellValue fnDProduct(const FunctionArgs& a, const EvalContext& c) {
    const std::vector<double> v = selectedNumbers(a, c);
    // The product starts at 1 only when there is something to multiply; with no values it is 0.
    // For example, {2, 3} gives 6.
    double p = v.empty() ? 0 : 1;
    for (double x : v) p *= x;
    return CellValue::number(p);
}
CellValue fnDGet(const FunctionArgs& a, const EvalContext& c) {
    const std::vector<CellValue> v = selected(a, c, true);
    // Exactly one admitted record is needed. None gives #VALUE! and several give #NUM!. The single
    // value is returned with its own type, even if blank.
    if (v.empty()) fail(ErrorCode::Value);
    if (v.size() > 1) fail(ErrorCode::Num);
    return v[0];
}
CellValue fnDStdev(const FunctionArgs& a, const EvalContext& c) { return CellValue::number(std::sqrt(variance(selectedNumbers(a, c), true))); }
CellValue fnDStdevP(const FunctionArgs& a, const EvalContext& c) { return CellValue::number(std::sqrt(variance(selectedNumbers(a, c), false))); }
CellValue fnDVar(const FunctionArgs& a, const EvalContext& c) { return CellValue::number(variance(selectedNumbers(a, c), true)); }
CellValue fnDVarP(const FunctionArgs& a, const EvalContext& c) { return CellValue::number(variance(selectedNumbers(a, c), false)); }

}  // namespace qz::fn
