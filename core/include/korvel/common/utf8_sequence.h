// The shape of one well-formed UTF-8 sequence, as its lead byte fixes it:
// the one rule the byte checkers of the readers share.
#pragma once

#include <cstddef>

namespace korvel {

/// A sequence's length and the range its second byte must fall in, which
/// rules out overlong forms, surrogates and code points above U+10FFFF at
/// the earliest byte. `width` 0: the byte starts no sequence (a continuation
/// byte, C0, C1, F5..FF); 1 for ASCII.
struct Utf8SequenceRule {
  size_t width;
  unsigned char low;
  unsigned char high;
};

[[nodiscard]] constexpr Utf8SequenceRule utf8_sequence_rule(unsigned char lead) {
  if (lead < 0x80) return {1, 0, 0};
  if (lead >= 0xC2 && lead <= 0xDF) return {2, 0x80, 0xBF};
  if (lead >= 0xE0 && lead <= 0xEF) {
    return {3, static_cast<unsigned char>(lead == 0xE0 ? 0xA0 : 0x80),
            static_cast<unsigned char>(lead == 0xED ? 0x9F : 0xBF)};
  }
  if (lead >= 0xF0 && lead <= 0xF4) {
    return {4, static_cast<unsigned char>(lead == 0xF0 ? 0x90 : 0x80),
            static_cast<unsigned char>(lead == 0xF4 ? 0x8F : 0xBF)};
  }
  return {0, 0, 0};
}

}  // namespace korvel
