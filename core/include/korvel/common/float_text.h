// The decimal text of a double that every writer uses: the JSON reader's
// tree, the Python dumpers and NumPy arrays.
#pragma once

#include <string>

namespace korvel {

/// What a float text spells beyond its digits.
struct FloatSpelling {
  /// Integral values end in ".0" ("1.0", "-0.0"), so that the core schema
  /// reads the text back as a float, not an integer.
  bool point = false;
  /// Infinities and not-a-number as ".inf", "-.inf" and ".nan" instead of
  /// "inf", "-inf" and "NaN" (the core schema reads both).
  bool dotted_non_finite = false;
};

/// Appends the shortest decimal digits that read back as `value`, laid out
/// without an exponent: 1.5 -> "1.5", 1.0 -> "1", 1e23 -> "1" and 23 zeros
/// (not the exact binary value 99999999999999991611392), 5e-324 -> "0.",
/// 323 zeros and "5", -0.0 -> "-0". Non-finite values give "inf", "-inf"
/// and "NaN". `spelling` changes these defaults.
void append_float_text(std::string& out, double value, FloatSpelling spelling = {});

/// The same text as a new string.
[[nodiscard]] std::string float_text(double value, FloatSpelling spelling = {});

}  // namespace korvel
