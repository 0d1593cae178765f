/*
 * Converts a digit string in any base from 2 to 16 into exact decimal text. Base 10 only strips
 * leading zeros; other bases run a multiply-and-add over base-10^9 limbs.
 */
#include "schema/big_integer.h"

#include <cstdint>
#include <vector>

namespace korvel::schema::detail {

namespace {

int digit_of(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  // Any other byte is read as an uppercase hex digit, so callers must pass only valid digits.
  return c - 'A' + 10;
}

}  // namespace

std::string to_decimal(std::string_view digits, int base, bool negative) {
  size_t first = digits.find_first_not_of('0');
  if (first == std::string_view::npos) return "0";
  digits.remove_prefix(first);
  std::string out;
  if (base == 10) {
    out.reserve(digits.size() + 1);
    if (negative) out.push_back('-');
    out.append(digits);
    return out;
  }
  // Little-endian limbs of 10^9; each input digit multiplies and adds.
  constexpr uint32_t kLimb = 1000000000u;
  std::vector<uint32_t> limbs{0};
  for (char c : digits) {
    uint64_t carry = static_cast<uint64_t>(digit_of(c));
    for (uint32_t& limb : limbs) {
      uint64_t v = static_cast<uint64_t>(limb) * static_cast<uint64_t>(base) + carry;
      limb = static_cast<uint32_t>(v % kLimb);
      carry = v / kLimb;
    }
    if (carry) limbs.push_back(static_cast<uint32_t>(carry));
  }
  if (negative) out.push_back('-');
  out += std::to_string(limbs.back());
  for (size_t i = limbs.size() - 1; i-- > 0;) {
    std::string part = std::to_string(limbs[i]);
    // Limbs below the top one are zero-padded to nine digits: limbs {5, 1} print as "1000000005".
    out.append(9 - part.size(), '0');
    out += part;
  }
  return out;
}

}  // namespace korvel::schema::detail
