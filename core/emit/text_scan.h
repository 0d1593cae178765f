// Code-point classification shared by the scalar writers (private).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace korvel::emit::detail {

/// One decoded code point. An invalid byte decodes as itself with length 1
/// and `valid` false.
struct CodePoint {
  uint32_t value;
  uint8_t length;
  bool valid;
};

inline CodePoint decode_at(std::string_view s, size_t i) {
  auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = b(i);
  if (c < 0x80) return {c, 1, true};
  size_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
  if (n == 0 || i + n > s.size()) return {c, 1, false};
  uint32_t v = c & (0x7F >> n);
  for (size_t k = 1; k < n; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) return {c, 1, false};
    v = (v << 6) | (b(i + k) & 0x3F);
  }
  return {v, static_cast<uint8_t>(n), true};
}

/// Control characters and non-characters: never written raw in a quoted or
/// plain scalar.
inline bool is_control(uint32_t cp) {
  return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || (cp & 0xFFFF) == 0xFFFE ||
         (cp & 0xFFFF) == 0xFFFF;
}

/// Characters a one-line quoted scalar cannot hold raw: controls (the tab
/// included), non-characters and the byte-order mark, which must not appear
/// inside a document.
inline bool is_unprintable(uint32_t cp) { return is_control(cp) || cp == 0xFEFF; }

/// True when `c` is a UTF-8 continuation byte.
inline bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace korvel::emit::detail
