#include "engine/formula/evaluator.h"

#include <cmath>

#include "engine/formula/coerce.h"
#include "engine/formula/functions.h"
#include "engine/formula/stack_guard.h"

namespace qz {

namespace {

using Kind = FormulaNode::Kind;

// An arithmetic operand: null and "" count as 0; anything without a number fails.
double arithmeticOperand(const CellValue& v) {
    if (v.isBlank()) return 0;
    if (auto n = toNumber(v)) return *n;
    fail("#VALUE!");
}

CellValue binary(const FormulaNode& node, const EvalContext& ctx) {
    CellValue a = evaluate(node.left(), ctx);
    CellValue b = evaluate(node.right(), ctx);
    const std::string& op = node.op();
    const char c0 = op.empty() ? '\0' : op[0];
    const char c1 = op.size() > 1 ? op[1] : '\0';
    if (c0 == '&') {
        std::string s = toText(a);
        s += toText(b);
        return CellValue::text(std::move(s));
    }
    if (a.isError()) fail(a);
    if (b.isError()) fail(b);
    switch (c0) {
        case '=': return CellValue::boolean(compareValues(a, b) == 0);
        case '<':
            if (c1 == '>') return CellValue::boolean(compareValues(a, b) != 0);
            if (c1 == '=') return CellValue::boolean(compareValues(a, b) <= 0);
            return CellValue::boolean(compareValues(a, b) < 0);
        case '>':
            if (c1 == '=') return CellValue::boolean(compareValues(a, b) >= 0);
            return CellValue::boolean(compareValues(a, b) > 0);
        default: break;
    }
    double x = arithmeticOperand(a), y = arithmeticOperand(b);
    switch (c0) {
        case '+': return CellValue::number(x + y);
        case '-': return CellValue::number(x - y);
        case '*': return CellValue::number(x * y);
        case '/':
            if (y == 0) fail("#DIV/0!");
            return CellValue::number(x / y);
        case '^': return CellValue::number(std::pow(x, y));
        default: break;
    }
    // The parser makes no other operator; a hand-built tree might.
    throw FormulaError("#VALUE!", "Unknown operator " + op);
}

}  // namespace

CellValue EvalContext::eval(const FormulaNode& node) const { return evaluate(node, *this); }

ReadTarget EvalContext::namedTarget(const FormulaNode& n) const {
    ReadTarget t;
    static const std::string kEmpty;
    if (n.external) {
        t.external = &*n.external;
        t.externalSheet = n.sheet ? &*n.sheet : &kEmpty;
        return t;
    }
    if (!n.sheet || n.sheet->empty()) {
        t.sheet = currentSheet;
        return t;
    }
    auto i = workbook.findSheet(*n.sheet);
    if (!i) fail("#REF!");
    t.sheet = *i;
    return t;
}

CellValue EvalContext::read(const ReadTarget& t, long long row, long long col) const {
    if (t.external) return reader.readExternal(*t.external, *t.externalSheet, currentSheetName(), row, col);
    return reader.readCell(t.sheet, row, col);
}

CellValue EvalContext::getComputed(const std::optional<std::string>& sheet, long long row, long long col,
                                   const std::optional<ExternalRef>& external) const {
    if (external) return reader.readExternal(*external, sheet.value_or(std::string()), currentSheetName(), row, col);
    if (!sheet || sheet->empty()) return reader.readCell(currentSheet, row, col);
    auto i = workbook.findSheet(*sheet);
    if (!i) fail("#REF!");
    return reader.readCell(*i, row, col);
}

CellValue evaluate(const FormulaNode& node, const EvalContext& ctx) {
    checkStackRoom();
    switch (node.kind) {
        case Kind::Number: return CellValue::number(node.number);
        case Kind::String: return CellValue::text(node.text);
        case Kind::Boolean: return CellValue::boolean(node.boolean);
        case Kind::Blank: return {};
        case Kind::Error: fail(node.text);
        case Kind::Ref: return ctx.read(ctx.target(node), node.row, node.col);
        case Kind::Range: return ctx.read(ctx.target(node), node.r1, node.c1);
        case Kind::Unary: {
            double x = arithmeticOperand(evaluate(node.expr(), ctx));
            return CellValue::number(!node.op().empty() && node.op()[0] == '-' ? -x : x);
        }
        case Kind::Percent: {
            auto x = toNumber(evaluate(node.expr(), ctx));
            if (!x) fail("#VALUE!");
            return CellValue::number(*x / 100);
        }
        case Kind::Binary: return binary(node, ctx);
        case Kind::Call: return callFunction(node.name(), node.args, ctx);
    }
    return {};
}

}  // namespace qz
