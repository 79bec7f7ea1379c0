#include "engine/format/alignment.h"

namespace qz {

std::string_view displayAlignment(const CellValue& value, std::string_view hAlign) {
    if (hAlign != "general") return hAlign;
    return value.isNumber() || value.isError() ? "right" : "left";
}

}  // namespace qz
