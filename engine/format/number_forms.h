// Scientific and fraction renderings of a number pattern.
#pragma once

#include <string>

#include "engine/format/number_pattern.h"

namespace qz {

// a ≥ 0 as mantissa and exponent: the mantissa fills the digit pattern, and
// an exponent step above one gives engineering notation.
void appendScientific(std::string& out, double a, const DigitPattern& d, const ExponentPart& e);

// a ≥ 0 as a fraction with the closest denominator the placeholders allow
// (or the fixed one), after an optional whole number.
void appendFraction(std::string& out, double a, const DigitPattern& wholePattern, const FractionPart& fp);

}  // namespace qz
