// The function library: one table maps each upper-case name to its
// implementation and its argument hint (the editor's catalogue reads the same
// table), and callFunction dispatches through it.
#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "engine/formula/evaluator.h"

namespace qz {

using FunctionArgs = std::vector<NodePtr>;
// Functions receive their argument nodes unevaluated and evaluate them in the
// order their rule states (IF evaluates one branch only).
using FunctionImpl = CellValue (*)(const FunctionArgs& args, const EvalContext& ctx);

struct FunctionInfo {
    std::string_view name;    // upper case, as called
    std::string_view args;    // argument hint, optional arguments in brackets
    std::string_view family;  // logical, math, statistical, text, information
    FunctionImpl impl;
};

// Every function, sorted by name (AVG, another name for AVERAGE, included).
std::span<const FunctionInfo> functionTable();
// Matched after upper-casing; nothing for an unknown name.
const FunctionInfo* findFunction(std::string_view name);

// Calls a function; an unknown name fails with #NAME? whose message is the
// upper-cased name.
CellValue callFunction(std::string_view name, const FunctionArgs& args, const EvalContext& ctx);

}  // namespace qz
