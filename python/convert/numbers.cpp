#include "convert/numbers.h"

#include <charconv>
#include <cmath>

namespace korvel::py {

void append_shortest_float(std::string& out, double value) {
  if (std::isnan(value)) {
    out += "NaN";
    return;
  }
  if (std::isinf(value)) {
    out += value < 0 ? "-inf" : "inf";
    return;
  }
  // Fixed notation of the shortest round-trip digits: at most 309 integer
  // digits plus sign, or a long fraction for tiny values.
  char buffer[400];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  if (ec != std::errc()) {
    end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
  }
  out.append(buffer, end);
}

}  // namespace korvel::py
