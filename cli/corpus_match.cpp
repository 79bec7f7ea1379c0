/*
 * Compares each formula cell's recalculated value with the result the file stored, counting
 * matches and misses and leaving volatile formulas out. For each cell, compareWithCached parses
 * the formula into a tree. gather then collects, in one pre-order walk, the calls and operators
 * the tree holds. Those facts choose the miss's cause, and subject charges a difference to a
 * function outside the basic list first. The workbook must already be recalculated.
 */
#include "cli/corpus_match.h"

#include <array>
#include <string_view>

#include "engine/formula/ast.h"
#include "engine/formula/coerce.h"
#include "engine/formula/functions.h"
#include "engine/formula/parser.h"
#include "engine/formula/shared_formula.h"
#include "engine/model/address.h"
#include "engine/recalc/pass.h"
#include "engine/recalc/recalc.h"

namespace qz::cli {

namespace {

// Results that depend on the clock, on chance or on references built at run
// time: the cached value cannot be expected again.
constexpr std::array<std::string_view, 6> kVolatile = {"TODAY", "NOW", "RAND", "RANDBETWEEN", "OFFSET", "INDIRECT"};

// The basic set every workbook has always computed; a difference in a formula
// that also calls a newer function is more likely that function's.
constexpr std::array<std::string_view, 25> kBasic = {
    "SUM", "SUMIF", "COUNTIF", "COUNTA", "COUNT", "AVERAGE", "AVG", "MAX", "MIN", "IFERROR", "IF", "RIGHT", "LEFT",
    "LEN", "FIND", "SEARCH", "CELL", "COLORFUNCTION", "ABS", "ROUND", "AND", "OR", "NOT", "N", "T"};

bool among(std::string_view name, auto const& list) {
    for (std::string_view n : list)
        if (n == name) return true;
    return false;
}

// A resolved call reports its registered function's name. An unresolved one keeps its written name
// with any leading _XLFN. or _XLWS. cut, so _XLFN.FOO is reported as FOO.
std::string_view callName(const CallNode& call) {
    if (call.function) return call.function->name;
    std::string_view n = call.name;
    for (std::string_view prefix : {std::string_view("_XLFN."), std::string_view("_XLWS.")})
        if (n.substr(0, prefix.size()) == prefix) n.remove_prefix(prefix.size());
    return n;
}

// What a formula's tree holds, gathered in one walk (pre-order).
struct TreeFacts {
    bool isVolatile = false;
    bool hasOperator = false;
    std::string firstCall, firstNewerCall, unknownCall;
};

// Facts are recorded before the children are visited, so firstCall is the outermost, leftmost
// call. For IF(SUM(A1),MAX(B1)) it is IF, and firstNewerCall stays empty since all three are
// basic. Null arguments are skipped.
void gather(const FormulaNode& node, TreeFacts& facts) {
    switch (node.kind) {
        case FormulaNode::Kind::Call: {
            const auto& call = node.as<CallNode>();
            std::string_view name = callName(call);
            if (among(name, kVolatile)) facts.isVolatile = true;
            if (facts.firstCall.empty()) facts.firstCall = name;
            if (facts.firstNewerCall.empty() && !among(name, kBasic)) facts.firstNewerCall = name;
            if (!call.function && facts.unknownCall.empty()) facts.unknownCall = name;
            break;
        }
        case FormulaNode::Kind::Unary:
        case FormulaNode::Kind::Binary:
        case FormulaNode::Kind::Percent: facts.hasOperator = true; break;
        default: break;
    }
    for (const NodePtr& arg : node.args)
        if (arg) gather(*arg, facts);
}

// Picks the subject in order: a newer function, then the first call, then "operators" or, with
// neither, a bare reference such as =A1.
std::string subject(const TreeFacts& facts) {
    if (!facts.firstNewerCall.empty()) return facts.firstNewerCall;
    if (!facts.firstCall.empty()) return facts.firstCall;
    return facts.hasOperator ? "operators" : "reference";
}

// A value as the report shows it: text quoted, so "1" and 1 differ.
std::string shown(const CellValue& v) {
    if (v.isText()) return '"' + v.asText() + '"';
    return toTextOrCode(v);
}

}  // namespace

WorkbookMatch compareWithCached(const Workbook& wb) {
    WorkbookMatch out;
    for (std::size_t s = 0; s < wb.sheetCount(); ++s) {
        const Sheet& sheet = wb.sheet(s);
        for (const Cell& cell : sheet.cells) {
            if (!cell.hasFormula() || !hasStoredResult(cell)) continue;
            NodePtr tree;
            std::string parseFailure;
            // A parse failure is kept as text rather than rethrown, so one bad formula becomes a
            // miss and the walk goes on. Such a cell still counts as compared and may still match.
            try {
                tree = formulaTree(cell.formula);
            } catch (const FormulaError& e) {
                parseFailure = e.message;
            } catch (const std::exception& e) {
                parseFailure = e.what();
            }
            TreeFacts facts;
            if (tree) gather(*tree, facts);
            // Volatile formulas are counted apart and never enter compared, so the match rate
            // covers only results that can repeat.
            if (facts.isVolatile) {
                ++out.volatileLeftOut;
                continue;
            }
            ++out.compared;
            if (valuesMatch(cell.value, *cell.cached)) {
                ++out.matched;
                continue;
            }
            // Causes are tried in order: parse failure, an unresolved function name, an error
            // result with the subject it arose in, and otherwise a plain value difference.
            std::string cause;
            if (!tree) cause = "parse: " + parseFailure;
            else if (!facts.unknownCall.empty()) cause = "#NAME? " + facts.unknownCall;
            else if (cell.value.isError()) {
                const FormulaError& e = cell.value.asError();
                cause = e.code + " in " + subject(facts);
                // An unknown name read through another cell says which name.
                if (e.code == "#NAME?" && !e.message.empty() && e.message != e.code) cause += " (" + e.message + ")";
            }
            else cause = subject(facts) + ": value differs";
            out.misses.push_back({std::move(cause), sheet.name + "!" + cellKey(cell.row, cell.col), cell.formulaText(),
                                  shown(cell.value), shown(*cell.cached)});
        }
    }
    return out;
}

}  // namespace qz::cli
