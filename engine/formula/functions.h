// The function library: one table maps each upper-case name to its
// implementation, its argument count and its argument hint (the editor's
// catalogue reads the same table). Calls are bound to their row when the
// formula is parsed (makeCall).
#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "engine/formula/evaluator.h"

namespace qz {

using FunctionArgs = std::vector<NodePtr>;
// Functions receive their argument nodes unevaluated and evaluate them in the
// order their rule states (IF evaluates one branch only). There are at least
// minArgs of them; surplus ones are ignored.
using FunctionImpl = CellValue (*)(const FunctionArgs& args, const EvalContext& ctx);
// Functions whose result is a reference (OFFSET, INDIRECT) also give it as a
// ref or range node, so ranges they name can be summed, counted and looked up.
using ReferenceImpl = NodePtr (*)(const FunctionArgs& args, const EvalContext& ctx);

// What a call with fewer than minArgs arguments does.
enum class ShortCall : unsigned char {
    Value,    // fails with #VALUE! before any argument is evaluated
    Missing,  // runs; reading an argument that was not written fails with "NAME needs argument N"
};

struct FunctionInfo {
    std::string_view name;    // upper case, as called
    std::string_view args;    // argument hint, optional arguments in brackets
    std::string_view family;  // logical, information, lookup, math, statistical, text, date
    FunctionImpl impl;
    unsigned char minArgs = 0;
    ShortCall whenShort = ShortCall::Missing;
    bool isVolatile = false;  // reads more than its references (cell styles, file names, the clock, chance)
    ReferenceImpl reference = nullptr;
};

// Every function, sorted by name (AVG, another name for AVERAGE, included).
std::span<const FunctionInfo> functionTable();
// Whether the function reads its arguments only as values (so it can be
// handed a shared formula's nodes unmoved, with the context moving them).
bool readsArgumentValuesOnly(const FunctionInfo& f);
// Matched after upper-casing; nothing for an unknown name.
const FunctionInfo* findFunction(std::string_view name);

}  // namespace qz
