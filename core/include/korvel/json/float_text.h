// Decimal text of a double without exponent.
#pragma once

#include <string>

namespace korvel::json {

/// The shortest decimal digits that read back as `value`, laid out without an
/// exponent and without a trailing ".0": 1.0 -> "1", 1.5 -> "1.5",
/// 1e300 -> "1" followed by 300 zeros, 5e-324 -> "0.000...005", -0.0 -> "-0".
/// Non-finite values give "inf", "-inf" and "NaN".
std::string float_text(double value);

}  // namespace korvel::json
