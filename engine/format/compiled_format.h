// A number-format code parsed once: its positive, negative and zero sections,
// each General, a number pattern or a date pattern, with its colour tag.
// formatValue keeps these in a bounded, thread-safe cache keyed by the code.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/format/date_pattern.h"
#include "engine/format/format_code.h"
#include "engine/format/format_dialect.h"
#include "engine/format/number_pattern.h"

namespace qz {

struct FormatSection {
    enum class Kind { General, Number, Date };
    Kind kind = Kind::General;
    std::optional<std::string> color;  // "#RRGGBB" from a colour tag
    NumberSection number;              // Kind::Number
    DateSection date;                  // Kind::Date
    std::optional<FormatCondition> condition;  // Text dialect: [<10] and the like
};

struct CompiledFormat {
    std::vector<FormatSection> sections;  // one to three
    FormatDialect dialect = FormatDialect::Display;
    // Text dialect: the section a text value is shown with (the fourth, or a
    // first one holding "@" or only literal text); none shows text as it is.
    std::optional<std::string> textSection;
};

CompiledFormat compileFormat(std::string_view code, FormatDialect dialect = FormatDialect::Display);

// The section a number is shown with (positive, negative or zero; in the
// Text dialect conditions decide first, and a value no condition admits
// shows in the General form).
const FormatSection& chooseSection(const CompiledFormat& format, double v);

// The displayed text of a number under a compiled code; date1904: serial
// days count from 1904-01-01.
std::string formatNumber(const CompiledFormat& format, double v, bool date1904 = false);

// The compiled code from the shared cache (compiled on first use).
std::shared_ptr<const CompiledFormat> cachedFormat(std::string_view code,
                                                   FormatDialect dialect = FormatDialect::Display);

// The same without taking a share: valid until this thread's next call of
// cachedFormat or recentFormat, which is all a single formatting call needs.
const CompiledFormat& recentFormat(std::string_view code, FormatDialect dialect = FormatDialect::Display);

}  // namespace qz
