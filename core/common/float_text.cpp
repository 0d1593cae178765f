// Shortest round-trip decimal text of a double, laid out without exponent.
#include "korvel/common/float_text.h"

#include <charconv>
#include <cmath>
#include <string_view>

namespace korvel {

void append_float_text(std::string& out, double value, FloatSpelling spelling) {
  if (std::isnan(value)) {
    out += spelling.dotted_non_finite ? ".nan" : "NaN";
    return;
  }
  if (std::isinf(value)) {
    if (value < 0) out += '-';
    out += spelling.dotted_non_finite ? ".inf" : "inf";
    return;
  }
  // std::to_chars in fixed notation gives the shortest text in that notation,
  // which for large values is their exact binary value (1e23 ->
  // "99999999999999991611392"). The shortest digits come from the scientific
  // form ("-1.2345e+02"); the point is placed here.
  char sci[32];
  const char* end = std::to_chars(sci, sci + sizeof sci, value, std::chars_format::scientific).ptr;
  const char* p = sci;
  if (*p == '-') out += *p++;
  char digits[20];  // at most 17 significant digits
  size_t count = 0;
  for (; *p != 'e'; ++p) {
    if (*p != '.') digits[count++] = *p;
  }
  ++p;
  if (*p == '+') ++p;
  int exponent = 0;
  std::from_chars(p, end, exponent);

  // value = 0.d1d2d3... * 10^(exponent + 1): `point` digits precede the point.
  const std::string_view d(digits, count);
  const long point = static_cast<long>(exponent) + 1;
  const auto n = static_cast<long>(count);
  if (point <= 0) {
    out += "0.";
    out.append(static_cast<size_t>(-point), '0');
    out += d;
  } else if (point >= n) {
    out += d;
    out.append(static_cast<size_t>(point - n), '0');
    if (spelling.point) out += ".0";
  } else {
    out += d.substr(0, static_cast<size_t>(point));
    out += '.';
    out += d.substr(static_cast<size_t>(point));
  }
}

std::string float_text(double value, FloatSpelling spelling) {
  std::string out;
  append_float_text(out, value, spelling);
  return out;
}

}  // namespace korvel
