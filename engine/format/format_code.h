// Reading the text of a number-format code: sections, bracket tags, colour
// tags and the date-section test. Shared by the number and date compilers.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qz {

// Sections separated by ";" outside double quotes, square brackets and
// backslash escapes. Always at least one (possibly empty) section.
std::vector<std::string_view> splitSections(std::string_view code);

// "General" in any letter case with surrounding white space, or exactly "@".
bool isGeneralSection(std::string_view section);

// The colour of a colour tag's inner text (Red, Black, Blue, Green, White,
// Magenta, Yellow, Cyan in any case) as "#RRGGBB".
std::optional<std::string> colorTagColor(std::string_view tagInner);

// The first colour tag of a section outside quoted text, as "#RRGGBB".
std::optional<std::string> sectionColor(std::string_view section);

// Elapsed-time tags [h], [mm], [ss] ...: the field letter (lower case) when
// the tag's inner text is one letter h, m or s repeated.
std::optional<char> elapsedTagLetter(std::string_view tagInner);

// A date or time section: outside quoted text, bracket tags and escaped
// characters it has y, d, h or s (either case) or a lower-case m, or it holds
// an elapsed-time tag.
bool isDateSection(std::string_view section);

// A condition tag such as [<10], [>=1000] or [<> 0] that picks a section.
struct FormatCondition {
    enum class Op : unsigned char { Less, LessEqual, Greater, GreaterEqual, Equal, NotEqual };
    Op op = Op::Equal;
    double value = 0;
    bool holds(double v) const;
};

// The first condition tag of a section, outside quoted text.
std::optional<FormatCondition> sectionCondition(std::string_view section);

// Whether "@" (the text placeholder) occurs outside quoted text, escapes and bracket tags.
bool hasTextPlaceholder(std::string_view section);

// Appends a section as shown for a text value: literals as written, "@" as
// the text, "_x" as a space, "*" dropped, bracket tags left out.
void renderTextSection(std::string& out, std::string_view section, std::string_view text);

// Position of the closing quote or bracket for an opening one at `open`;
// npos when unclosed.
std::size_t closingQuote(std::string_view text, std::size_t open);
std::size_t closingBracket(std::string_view text, std::size_t open);

}  // namespace qz
