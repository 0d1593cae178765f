// The typed value of a plain scalar under a schema.
#pragma once

#include <cstdint>
#include <string>

namespace korvel::schema {

/// Result of resolving a scalar's text. Not stored in the tree.
///
/// `Str` carries no text: the value of a string is always the scalar's text,
/// unchanged, so the caller keeps using the text it passed in (no copy).
/// `BigInt` is an integer that the schema's integer syntax accepts but that
/// does not fit in 64 signed bits; `digits` holds it exactly, in `base` (8, 10
/// or 16, as written): an optional "-", then the digits without leading zeros,
/// ready for an arbitrary-precision integer parser. The digits stay in their
/// own base because converting a power-of-two base to decimal costs quadratic
/// time, while reading it into a binary integer is linear.
struct ScalarValue {
  enum class Kind : uint8_t { Null, Bool, Int, Float, Str, BigInt };

  Kind kind = Kind::Str;
  bool boolean = false;
  int64_t integer = 0;
  double real = 0.0;
  std::string digits;
  uint8_t base = 10;

  static ScalarValue null() { return ScalarValue{Kind::Null}; }
  static ScalarValue str() { return ScalarValue{Kind::Str}; }
  static ScalarValue of_bool(bool b) {
    ScalarValue v{Kind::Bool};
    v.boolean = b;
    return v;
  }
  static ScalarValue of_int(int64_t i) {
    ScalarValue v{Kind::Int};
    v.integer = i;
    return v;
  }
  static ScalarValue of_float(double d) {
    ScalarValue v{Kind::Float};
    v.real = d;
    return v;
  }
  static ScalarValue of_big_int(std::string digits, uint8_t base) {
    ScalarValue v{Kind::BigInt};
    v.digits = std::move(digits);
    v.base = base;
    return v;
  }
};

}  // namespace korvel::schema
