// Which rules a format code is read with.
#pragma once

namespace qz {

// Display: how a cell shows its value. Text: how the TEXT function renders,
// following what the programs that write workbooks compute where the cell
// display keeps its own simpler rules: weekday and full month names, a single
// y, minutes written M, one-letter a/p, times rounded to the shown precision,
// conditions such as [<10], a text section with "@", and the General form
// in eleven characters.
enum class FormatDialect : unsigned char { Display, Text };

}  // namespace qz
