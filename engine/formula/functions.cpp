#include "engine/formula/functions.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

#include "engine/formula/coerce.h"
#include "engine/formula/functions_impl.h"
#include "engine/model/ascii_case.h"

namespace qz {

namespace {

using namespace fn;

// Sorted by name: findFunction searches it by halves.
constexpr std::array<FunctionInfo, 25> kFunctions{{
    {"ABS", "number", "math", fnAbs},
    {"AND", "logical1, [logical2], ...", "logical", fnAnd},
    {"AVERAGE", "value1, [value2], ...", "statistical", fnAverage},
    {"AVG", "value1, [value2], ...", "statistical", fnAverage},
    {"CELL", "info_type, [reference]", "information", fnCell},
    {"COLORFUNCTION", "reference, range, [sum]", "math", fnColorFunction},
    {"COUNT", "value1, [value2], ...", "statistical", fnCount},
    {"COUNTA", "value1, [value2], ...", "statistical", fnCountA},
    {"COUNTIF", "range, criteria", "statistical", fnCountIf},
    {"FIND", "find_text, within_text, [start_num]", "text", fnFind},
    {"IF", "logical_test, [value_if_true], [value_if_false]", "logical", fnIf},
    {"IFERROR", "value, [value_if_error]", "logical", fnIfError},
    {"LEFT", "text, [num_chars]", "text", fnLeft},
    {"LEN", "text", "text", fnLen},
    {"MAX", "number1, [number2], ...", "statistical", fnMax},
    {"MIN", "number1, [number2], ...", "statistical", fnMin},
    {"N", "value", "information", fnN},
    {"NOT", "logical", "logical", fnNot},
    {"OR", "logical1, [logical2], ...", "logical", fnOr},
    {"RIGHT", "text, [num_chars]", "text", fnRight},
    {"ROUND", "number, [num_digits]", "math", fnRound},
    {"SEARCH", "find_text, within_text, [start_num]", "text", fnSearch},
    {"SUM", "number1, [number2], ...", "math", fnSum},
    {"SUMIF", "range, criteria, [sum_range]", "math", fnSumIf},
    {"T", "value", "text", fnT},
}};

// Entries by first letter: [begin, end) in kFunctions. Every call goes through
// here, so a lookup compares a few names of the right first letter only.
struct LetterRanges {
    std::array<std::pair<std::uint8_t, std::uint8_t>, 26> range{};
    constexpr LetterRanges() {
        for (std::size_t i = 0; i < kFunctions.size(); ++i) {
            auto& r = range[static_cast<std::size_t>(kFunctions[i].name[0] - 'A')];
            if (r.first == r.second) r.first = static_cast<std::uint8_t>(i);
            r.second = static_cast<std::uint8_t>(i + 1);
        }
    }
};
constexpr LetterRanges kByLetter;

const FunctionInfo* lookup(std::string_view name) {
    if (name.empty() || name[0] < 'A' || name[0] > 'Z') return nullptr;
    auto [b, e] = kByLetter.range[static_cast<std::size_t>(name[0] - 'A')];
    for (std::size_t i = b; i < e; ++i)
        if (kFunctions[i].name.size() == name.size() && kFunctions[i].name == name) return &kFunctions[i];
    return nullptr;
}

}  // namespace

std::span<const FunctionInfo> functionTable() { return kFunctions; }

const FunctionInfo* findFunction(std::string_view name) {
    // Parsed names are upper case already; only others pay for a copy.
    if (const FunctionInfo* f = lookup(name)) return f;
    if (std::none_of(name.begin(), name.end(), [](char c) { return c >= 'a' && c <= 'z'; })) return nullptr;
    return lookup(ascii::upper(name));
}

CellValue callFunction(std::string_view name, const FunctionArgs& args, const EvalContext& ctx) {
    const FunctionInfo* f = findFunction(name);
    if (!f) throw FormulaError("#NAME?", ascii::upper(name));
    return f->impl(args, ctx);
}

namespace fn {

const FormulaNode& arg(const FunctionArgs& args, std::size_t i, std::string_view name) {
    if (i >= args.size() || !args[i])
        throw MissingArgument(std::string(name) + " needs argument " + std::to_string(i + 1));
    return *args[i];
}

CellValue evalArg(const FunctionArgs& args, std::size_t i, std::string_view name, const EvalContext& ctx) {
    return ctx.eval(arg(args, i, name));
}

}  // namespace fn

}  // namespace qz
