// Number texts shared by the writers.
#pragma once

#include <string>

namespace korvel::py {

/// The shortest decimal form that reads back as `value`, without exponent:
/// 1.5 -> "1.5", 1e20 -> "100000000000000000000", 1.0 -> "1", -0.0 -> "-0",
/// infinities "inf" / "-inf", not-a-number "NaN".
void append_shortest_float(std::string& out, double value);

}  // namespace korvel::py
