// ASCII case folding shared by the format readers in this folder: format
// codes, their keywords and colour names match without regard to case.
#pragma once

#include <cstddef>
#include <string_view>

namespace qz::ascii {

inline char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

inline bool equalsIgnoreCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

}  // namespace qz::ascii
