// The error values the engine makes, and their texts as shown and stored.
#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace qz {

enum class ErrorCode : unsigned char { Div0, NA, Name, Null, Num, Ref, Value };

inline constexpr std::array<std::string_view, 7> kErrorTexts = {"#DIV/0!", "#N/A",   "#NAME?", "#NULL!",
                                                                "#NUM!",   "#REF!", "#VALUE!"};

constexpr std::string_view errorText(ErrorCode c) { return kErrorTexts[static_cast<std::size_t>(c)]; }

// The engine's code written exactly so; nothing for a file's own codes.
constexpr std::optional<ErrorCode> errorCodeOf(std::string_view text) {
    for (std::size_t i = 0; i < kErrorTexts.size(); ++i)
        if (kErrorTexts[i] == text) return static_cast<ErrorCode>(i);
    return std::nullopt;
}

}  // namespace qz
