// Code-point classification shared by the scalar writers (private).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/utf8_decode.h"

namespace korvel::emit::detail {

using korvel::detail::decode_utf8;
using korvel::detail::is_utf8_continuation;
using korvel::detail::Utf8Char;

/// Control characters and non-characters: never written raw in a quoted or
/// plain scalar.
inline bool is_control(uint32_t cp) {
  return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || (cp & 0xFFFF) == 0xFFFE ||
         (cp & 0xFFFF) == 0xFFFF;
}

/// Characters a one-line quoted scalar cannot hold raw: controls (the tab
/// included), non-characters and the byte-order mark, which must not appear
/// inside a document.
inline bool is_unprintable(uint32_t cp) {
  return is_control(cp) || cp == 0xFEFF;
}

// PERF: word-at-a-time scanning. Each helper marks the high bit of byte
// lanes that match; only whether any lane matches is used, which is exact.
inline uint64_t lanes(uint8_t b) {
  return 0x0101010101010101ull * b;
}
inline uint64_t lanes_below(uint64_t x, uint8_t n) {
  return (x - lanes(n)) & ~x & lanes(0x80);
}
inline uint64_t lanes_equal(uint64_t x, uint8_t c) {
  return lanes_below(x ^ lanes(c), 1);
}

/// The index of the first byte at or after `i` that is not printable ASCII
/// (below 0x20, 0x7F, or non-ASCII), or, with `quote_specials`, is one of
/// the bytes a double-quoted scalar escapes: '"', '/', '\\'.
inline size_t skip_printable_ascii(std::string_view s, size_t i, bool quote_specials = false) {
  const char* p = s.data();
  while (i + 8 <= s.size()) {
    uint64_t x;
    __builtin_memcpy(&x, p + i, 8);
    uint64_t hit = (x & lanes(0x80)) | lanes_below(x, 0x20) | lanes_equal(x, 0x7F);
    if (quote_specials) hit |= lanes_equal(x, '"') | lanes_equal(x, '/') | lanes_equal(x, '\\');
    if (hit != 0) break;
    i += 8;
  }
  for (; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(p[i]);
    if (c < 0x20 || c >= 0x7F) break;
    if (quote_specials && (c == '"' || c == '/' || c == '\\')) break;
  }
  return i;
}

}  // namespace korvel::emit::detail
