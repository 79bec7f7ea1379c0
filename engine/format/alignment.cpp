/*
 * Picks a cell's drawn horizontal alignment: an explicit setting stands, and General depends on
 * the value's type.
 */
#include "engine/format/alignment.h"

namespace qz {

HorizontalAlign displayAlignment(const CellValue& value, HorizontalAlign hAlign) {
    if (hAlign != HorizontalAlign::General) return hAlign;
    return value.isNumber() || value.isError() ? HorizontalAlign::Right : HorizontalAlign::Left;
}

}  // namespace qz
