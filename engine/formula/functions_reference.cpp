// References made at run time: OFFSET and INDIRECT (both volatile, since
// what they read is not written in the formula), ADDRESS, and TRANSPOSE,
// which turns an array argument on its side.
#include <cmath>
#include <string>

#include "engine/formula/coerce.h"
#include "engine/formula/functions_impl.h"
#include "engine/formula/parser.h"
#include "engine/model/address.h"

namespace qz::fn {

namespace {

// The largest row and column a reference may name.
constexpr long long kMaxRow = 1048576, kMaxCol = 16384;

// Bounds are checked on ordered corners, so callers must pass r1 <= r2 and c1 <= c2; a single cell
// becomes a cell reference and anything larger a range, both keeping like's sheet and external
// part.
NodePtr makeReference(const ReferenceNode& like, long long r1, long long c1, long long r2, long long c2) {
    if (r1 < 1 || c1 < 1 || r2 > kMaxRow || c2 > kMaxCol || r2 < r1 || c2 < c1) fail(ErrorCode::Ref);
    if (r1 == r2 && c1 == c2) {
        auto ref = std::make_shared<RefNode>();
        ref->sheet = like.sheet;
        ref->external = like.external;
        ref->row = r1;
        ref->col = c1;
        return ref;
    }
    auto range = std::make_shared<RangeNode>();
    range->sheet = like.sheet;
    range->external = like.external;
    range->r1 = r1, range->c1 = c1, range->r2 = r2, range->c2 = c2;
    return range;
}

// "R2C3", "R[-1]C", "RC[2]" relative to the formula's cell; nothing for other text.
std::optional<std::pair<long long, long long>> readR1C1(std::string_view t, const EvalContext& ctx) {
    std::size_t i = 0;
    // The lambda shares the index i, so the row part must be read before the column part; each
    // letter is matched regardless of case.
    auto part = [&](char letter, long long here) -> std::optional<long long> {
        if (i >= t.size() || (t[i] | 0x20) != (letter | 0x20)) return std::nullopt;
        ++i;
        const bool relative = i < t.size() && t[i] == '[';
        if (relative) ++i;
        std::size_t start = i;
        // Only a bracketed offset may carry a minus sign; an absolute 0 is read as given and fails
        // when makeReference checks bounds.
        if (relative && i < t.size() && t[i] == '-') ++i;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i;
        if (i == start) {
            if (relative) return std::nullopt;
            return here;  // "R" alone: this row
        }
        const long long n = std::stoll(std::string(t.substr(start, i - start)));
        if (relative) {
            if (i >= t.size() || t[i] != ']') return std::nullopt;
            ++i;
            // Example: with the formula in row 5, "R[-1]" gives 4 and "R[2]" gives 7.
            return here + n;
        }
        return n;
    };
    auto row = part('R', ctx.row);
    if (!row) return std::nullopt;
    auto col = part('C', ctx.col);
    // The whole text must be used up, so "R1C1X" gives nothing.
    if (!col || i != t.size()) return std::nullopt;
    return std::make_pair(*row, *col);
}

}  // namespace

NodePtr refOffset(const FunctionArgs& args, const EvalContext& ctx) {
    NodePtr base = referenceOf(*args[0], args[0], ctx);
    if (!base) fail(ErrorCode::Value);
    const auto& ref = base->as<ReferenceNode>();
    const RefRect rc = ref.rect();
    // All four numbers are truncated; height and width default to the base reference's own size.
    const double rows = std::trunc(argNumber(args, 1, ctx)), cols = std::trunc(argNumber(args, 2, ctx));
    const double height = std::trunc(argNumberOr(args, 3, ctx, static_cast<double>(rc.r2 - rc.r1 + 1)));
    const double width = std::trunc(argNumberOr(args, 4, ctx, static_cast<double>(rc.c2 - rc.c1 + 1)));
    // Magnitudes are capped before the casts so the sums below stay small; whether the result
    // lands on the sheet is left to makeReference.
    if (height == 0 || width == 0 || std::fabs(rows) > kMaxRow || std::fabs(cols) > kMaxCol ||
        std::fabs(height) > kMaxRow || std::fabs(width) > kMaxCol)
        fail(ErrorCode::Ref);
    // A negative height or width reaches up or left from the moved corner.
    long long r1 = rc.r1 + static_cast<long long>(rows), c1 = rc.c1 + static_cast<long long>(cols);
    // Example: base row 2, 1 row down with height 3 spans rows 3 to 5; height -2 gives r2 = 3 - 2
    // + 1 = 2, so rows 2 to 3 after ordering.
    long long r2 = r1 + static_cast<long long>(height) + (height > 0 ? -1 : 1);
    long long c2 = c1 + static_cast<long long>(width) + (width > 0 ? -1 : 1);
    return makeReference(ref, std::min(r1, r2), std::min(c1, c2), std::max(r1, r2), std::max(c1, c2));
}

NodePtr refIndirect(const FunctionArgs& args, const EvalContext& ctx) {
    const std::string text = argText(args, 0, ctx);
    // A missing or blank second argument means A1 style.
    const bool a1 = args.size() < 2 || args[1]->kind == FormulaNode::Kind::Blank || toBoolean(argValue(args, 1, ctx));
    if (!a1) {
        // R1C1 style, with an optional sheet before "!".
        std::size_t bang = text.rfind('!');
        std::string_view cell = bang == std::string::npos ? std::string_view(text) : std::string_view(text).substr(bang + 1);
        auto at = readR1C1(cell, ctx);
        if (!at) fail(ErrorCode::Ref);
        RefNode like;
        if (bang != std::string::npos) {
            std::string sheet = text.substr(0, bang);
            if (sheet.size() >= 2 && sheet.front() == '\'' && sheet.back() == '\'') sheet = sheet.substr(1, sheet.size() - 2);
            like.sheet = sheet;
        }
        return makeReference(like, at->first, at->second, at->first, at->second);
    }
    NodePtr tree;
    try {
        // The text is parsed as a formula; a parse exception or a result that is not a reference
        // gives #REF!.
        tree = parseFormula(text);
    } catch (const std::exception&) {
        fail(ErrorCode::Ref);
    }
    if (!tree || !tree->isReference()) fail(ErrorCode::Ref);
    const RefRect rc = tree->as<ReferenceNode>().rect();
    if (rc.r1 < 1 || rc.c1 < 1 || rc.r2 > kMaxRow || rc.c2 > kMaxCol) fail(ErrorCode::Ref);
    return tree;
}

// In a single-value place the reference gives its first cell.
CellValue fnOffset(const FunctionArgs& args, const EvalContext& ctx) { return ctx.eval(*refOffset(args, ctx)); }
CellValue fnIndirect(const FunctionArgs& args, const EvalContext& ctx) { return ctx.eval(*refIndirect(args, ctx)); }

CellValue fnAddress(const FunctionArgs& args, const EvalContext& ctx) {
    const double row = std::trunc(argNumber(args, 0, ctx)), col = std::trunc(argNumber(args, 1, ctx));
    const int kind = static_cast<int>(std::trunc(argNumberOr(args, 2, ctx, 1)));
    const bool a1 = args.size() < 4 || args[3]->kind == FormulaNode::Kind::Blank || toBoolean(argValue(args, 3, ctx));
    // Kind 1 makes both parts absolute, 2 the row only, 3 the column only, 4 neither; anything
    // else gives #VALUE!.
    if (row < 1 || col < 1 || row > kMaxRow || col > kMaxCol || kind < 1 || kind > 4) fail(ErrorCode::Value);
    const bool absRow = kind == 1 || kind == 2, absCol = kind == 1 || kind == 3;
    const auto r = static_cast<long long>(row), c = static_cast<long long>(col);
    std::string out;
    if (args.size() > 4 && args[4]->kind != FormulaNode::Kind::Blank) {
        std::string sheet = argText(args, 4, ctx);
        // A sheet name stays bare only when nonempty, not starting with a digit, and made of
        // letters, digits, '_' and '.'; otherwise it is quoted with each quote doubled, so it's
        // becomes 'it''s'.
        bool plain = !sheet.empty() && !(sheet[0] >= '0' && sheet[0] <= '9');
        for (char ch : sheet)
            plain = plain && (((ch | 0x20) >= 'a' && (ch | 0x20) <= 'z') || (ch >= '0' && ch <= '9') || ch == '_' || ch == '.');
        if (!plain) {
            std::string quoted = "'";
            for (char ch : sheet) quoted += ch == '\'' ? std::string("''") : std::string(1, ch);
            sheet = quoted + "'";
        }
        out = sheet + "!";
    }
    if (a1) {
        out += (absCol ? "$" : "") + columnLetters(c) + (absRow ? "$" : "") + std::to_string(r);
    } else {
        // A relative R1C1 part writes the given numbers as its offset, so ADDRESS(2, 3, 4, FALSE)
        // gives R[2]C[3].
        out += absRow ? "R" + std::to_string(r) : "R[" + std::to_string(r) + "]";
        out += absCol ? "C" + std::to_string(c) : "C[" + std::to_string(c) + "]";
    }
    return CellValue::text(std::move(out));
}

// A value place gets the array's first element; array arguments read it turned (arrayValue).
CellValue fnTranspose(const FunctionArgs& args, const EvalContext& ctx) {
    Grid g = arrayValue(*args[0], ctx);
    // An empty array has no first element and gives #VALUE!.
    if (g.cells.empty()) fail(ErrorCode::Value);
    return g.cells[0];
}

}  // namespace qz::fn
