// Lookup and reference: VLOOKUP, HLOOKUP, LOOKUP, XLOOKUP, MATCH, XMATCH, INDEX,
// CHOOSE, ROW, COLUMN, ROWS, COLUMNS and HYPERLINK.
#include <cmath>

#include "engine/formula/coerce.h"
#include "engine/formula/criteria.h"
#include "engine/formula/functions_impl.h"
#include "engine/formula/lookup_index.h"
#include "engine/formula/unicode_text.h"

namespace qz::fn {

namespace {

// Numbers match numbers, texts match texts ignoring case (with * and ?
// wildcards), booleans match booleans.
bool sameKind(const CellValue& a, const CellValue& b) {
    // A number matches only a number and text only text; any other pair, such as two blanks or two
    // booleans, must have the same kind.
    if (a.isNumber() || b.isNumber()) return a.isNumber() && b.isNumber();
    if (a.isText() || b.isText()) return a.isText() && b.isText();
    return a.kind() == b.kind();
}

struct Needle {
    CellValue value;
    // Set only when wildcards are requested and the folded text contains * or ?; it holds that
    // text as code points.
    std::optional<std::u32string> wildcard;
    // The lower-cased needle text, compared with each lower-cased candidate, so "ABC" equals
    // "abc".
    std::string folded;
};

Needle needleOf(const CellValue& v, bool wildcards) {
    Needle n{v, std::nullopt, {}};
    if (v.isText()) {
        n.folded = lowerText(v.asText());
        if (wildcards && n.folded.find_first_of("*?") != std::string::npos) n.wildcard = codePoints(n.folded);
    }
    return n;
}

bool equalTo(const Needle& n, const CellValue& v) {
    if (!sameKind(n.value, v)) return false;
    if (v.isText()) return n.wildcard ? wildcardMatches(*n.wildcard, v.asText()) : lowerText(v.asText()) == n.folded;
    if (v.isNumber()) return v.asNumber() == n.value.asNumber();
    return v.isBoolean() && v.asBoolean() == n.value.asBoolean();
}

// The index in `line` of the needle: exact (mode 0), or for a sorted line the
// last value not greater (mode 1) or the first not smaller in a descending one (mode -1).
std::optional<std::size_t> findIn(const std::vector<CellValue>& line, const CellValue& value, int mode) {
    // Exact mode scans linearly and returns the first match; wildcards are always allowed here.
    if (mode == 0) {
        Needle n = needleOf(value, true);
        for (std::size_t i = 0; i < line.size(); ++i)
            if (equalTo(n, line[i])) return i;
        return std::nullopt;
    }
    // A binary search over values of the needle's kind, as a sorted line allows.
    std::optional<std::size_t> found;
    std::size_t lo = 0, hi = line.size();
    while (lo < hi) {
        std::size_t mid = lo + (hi - lo) / 2;
        std::size_t probe = mid;
        while (probe < hi && !sameKind(line[probe], value)) ++probe;  // blanks and other kinds are stepped over
        if (probe == hi) {
            hi = mid;
            continue;
        }
        int c = compareValues(line[probe], value);
        // A qualifying value is recorded, and the search moves past it to look for a later one, so
        // the last qualifying index wins. For example, with [1, 3, 5, 7], needle 4 and mode 1, the
        // search ends at index 1 (value 3). In mode -1, with [9, 7, 5, 3] and needle 6, it ends at
        // index 1 (value 7).
        if (mode > 0 ? c <= 0 : c >= 0) {
            found = probe;
            lo = probe + 1;
        } else {
            hi = mid;
        }
    }
    return found;
}

// Copies column c, top to bottom.
std::vector<CellValue> column(const Grid& g, long long c) {
    std::vector<CellValue> out;
    out.reserve(static_cast<std::size_t>(g.rows));
    for (long long r = 0; r < g.rows; ++r) out.push_back(g.at(r, c));
    return out;
}

std::vector<CellValue> row(const Grid& g, long long r) {
    // Row r is the slice from r * cols to (r + 1) * cols of the row-major cells.
    return {g.cells.begin() + r * g.cols, g.cells.begin() + (r + 1) * g.cols};
}

bool hasWildcard(const CellValue& v) { return v.isText() && v.asText().find_first_of("*?") != std::string::npos; }

// The offset of `value` in one row or column of cells: through the pass's
// index for an exact match on an engine sheet, else by reading the line.
std::optional<std::size_t> findInLine(const EvalContext& ctx, const ReferenceNode& ref, const RefRect& wholeLine,
                                      const CellValue& value, int mode) {
    const ReadTarget t = ctx.target(ref);
    const RefRect line = storedPart(ctx, t, wholeLine);
    // The index is used only for an exact match on a sheet that is not external and a needle
    // without * or ?. Every other case reads the line cell by cell, row by row, and searches that
    // copy.
    if (mode == 0 && ctx.lookups && !t.external && !hasWildcard(value))
        return ctx.lookups->find(ctx, t.sheet, line, value);
    std::vector<CellValue> cells;
    for (long long r = line.r1; r <= line.r2; ++r)
        for (long long c = line.c1; c <= line.c2; ++c) cells.push_back(ctx.read(t, r, c));
    return findIn(cells, value, mode);
}

CellValue lookup(const FunctionArgs& args, const EvalContext& ctx, bool vertical) {
    CellValue value = argValue(args, 0, ctx);
    double index = std::trunc(argNumber(args, 2, ctx));
    // || binds tighter than ?:. An absent fourth argument therefore gives true (sorted), a blank
    // one gives false (exact), and anything else is read as a boolean.
    bool sorted = args.size() < 4 || args[3]->kind == FormulaNode::Kind::Blank ? args.size() < 4
                                                                                 : toBoolean(argValue(args, 3, ctx));
    // A column (or row) index below 1 gives #VALUE!, while one past the table's width (or height)
    // gives #REF!. For example, B2:D9 has three columns, so an index of 4 fails.
    if (index < 1) fail(ErrorCode::Value);
    const long long k = static_cast<long long>(index) - 1;
    if (args[1]->isReference()) {
        const auto& ref = args[1]->as<ReferenceNode>();
        const RefRect rc = ref.rect();
        if (index > static_cast<double>(vertical ? rc.c2 - rc.c1 + 1 : rc.r2 - rc.r1 + 1)) fail(ErrorCode::Ref);
        // The keys are the table's first column for VLOOKUP, or its first row for HLOOKUP.
        const RefRect line = vertical ? RefRect{rc.r1, rc.c1, rc.r2, rc.c1} : RefRect{rc.r1, rc.c1, rc.r1, rc.c2};
        auto at = findInLine(ctx, ref, line, value, sorted ? 1 : 0);
        if (!at) fail(ErrorCode::NA);
        const long long i = static_cast<long long>(*at);
        // For example, VLOOKUP over B2:D9 with index 3 and a match at offset 4 reads row 2 + 4 = 6
        // in column 2 + 2, the table's third column.
        return vertical ? ctx.read(ctx.target(ref), rc.r1 + i, rc.c1 + k) : ctx.read(ctx.target(ref), rc.r1 + k, rc.c1 + i);
    }
    // A table that is not a reference is evaluated into a grid and searched in the same way.
    Grid table = arrayValue(*args[1], ctx);
    if (index > static_cast<double>(vertical ? table.cols : table.rows)) fail(ErrorCode::Ref);
    auto at = findIn(vertical ? column(table, 0) : row(table, 0), value, sorted ? 1 : 0);
    if (!at) fail(ErrorCode::NA);
    const long long i = static_cast<long long>(*at);
    return vertical ? table.at(i, k) : table.at(k, i);
}

const ReferenceNode* referenceArg(const FunctionArgs& args, std::size_t i) {
    return i < args.size() && args[i]->isReference() ? &args[i]->as<ReferenceNode>() : nullptr;
}

}  // namespace

CellValue fnVLookup(const FunctionArgs& args, const EvalContext& ctx) { return lookup(args, ctx, true); }
CellValue fnHLookup(const FunctionArgs& args, const EvalContext& ctx) { return lookup(args, ctx, false); }

CellValue fnMatch(const FunctionArgs& args, const EvalContext& ctx) {
    CellValue value = argValue(args, 0, ctx);
    double mode = argNumberOr(args, 2, ctx, 1);
    // Only the sign of the match type is used: 1, -1 or 0.
    const int m = mode > 0 ? 1 : mode < 0 ? -1 : 0;
    std::optional<std::size_t> at;
    if (args[1]->isReference()) {
        const auto& ref = args[1]->as<ReferenceNode>();
        const RefRect rc = ref.rect();
        // A rectangle with more than one row and more than one column is not a line.
        if (rc.r1 != rc.r2 && rc.c1 != rc.c2) fail(ErrorCode::NA);
        at = findInLine(ctx, ref, rc, value, m);
    } else {
        Grid g = arrayValue(*args[1], ctx);
        if (g.rows != 1 && g.cols != 1) fail(ErrorCode::NA);
        at = findIn(g.cells, value, m);
    }
    if (!at) fail(ErrorCode::NA);
    // The zero-based offset becomes a 1-based position.
    return CellValue::number(static_cast<double>(*at) + 1);
}

namespace {

// XLOOKUP's and XMATCH's search of a line of keys (a one-row or one-column
// range, or an array): the index of the match; `count` and `vertical` tell the line.
struct KeyLine {
    // The zero-based match, or empty when nothing matches.
    std::optional<std::size_t> at;
    // count is the number of keys; vertical is true for a single column, including a single cell.
    long long count = 0;
    bool vertical = true;
};

KeyLine searchKeys(const FormulaNode& keysNode, const CellValue& value, int mode, int search, const EvalContext& ctx) {
    // Search modes 2 and -2 pass this check and are walked like 1 and -1 by the loop below.
    if (mode < -1 || mode > 2 || (search != 1 && search != -1 && search != 2 && search != -2)) fail(ErrorCode::Value);
    KeyLine out;
    std::vector<CellValue> keys;
    if (keysNode.isReference()) {
        const auto& ref = keysNode.as<ReferenceNode>();
        const RefRect kr = ref.rect();
        out.vertical = kr.c1 == kr.c2;
        if (!out.vertical && kr.r1 != kr.r2) fail(ErrorCode::Value);
        out.count = out.vertical ? kr.r2 - kr.r1 + 1 : kr.c2 - kr.c1 + 1;
        // A plain exact search from the first key goes through findInLine, which can use the
        // lookup index.
        if (mode == 0 && search == 1) {
            out.at = findInLine(ctx, ref, kr, value, 0);
            return out;
        }
        const ReadTarget t = ctx.target(ref);
        for (long long i = 0; i < out.count; ++i)
            keys.push_back(out.vertical ? ctx.read(t, kr.r1 + i, kr.c1) : ctx.read(t, kr.r1, kr.c1 + i));
    } else {
        Grid g = arrayValue(keysNode, ctx);
        if (g.rows != 1 && g.cols != 1) fail(ErrorCode::Value);
        out.vertical = g.cols == 1;
        out.count = static_cast<long long>(g.cells.size());
        keys = std::move(g.cells);
    }
    // Wildcards, next smaller or larger, or a search from the end: one pass over the keys.
    Needle needle = needleOf(value, mode == 2);
    std::optional<CellValue> best;
    for (long long s = 0; s < out.count; ++s) {
        // A negative search walks from the last key back, so it finds the last match.
        const long long i = search < 0 ? out.count - 1 - s : s;
        const CellValue& v = keys[static_cast<std::size_t>(i)];
        if (equalTo(needle, v)) {
            out.at = static_cast<std::size_t>(i);
            break;
        }
        // An exact match still wins and ends the loop. Otherwise mode -1 keeps the largest key
        // below the value and mode 1 keeps the smallest key above it. For example, with keys [10,
        // 20, 30] and value 25, mode -1 ends at index 1 and mode 1 at index 2.
        if (mode == 0 || mode == 2 || !sameKind(v, value)) continue;
        const int c = compareValues(v, value);
        if ((mode < 0 && c < 0 && (!best || compareValues(v, *best) > 0)) ||
            (mode > 0 && c > 0 && (!best || compareValues(v, *best) < 0))) {
            best = v;
            out.at = static_cast<std::size_t>(i);
        }
    }
    return out;
}

}  // namespace

CellValue fnXLookup(const FunctionArgs& args, const EvalContext& ctx) {
    CellValue value = argValue(args, 0, ctx);
    // The int cast truncates, so 1.9 is read as mode 1.
    const int mode = static_cast<int>(argNumberOr(args, 4, ctx, 0));
    const int search = static_cast<int>(argNumberOr(args, 5, ctx, 1));
    if (!args[1]->isReference() || !args[2]->isReference()) fail(ErrorCode::Value);
    const auto& results = args[2]->as<ReferenceNode>();
    const RefRect rr = results.rect();
    KeyLine found = searchKeys(*args[1], value, mode, search, ctx);
    if ((found.vertical ? rr.r2 - rr.r1 + 1 : rr.c2 - rr.c1 + 1) != found.count) fail(ErrorCode::Value);
    if (!found.at) {
        // The not-found argument is evaluated only when no match was found, and only when it is
        // present and not blank.
        if (args.size() > 3 && args[3]->kind != FormulaNode::Kind::Blank) return ctx.eval(*args[3]);
        fail(ErrorCode::NA);
    }
    const long long i = static_cast<long long>(*found.at);
    // A single value comes back; a result range wider than one line gives its first cell.
    return found.vertical ? ctx.read(ctx.target(results), rr.r1 + i, rr.c1)
                          : ctx.read(ctx.target(results), rr.r1, rr.c1 + i);
}

CellValue fnXMatch(const FunctionArgs& args, const EvalContext& ctx) {
    CellValue value = argValue(args, 0, ctx);
    const int mode = static_cast<int>(argNumberOr(args, 2, ctx, 0));
    const int search = static_cast<int>(argNumberOr(args, 3, ctx, 1));
    KeyLine found = searchKeys(*args[1], value, mode, search, ctx);
    if (!found.at) fail(ErrorCode::NA);
    return CellValue::number(static_cast<double>(*found.at) + 1);
}

// LOOKUP(value, keys, [results]): the last key not greater than the value in
// a sorted line; without results, a table gives its last row or column
// (searching along its longer side).
CellValue fnLookup(const FunctionArgs& args, const EvalContext& ctx) {
    CellValue value = argValue(args, 0, ctx);
    Grid keys = arrayValue(*args[1], ctx);
    // A square table also searches down its first column. For example, a 3 by 2 table searches
    // column 0.
    const bool byColumn = keys.rows >= keys.cols;  // search down the first column
    std::vector<CellValue> line = byColumn ? column(keys, 0) : row(keys, 0);
    auto at = findIn(line, value, 1);
    if (!at) fail(ErrorCode::NA);
    const long long i = static_cast<long long>(*at);
    if (args.size() > 2 && args[2]->kind != FormulaNode::Kind::Blank) {
        Grid results = arrayValue(*args[2], ctx);
        // An offset past the results' cell count gives #N/A. Results one row tall are read along
        // that row; all others are read down their first column.
        if (i >= static_cast<long long>(results.cells.size())) fail(ErrorCode::NA);
        return results.rows == 1 ? results.at(0, i) : results.at(i, 0);
    }
    // Without results, the answer is taken from the same position in the table's last column (or
    // last row).
    return byColumn ? keys.at(i, keys.cols - 1) : keys.at(keys.rows - 1, i);
}

CellValue fnIndex(const FunctionArgs& args, const EvalContext& ctx) {
    Grid g = arrayValue(*args[0], ctx);
    // Missing indexes are 0, and fractions are truncated.
    double r = std::trunc(argNumberOr(args, 1, ctx, 0)), c = std::trunc(argNumberOr(args, 2, ctx, 0));
    if (r < 0 || c < 0) fail(ErrorCode::Value);
    // One index into a single row or column picks along it.
    if (args.size() < 3 && g.rows == 1) std::swap(r, c);
    if (r > static_cast<double>(g.rows) || c > static_cast<double>(g.cols)) fail(ErrorCode::Ref);
    // A 0 on a side only one cell long selects that one cell.
    if (r == 0 && g.rows == 1) r = 1;
    if (c == 0 && g.cols == 1) c = 1;
    if (r == 0 || c == 0) fail(ErrorCode::Value);  // a whole row or column needs array results
    return g.at(static_cast<long long>(r) - 1, static_cast<long long>(c) - 1);
}

CellValue fnChoose(const FunctionArgs& args, const EvalContext& ctx) {
    double i = std::trunc(argNumber(args, 0, ctx));
    // The valid range is 1 to size - 1, because args[0] is the index itself. For example,
    // CHOOSE(2.7, "a", "b", "c") truncates to 2 and gives "b".
    if (i < 1 || i >= static_cast<double>(args.size())) fail(ErrorCode::Value);
    return ctx.eval(*args[static_cast<std::size_t>(i)]);
}

CellValue fnRow(const FunctionArgs& args, const EvalContext& ctx) {
    // ctx.row is the row of the cell being evaluated.
    if (args.empty()) return CellValue::number(static_cast<double>(ctx.row));
    const ReferenceNode* ref = referenceArg(args, 0);
    if (!ref) fail(ErrorCode::Value);
    // The rectangle's top row; a non-reference argument has already failed with #VALUE!.
    return CellValue::number(static_cast<double>(ref->rect().r1));
}

CellValue fnColumn(const FunctionArgs& args, const EvalContext& ctx) {
    if (args.empty()) return CellValue::number(static_cast<double>(ctx.col));
    const ReferenceNode* ref = referenceArg(args, 0);
    if (!ref) fail(ErrorCode::Value);
    return CellValue::number(static_cast<double>(ref->rect().c1));
}

CellValue fnRows(const FunctionArgs& args, const EvalContext& ctx) {
    if (const ReferenceNode* ref = referenceArg(args, 0)) {
        const RefRect r = ref->rect();
        return CellValue::number(static_cast<double>(r.r2 - r.r1 + 1));
    }
    // Not a reference: the argument is evaluated as an array and its height is returned.
    return CellValue::number(static_cast<double>(arrayValue(*args[0], ctx).rows));
}

CellValue fnColumns(const FunctionArgs& args, const EvalContext& ctx) {
    if (const ReferenceNode* ref = referenceArg(args, 0)) {
        const RefRect r = ref->rect();
        return CellValue::number(static_cast<double>(r.c2 - r.c1 + 1));
    }
    return CellValue::number(static_cast<double>(arrayValue(*args[0], ctx).cols));
}

CellValue fnHyperlink(const FunctionArgs& args, const EvalContext& ctx) {
    // Only a value is produced: the friendly name when given, else the link text.
    return args.size() > 1 ? argValue(args, 1, ctx) : argValue(args, 0, ctx);
}

}  // namespace qz::fn
