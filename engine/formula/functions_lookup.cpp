// Lookup and reference: VLOOKUP, HLOOKUP, MATCH, INDEX, CHOOSE, ROW, COLUMN,
// ROWS, COLUMNS and HYPERLINK.
#include <cmath>

#include "engine/formula/coerce.h"
#include "engine/formula/criteria.h"
#include "engine/formula/functions_impl.h"
#include "engine/formula/unicode_text.h"

namespace qz::fn {

namespace {

// Numbers match numbers, texts match texts ignoring case (with * and ?
// wildcards), booleans match booleans.
bool sameKind(const CellValue& a, const CellValue& b) {
    if (a.isNumber() || b.isNumber()) return a.isNumber() && b.isNumber();
    if (a.isText() || b.isText()) return a.isText() && b.isText();
    return a.kind() == b.kind();
}

struct Needle {
    CellValue value;
    std::optional<std::u32string> wildcard;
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
        if (mode > 0 ? c <= 0 : c >= 0) {
            found = probe;
            lo = probe + 1;
        } else {
            hi = mid;
        }
    }
    return found;
}

std::vector<CellValue> column(const Grid& g, long long c) {
    std::vector<CellValue> out;
    out.reserve(static_cast<std::size_t>(g.rows));
    for (long long r = 0; r < g.rows; ++r) out.push_back(g.at(r, c));
    return out;
}

std::vector<CellValue> row(const Grid& g, long long r) {
    return {g.cells.begin() + r * g.cols, g.cells.begin() + (r + 1) * g.cols};
}

CellValue lookup(const FunctionArgs& args, const EvalContext& ctx, bool vertical) {
    CellValue value = argValue(args, 0, ctx);
    Grid table = argGrid(*args[1], ctx);
    double index = std::trunc(argNumber(args, 2, ctx));
    bool sorted = args.size() < 4 || args[3]->kind == FormulaNode::Kind::Blank ? args.size() < 4
                                                                                 : toBoolean(argValue(args, 3, ctx));
    const long long span = vertical ? table.cols : table.rows;
    if (index < 1) fail(ErrorCode::Value);
    if (index > static_cast<double>(span)) fail(ErrorCode::Ref);
    auto at = findIn(vertical ? column(table, 0) : row(table, 0), value, sorted ? 1 : 0);
    if (!at) fail(ErrorCode::NA);
    const long long i = static_cast<long long>(*at), k = static_cast<long long>(index) - 1;
    CellValue out = vertical ? table.at(i, k) : table.at(k, i);
    return out;
}

const ReferenceNode* referenceArg(const FunctionArgs& args, std::size_t i) {
    return i < args.size() && args[i]->isReference() ? &args[i]->as<ReferenceNode>() : nullptr;
}

}  // namespace

CellValue fnVLookup(const FunctionArgs& args, const EvalContext& ctx) { return lookup(args, ctx, true); }
CellValue fnHLookup(const FunctionArgs& args, const EvalContext& ctx) { return lookup(args, ctx, false); }

CellValue fnMatch(const FunctionArgs& args, const EvalContext& ctx) {
    CellValue value = argValue(args, 0, ctx);
    Grid g = arrayValue(*args[1], ctx);
    if (g.rows != 1 && g.cols != 1) fail(ErrorCode::NA);
    double mode = argNumberOr(args, 2, ctx, 1);
    auto at = findIn(g.cells, value, mode > 0 ? 1 : mode < 0 ? -1 : 0);
    if (!at) fail(ErrorCode::NA);
    return CellValue::number(static_cast<double>(*at) + 1);
}

CellValue fnIndex(const FunctionArgs& args, const EvalContext& ctx) {
    Grid g = arrayValue(*args[0], ctx);
    double r = std::trunc(argNumberOr(args, 1, ctx, 0)), c = std::trunc(argNumberOr(args, 2, ctx, 0));
    if (r < 0 || c < 0) fail(ErrorCode::Value);
    // One index into a single row or column picks along it.
    if (args.size() < 3 && g.rows == 1) std::swap(r, c);
    if (r > static_cast<double>(g.rows) || c > static_cast<double>(g.cols)) fail(ErrorCode::Ref);
    if (r == 0 && g.rows == 1) r = 1;
    if (c == 0 && g.cols == 1) c = 1;
    if (r == 0 || c == 0) fail(ErrorCode::Value);  // a whole row or column needs array results
    return g.at(static_cast<long long>(r) - 1, static_cast<long long>(c) - 1);
}

CellValue fnChoose(const FunctionArgs& args, const EvalContext& ctx) {
    double i = std::trunc(argNumber(args, 0, ctx));
    if (i < 1 || i >= static_cast<double>(args.size())) fail(ErrorCode::Value);
    return ctx.eval(*args[static_cast<std::size_t>(i)]);
}

CellValue fnRow(const FunctionArgs& args, const EvalContext& ctx) {
    if (args.empty()) return CellValue::number(static_cast<double>(ctx.row));
    const ReferenceNode* ref = referenceArg(args, 0);
    if (!ref) fail(ErrorCode::Value);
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
    return args.size() > 1 ? argValue(args, 1, ctx) : argValue(args, 0, ctx);
}

}  // namespace qz::fn
