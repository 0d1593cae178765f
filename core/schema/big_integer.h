// Exact decimal text of integers wider than 64 bits.
#pragma once

#include <string>
#include <string_view>

namespace korvel::schema::detail {

/// Decimal form of the unsigned digit string `digits` (all valid in `base`,
/// 2 to 16): "-" when `negative` and the value is not zero, then the digits
/// without leading zeros ("0" for zero).
std::string to_decimal(std::string_view digits, int base, bool negative);

}  // namespace korvel::schema::detail
