// Number sections of a format code, compiled once: the literal text around
// the first digit pattern and how to fill that pattern with a number.
#pragma once

#include <string>
#include <string_view>

#include "engine/format/format_dialect.h"

namespace qz {

// The digit placeholders of one pattern ("#,##0.00", "0,", "?.0?" ...).
struct DigitPattern {
    int intPlaces = 0;           // "0", "#" and "?" before the point
    int intZeros = 0;            // "0" before the point: minimum integer digits
    int intSpaces = 0;           // "?" before the point: further positions shown as spaces
    bool intOnlySpaces = false;  // the integer part is only "?": a zero integer shows as spaces
    bool thousands = false;      // a "," between digit positions
    int scale = 0;               // trailing commas: the value is divided by 1000 for each
    bool hasFraction = false;
    int fracDigits = 0;  // "0", "#" and "?" after the point
    int fracZeros = 0;   // "0" after the point: decimals always shown
    int fracSpaces = 0;  // "?" after the point: dropped trailing zeros shown as spaces
    bool keepPoint = false;  // Text dialect: the point stays when no decimal is left ("1234.")
};

// Scientific notation after a digit pattern: E+00, E-0 ...
struct ExponentPart {
    char letter = 'E';
    bool alwaysSign = false;  // "E+": a plus sign for positive exponents
    int minDigits = 1;
    int step = 1;  // "##0.0E+0": the exponent is a multiple of the integer places
};

// A fraction "# ?/?", "?/8", "0 00/00".
struct FractionPart {
    bool whole = false;        // a whole-number pattern comes before the numerator
    std::string between;       // text between the whole number and the numerator
    std::string numerator;     // placeholders
    std::string denominator;   // placeholders, or the digits of a fixed denominator
    long long fixedDenominator = 0;
};

struct NumberSection {
    enum class Form { Literal, Digits, Scientific, Fraction, GeneralWord };
    Form form = Form::Literal;
    bool percent = false;     // value × 100 and one "%" at the end
    int percentsInPlace = 0;  // Text dialect: each "%" scales by 100 and stays where written
    std::string before;       // text before the number (the whole text for Literal)
    std::string after;        // text after the number
    bool showsSign = false;   // the literals hold "-" or a "(" … ")" pair
    DigitPattern digits;      // Digits, Scientific (mantissa), Fraction (whole part)
    ExponentPart exponent;
    FractionPart fraction;
};

// Compiles a section that is neither General nor a date section. The Text
// dialect keeps every "%" in place, reads a "," before the first digit as
// text and keeps a point no decimal follows.
NumberSection compileNumberSection(std::string_view section, FormatDialect dialect = FormatDialect::Display);

// Appends the text of v under the section (the pattern filler).
void renderNumberSection(std::string& out, const NumberSection& s, double v);

// The digits of a ≥ 0 under a digit pattern (rounding, thousands, decimals).
void appendDigits(std::string& out, double a, const DigitPattern& d);

// Integer digits (no sign, no padding) and exactly fracDigits decimals laid
// into the pattern's positions, separators and trimmed decimals.
void appendDigitText(std::string& out, std::string_view intText, std::string_view fracText, const DigitPattern& d);

}  // namespace qz
