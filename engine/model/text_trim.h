// White space trimming shared by the address readers, typed input and the
// formats. Pure.
#pragma once

#include <string_view>

namespace qz {

// Unicode white space as trimmed by the engine (spaces, tabs, line breaks, no-break and other spaces).
std::string_view trimUnicodeSpace(std::string_view text);
// ASCII white space trim as used by address readers.
std::string_view trimSpace(std::string_view text);

}  // namespace qz
