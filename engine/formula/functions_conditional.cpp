// Aggregates over ranges with conditions or weights: SUMIFS, COUNTIFS,
// AVERAGEIF(S), MAXIFS, MINIFS, COUNTBLANK, PRODUCT, SUMSQ, SUMPRODUCT, SUBTOTAL
// and AGGREGATE.
#include <algorithm>
#include <cmath>

#include "engine/formula/coerce.h"
#include "engine/formula/criteria.h"
#include "engine/formula/functions_impl.h"

namespace qz::fn {

namespace {

// The cells of `target` whose places match every (range, criterion) pair from
// argument `first` on. Ranges must be the target's shape (#VALUE! otherwise).
template <class Visit>
void eachMatching(const FunctionArgs& args, std::size_t first, const FormulaNode& target, const EvalContext& ctx,
                  Visit&& visit) {
    // keep marks, by position k in row-major order, the target cells still matching; each
    // criterion is evaluated once per pair, and a trailing unpaired argument is never read because
    // the loop needs i + 1 < size.
    Grid values = argGrid(target, ctx);
    std::vector<bool> keep(values.cells.size(), true);
    for (std::size_t i = first; i + 1 < args.size(); i += 2) {
        Grid range = argGrid(*args[i], ctx);
        if (range.rows != values.rows || range.cols != values.cols) fail(ErrorCode::Value);
        const Criterion crit = parseCriterion(ctx.eval(*args[i + 1]));
        for (std::size_t k = 0; k < keep.size(); ++k)
            if (keep[k] && !matchesCriterion(range.cells[k], crit)) keep[k] = false;
    }
    for (std::size_t k = 0; k < keep.size(); ++k)
        if (keep[k]) visit(values.cells[k]);
}

struct Tally {
    // count is a double so sums divide without conversion; max and min start at minus and plus
    // infinity, so the first number replaces both.
    double sum = 0, count = 0, max = -HUGE_VAL, min = HUGE_VAL;
    void add(const CellValue& v) {
        // Text, booleans, blanks and errors are all passed over.
        if (!v.isNumber()) return;
        double x = v.asNumber();
        sum += x;
        ++count;
        max = std::max(max, x);
        min = std::min(min, x);
    }
};

// The target is args[0] and the pairs start at 1; an error in a matched cell fails the call, while
// errors in cells that do not match are never looked at.
Tally tallyIfs(const FunctionArgs& args, const EvalContext& ctx) {
    Tally t;
    eachMatching(args, 1, *args[0], ctx, [&](const CellValue& v) {
        if (v.isError()) fail(v);
        t.add(v);
    });
    return t;
}

}  // namespace

CellValue fnSumIfs(const FunctionArgs& args, const EvalContext& ctx) {
    return CellValue::number(tallyIfs(args, ctx).sum);
}

// Whole columns are read up to the sheet's last stored row: the empty cells
// past it count too when every criterion takes an empty cell.
double matchingPastStored(const FunctionArgs& args, const EvalContext& ctx) {
    // Areas are computed as doubles so large rectangles cannot overflow.
    auto area = [](const RefRect& r) { return static_cast<double>(r.r2 - r.r1 + 1) * static_cast<double>(r.c2 - r.c1 + 1); };
    // -1 marks that no pair has been seen yet.
    double past = -1;
    for (std::size_t i = 0; i + 1 < args.size(); i += 2) {
        if (!args[i]->isReference()) return 0;
        const auto& ref = args[i]->as<ReferenceNode>();
        const RefRect whole = ref.rect();
        const double beyond = area(whole) - area(storedPart(ctx, ctx.target(ref), whole));
        // Every range must leave the same number of cells unstored, otherwise none are added.
        if (past >= 0 && beyond != past) return 0;
        past = beyond;
        // If any criterion rejects an empty cell, the unstored cells cannot all match.
        if (past == 0 || !matchesCriterion(CellValue{}, parseCriterion(ctx.eval(*args[i + 1])))) return 0;
    }
    // With no pairs past stays -1, and max turns that into 0.
    return std::max(past, 0.0);
}

CellValue fnCountIfs(const FunctionArgs& args, const EvalContext& ctx) {
    double n = 0;
    // COUNTIFS has no separate target: the first criteria range is visited and each matching place
    // counts, whatever its value.
    eachMatching(args, 0, *args[0], ctx, [&](const CellValue&) { ++n; });
    // For example two ranges of 1,000 cells with 40 stored each leave 960 beyond; if both criteria
    // accept an empty cell, 960 is added.
    return CellValue::number(n + matchingPastStored(args, ctx));
}

CellValue fnAverageIfs(const FunctionArgs& args, const EvalContext& ctx) {
    Tally t = tallyIfs(args, ctx);
    if (t.count == 0) fail(ErrorCode::Div0);
    return CellValue::number(t.sum / t.count);
}

CellValue fnAverageIf(const FunctionArgs& args, const EvalContext& ctx) {
    // AVERAGEIF tests args[0] with args[1] and averages the cells of args[2] when it is given (it
    // must have the same shape), else args[0] itself.
    const FormulaNode& target = args.size() > 2 ? *args[2] : *args[0];
    FunctionArgs reordered{args[0], args[1]};
    Tally t;
    // Unlike tallyIfs, matched error cells are passed over here, since add takes numbers only.
    eachMatching(reordered, 0, target, ctx, [&](const CellValue& v) { t.add(v); });
    if (t.count == 0) fail(ErrorCode::Div0);
    return CellValue::number(t.sum / t.count);
}

CellValue fnMaxIfs(const FunctionArgs& args, const EvalContext& ctx) {
    Tally t = tallyIfs(args, ctx);
    // With no matched number the result is 0 rather than an infinity.
    return CellValue::number(t.count ? t.max : 0);
}

CellValue fnMinIfs(const FunctionArgs& args, const EvalContext& ctx) {
    Tally t = tallyIfs(args, ctx);
    return CellValue::number(t.count ? t.min : 0);
}

CellValue fnCountBlank(const FunctionArgs& args, const EvalContext& ctx) {
    double n = 0;
    forEachValue(
        *args[0], ctx, [&](const CellValue& v) { n += v.isBlank(); },
        [&](long long empty) { n += static_cast<double>(empty); });
    return CellValue::number(n);
}

CellValue fnProduct(const FunctionArgs& args, const EvalContext& ctx) {
    std::vector<double> v = collectNumbers(args, 0, ctx);
    // No numbers gives 0, not the empty product 1.
    if (v.empty()) return CellValue::number(0);
    double p = 1;
    for (double x : v) p *= x;
    return CellValue::number(p);
}

CellValue fnSumSq(const FunctionArgs& args, const EvalContext& ctx) {
    double s = 0;
    for (double x : collectNumbers(args, 0, ctx)) s += x * x;
    return CellValue::number(s);
}

CellValue fnSumProduct(const FunctionArgs& args, const EvalContext& ctx) {
    std::vector<Grid> grids;
    for (const NodePtr& a : args) {
        grids.push_back(arrayValue(*a, ctx));
        // Every argument's grid must have the first grid's shape, else #VALUE!.
        if (grids.back().rows != grids[0].rows || grids.back().cols != grids[0].cols) fail(ErrorCode::Value);
    }
    double total = 0;
    // For example {1, 2} and {3, 4} give 1*3 + 2*4 = 11.
    for (std::size_t k = 0; k < grids[0].cells.size(); ++k) {
        double p = 1;
        for (const Grid& g : grids) {
            const CellValue& v = g.cells[k];
            if (v.isError()) fail(v);
            // Booleans from comparisons count as 1 / 0 when arithmetic made them numbers;
            // as plain cells, text and booleans count as 0.
            p *= v.isNumber() ? v.asNumber() : 0;
        }
        total += p;
    }
    return CellValue::number(total);
}

namespace {

// A cell is a total when its formula text contains either function name followed by an opening
// parenthesis.
bool isTotalFormula(const Cell* cell) {
    if (!cell || !cell->hasFormula()) return false;
    const std::string& text = cell->formulaText();
    return text.find("SUBTOTAL(") != std::string::npos || text.find("AGGREGATE(") != std::string::npos;
}

struct Gathered {
    // nums holds the number cells; countA counts every non-blank value taken, which is what code 3
    // returns.
    std::vector<double> nums;
    double countA = 0;
};

// What a gathering leaves out besides blanks and text.
struct Skips {
    bool totals = true;   // other SUBTOTAL and AGGREGATE formulas, so nothing counts twice
    bool hidden = false;  // hidden rows
    bool errors = false;  // error values (else they fail the call)
};

bool rowHidden(const Sheet& sheet, long long row) {
    // A row with no entry in the map is visible.
    auto it = sheet.rows->find(static_cast<int>(row));
    return it != sheet.rows->end() && it->second.hidden;
}

// The values of reference arguments [from, to); an argument that is no
// reference is an array expression, taken element by element when `arrays`.
Gathered gather(const FunctionArgs& args, std::size_t from, std::size_t to, const EvalContext& ctx, Skips skip,
                bool arrays = false) {
    Gathered g;
    auto take = [&](const CellValue& v) {
        if (v.isError()) {
            // A skipped error returns before it is counted in countA.
            if (skip.errors) return;
            fail(v);
        }
        if (!v.isBlank()) ++g.countA;
        if (v.isNumber()) g.nums.push_back(v.asNumber());
    };
    for (std::size_t i = from; i < to; ++i) {
        NodePtr node = referenceOf(*args[i], args[i], ctx);
        if (!node) {
            // Without `arrays` every argument must be a reference.
            if (!arrays) fail(ErrorCode::Value);
            for (const CellValue& v : arrayValue(*args[i], ctx).cells) take(v);
            continue;
        }
        const auto& ref = node->as<ReferenceNode>();
        const ReadTarget t = ctx.target(ref);
        const RefRect rc = storedPart(ctx, t, ref.rect());
        // An external target has no Sheet here, so hidden rows and nested totals are left in for
        // other workbooks.
        const Sheet* sheet = t.external == nullptr ? &ctx.workbook.sheet(t.sheet) : nullptr;
        for (long long r = rc.r1; r <= rc.r2; ++r) {
            if (skip.hidden && sheet && rowHidden(*sheet, r)) continue;
            for (long long c = rc.c1; c <= rc.c2; ++c) {
                if (skip.totals && sheet && isTotalFormula(sheet->cells.find(r, c))) continue;
                take(ctx.read(t, r, c));
            }
        }
    }
    return g;
}

// Function codes 1 to 11 of SUBTOTAL and AGGREGATE.
CellValue totalOf(int code, const Gathered& g) {
    const std::vector<double>& nums = g.nums;
    double sum = 0;
    for (double x : nums) sum += x;
    const double n = static_cast<double>(nums.size());
    auto variance = [&](bool sample) {
        // The sample forms need two numbers and the population forms one. For example {2, 4}: mean
        // 3, ss 2, sample variance 2, population variance 1.
        if (n < (sample ? 2 : 1)) fail(ErrorCode::Div0);
        double mean = sum / n, ss = 0;
        for (double x : nums) ss += (x - mean) * (x - mean);
        return ss / (sample ? n - 1 : n);
    };
    switch (code) {
        case 1: if (n == 0) fail(ErrorCode::Div0); return CellValue::number(sum / n);
        case 2: return CellValue::number(n);
        case 3: return CellValue::number(g.countA);
        case 4: return CellValue::number(n ? *std::max_element(nums.begin(), nums.end()) : 0);
        case 5: return CellValue::number(n ? *std::min_element(nums.begin(), nums.end()) : 0);
        case 6: {
            // An empty list gives 0, as PRODUCT does.
            double p = n ? 1 : 0;
            for (double x : nums) p *= x;
            return CellValue::number(p);
        }
        case 7: return CellValue::number(std::sqrt(variance(true)));
        case 8: return CellValue::number(std::sqrt(variance(false)));
        case 9: return CellValue::number(sum);
        case 10: return CellValue::number(variance(true));
        case 11: return CellValue::number(variance(false));
        default: fail(ErrorCode::Value);
    }
}

}  // namespace

CellValue fnSubtotal(const FunctionArgs& args, const EvalContext& ctx) {
    // The code is truncated, so 9.7 reads as 9 and 109.2 as 109.
    int code = static_cast<int>(std::trunc(argNumber(args, 0, ctx)));
    // 101 to 111: the same totals, leaving hidden rows out.
    Skips skip;
    skip.hidden = code > 100;
    if (code > 100) code -= 100;
    if (code < 1 || code > 11) fail(ErrorCode::Value);
    return totalOf(code, gather(args, 1, args.size(), ctx, skip));
}

CellValue fnAggregate(const FunctionArgs& args, const EvalContext& ctx) {
    const int code = static_cast<int>(std::trunc(argNumber(args, 0, ctx)));
    // Options default to 0 when omitted or left empty.
    const int options = static_cast<int>(std::trunc(argNumberOr(args, 1, ctx, 0)));
    if (options < 0 || options > 7) fail(ErrorCode::Value);
    // 0–3 leave nested totals out, odd options hidden rows, 2, 3, 6 and 7 errors.
    const Skips skip{options <= 3, options % 2 == 1, options == 2 || options == 3 || options == 6 || options == 7};
    if (code >= 1 && code <= 11) return totalOf(code, gather(args, 2, args.size(), ctx, skip));
    if (code < 12 || code > 19) fail(ErrorCode::Value);
    // 12 is the median (the inclusive 50th percentile) and 13 the mode; an empty list fails with
    // #NUM! for 12 and #N/A for 13.
    if (code <= 13) {
        std::vector<double> v = gather(args, 2, args.size(), ctx, skip).nums;
        if (v.empty()) fail(code == 12 ? ErrorCode::Num : ErrorCode::NA);
        return CellValue::number(code == 12 ? percentileInclusive(std::move(v), 0.5) : modeOf(v));
    }
    // 14 LARGE, 15 SMALL, 16 and 18 PERCENTILE (inclusive, exclusive), 17 and
    // 19 QUARTILE: an array, which may be an expression, and a k.
    if (args.size() < 4) fail(ErrorCode::Value);
    // Only argument 2 is gathered, and it may be an array expression; argument 3 is the k.
    std::vector<double> v = gather(args, 2, 3, ctx, skip, true).nums;
    const double k = argNumber(args, 3, ctx);
    if (v.empty()) fail(ErrorCode::Num);
    switch (code) {
        case 14:
        case 15: {
            // k is rounded up, so 2.1 picks the third; sorted {1, 3, 5} with k = 1 gives 5 for
            // LARGE (v[2]) and 1 for SMALL (v[0]).
            const double i = std::ceil(k);
            if (i < 1 || i > static_cast<double>(v.size())) fail(ErrorCode::Num);
            std::sort(v.begin(), v.end());
            const std::size_t at = static_cast<std::size_t>(i) - 1;
            return CellValue::number(code == 14 ? v[v.size() - 1 - at] : v[at]);
        }
        case 16: return CellValue::number(percentileInclusive(std::move(v), k));
        case 18: return CellValue::number(percentileExclusive(std::move(v), k));
        case 17:
        case 19: {
            // The quartile is truncated and read as the percentile q / 4, so q = 1 gives 0.25.
            const double q = std::trunc(k);
            if (q < 0 || q > 4) fail(ErrorCode::Num);
            return CellValue::number(code == 17 ? percentileInclusive(std::move(v), q / 4)
                                                : percentileExclusive(std::move(v), q / 4));
        }
        default: fail(ErrorCode::Value);
    }
}

}  // namespace qz::fn
