/*
 * Turns cell values into display text under a format code, and reads raw worksheet text into typed
 * cell values. formatValue and formatAsText both hand finite numbers to formatNumber with a
 * compiled format from recentFormat; formatAsText compiles in the Text dialect and also sends text
 * and booleans through the format's text section when it has one. formatColor picks the section a
 * number would be shown with and returns its colour tag. builtinFormat looks a code up by id in a
 * fixed table.
 */
#include "engine/format/numfmt.h"

#include <array>
#include <cmath>
#include <utility>

#include "engine/format/compiled_format.h"
#include "engine/format/format_code.h"
#include "engine/model/numeric_text.h"
#include "engine/model/text_trim.h"
#include "engine/model/ascii_case.h"

namespace qz {

// Only finite numbers reach a format. Null shows as empty, text as itself, booleans as TRUE or
// FALSE, errors as their code, and infinities or NaN as numberToText gives them.
std::string formatValue(const CellValue& value, std::string_view code, bool date1904) {
    switch (value.kind()) {
        case CellValue::Kind::Null: return {};
        case CellValue::Kind::Text: return value.asText();
        case CellValue::Kind::Boolean: return value.asBoolean() ? "TRUE" : "FALSE";
        case CellValue::Kind::Error: return value.asError().code;
        case CellValue::Kind::Number: break;
    }
    const double v = value.asNumber();
    if (!std::isfinite(v)) return numberToText(v);
    if (code.empty()) code = "General";
    return formatNumber(recentFormat(code), v, date1904);
}

std::string formatAsText(const CellValue& value, std::string_view code, bool date1904) {
    if (code.empty()) code = "General";
    // Compiled before the switch because text and booleans need its text section as well as
    // numbers.
    const CompiledFormat& format = recentFormat(code, FormatDialect::Text);
    std::string text;
    switch (value.kind()) {
        // Null stays empty and errors keep their code even when the format has a text section.
        case CellValue::Kind::Null: return {};
        case CellValue::Kind::Error: return value.asError().code;
        case CellValue::Kind::Text: text = value.asText(); break;
        case CellValue::Kind::Boolean: text = value.asBoolean() ? "TRUE" : "FALSE"; break;
        case CellValue::Kind::Number: {
            const double v = value.asNumber();
            if (!std::isfinite(v)) return numberToText(v);
            return formatNumber(format, v, date1904);
        }
    }
    // Without a text section, text and booleans show unchanged; for example TRUE under "0.00"
    // stays "TRUE".
    if (!format.textSection) return text;
    std::string out;
    renderTextSection(out, *format.textSection, text);
    return out;
}

std::optional<std::string> formatColor(const CellValue& value, std::string_view code) {
    // The code is passed as given here, without the General substitution the two functions above
    // make for an empty code.
    if (!value.isNumber() || !std::isfinite(value.asNumber())) return std::nullopt;
    return chooseSection(recentFormat(code), value.asNumber()).color;
}

std::optional<std::string> builtinFormat(int id) {
    static constexpr std::array<std::pair<int, std::string_view>, 27> kTable{{
        {0, "General"},
        {1, "0"},
        {2, "0.00"},
        {3, "#,##0"},
        {4, "#,##0.00"},
        {5, R"("$"#,##0_);\("$"#,##0\))"},
        {6, R"("$"#,##0_);[Red]\("$"#,##0\))"},
        {7, R"("$"#,##0.00_);\("$"#,##0.00\))"},
        {8, R"("$"#,##0.00_);[Red]\("$"#,##0.00\))"},
        {9, "0%"},
        {10, "0.00%"},
        {11, "0.00E+00"},
        {14, "m/d/yy"},
        {15, "d-mmm-yy"},
        {16, "d-mmm"},
        {17, "mmm-yy"},
        {18, "h:mm AM/PM"},
        {19, "h:mm:ss AM/PM"},
        {20, "h:mm"},
        {21, "h:mm:ss"},
        {22, "m/d/yy h:mm"},
        {37, "#,##0_);(#,##0)"},
        {38, "#,##0_);[Red](#,##0)"},
        {39, "#,##0.00_);(#,##0.00)"},
        {40, "#,##0.00_);[Red](#,##0.00)"},
        {45, "mm:ss"},
        {47, "mm:ss.0"},
    }};
    // A linear scan of 27 entries; ids such as 12, 13, 23 to 36, 41 to 44, 46 and anything above
    // 47 fall through to nullopt.
    for (const auto& [key, code] : kTable)
        if (key == id) return std::string(code);
    return std::nullopt;
}

CellValue valueFromFile(std::string_view text, std::optional<std::string_view> type) {
    // Empty text is null whatever its type, so the type checks below only see non-empty text.
    if (text.empty()) return CellValue::null();
    const std::string_view t = type.value_or("");
    if (t == "s" || t == "str" || t == "inlineStr") return CellValue::text(std::string(text));
    // Only "1" or "true" in any case is TRUE; every other text, "0" included, is FALSE.
    if (t == "b") return CellValue::boolean(text == "1" || ascii::equalsIgnoreCase(text, "true"));
    if (t == "e") return CellValue::error(text.empty() ? FormulaError(ErrorCode::Value) : FormulaError(std::string(text)));
    if (auto number = numericTextValue(text)) return CellValue::number(*number);
    // Text that does not read as a number but holds only Unicode white space becomes 0; any other
    // text stays text.
    if (trimUnicodeSpace(text).empty()) return CellValue::number(0);
    return CellValue::text(std::string(text));
}

}  // namespace qz
