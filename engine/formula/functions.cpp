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

// Sorted by name (findFunction relies on it). After the hint and the
// family: the least argument count, what a shorter call does, and whether the
// function is volatile.
constexpr ShortCall V = ShortCall::Value;
constexpr ShortCall M = ShortCall::Missing;
constexpr std::array<FunctionInfo, 25> kFunctions{{
    {"ABS", "number", "math", fnAbs, 1, M},
    {"AND", "logical1, [logical2], ...", "logical", fnAnd},
    {"AVERAGE", "value1, [value2], ...", "statistical", fnAverage},
    {"AVG", "value1, [value2], ...", "statistical", fnAverage},
    {"CELL", "info_type, [reference]", "information", fnCell, 1, V, true},
    {"COLORFUNCTION", "reference, range, [sum]", "math", fnColorFunction, 2, V, true},
    {"COUNT", "value1, [value2], ...", "statistical", fnCount},
    {"COUNTA", "value1, [value2], ...", "statistical", fnCountA},
    {"COUNTIF", "range, criteria", "statistical", fnCountIf, 2, V},
    {"FIND", "find_text, within_text, [start_num]", "text", fnFind, 2, M},
    {"IF", "logical_test, [value_if_true], [value_if_false]", "logical", fnIf, 1, M},
    {"IFERROR", "value, [value_if_error]", "logical", fnIfError, 1, V},
    {"LEFT", "text, [num_chars]", "text", fnLeft, 1, M},
    {"LEN", "text", "text", fnLen, 1, M},
    {"MAX", "number1, [number2], ...", "statistical", fnMax},
    {"MIN", "number1, [number2], ...", "statistical", fnMin},
    {"N", "value", "information", fnN, 1, M},
    {"NOT", "logical", "logical", fnNot, 1, M},
    {"OR", "logical1, [logical2], ...", "logical", fnOr},
    {"RIGHT", "text, [num_chars]", "text", fnRight, 1, M},
    {"ROUND", "number, [num_digits]", "math", fnRound, 1, M},
    {"SEARCH", "find_text, within_text, [start_num]", "text", fnSearch, 2, M},
    {"SUM", "number1, [number2], ...", "math", fnSum},
    {"SUMIF", "range, criteria, [sum_range]", "math", fnSumIf, 2, V},
    {"T", "value", "text", fnT, 1, M},
}};

// Entries by first letter: [begin, end) in kFunctions. Every parsed call is
// bound through here, so a lookup compares a few names of the right first letter only.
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

std::shared_ptr<CallNode> makeCall(std::string_view name, std::vector<NodePtr> args) {
    auto n = std::make_shared<CallNode>();
    n->name = ascii::upper(name);
    n->function = findFunction(n->name);
    n->written = args.size();
    n->args = std::move(args);
    const FunctionInfo* f = n->function;
    if (f && n->written < f->minArgs) {
        if (f->whenShort == ShortCall::Value) {
            n->tooFewArguments = true;
        } else {
            for (std::size_t i = n->written; i < f->minArgs; ++i) {
                auto missing = std::make_shared<MissingNode>();
                missing->message = n->name + " needs argument " + std::to_string(i + 1);
                n->args.push_back(std::move(missing));
            }
        }
    }
    return n;
}

}  // namespace qz
