// Unicode white space: the one definition that trimming, resolution and the
// writers' quoting decisions share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace korvel::detail {

/// The characters with the Unicode White_Space property: tab to carriage
/// return, space, U+0085, U+00A0, U+1680, U+2000..U+200A, U+2028, U+2029,
/// U+202F, U+205F and U+3000. (The information separators U+001C..U+001F
/// and the zero-width space U+200B are not white space.)
[[nodiscard]] constexpr bool is_unicode_space(uint32_t cp) {
  if (cp < 0x80) return cp == ' ' || (cp >= 0x09 && cp <= 0x0D);
  return cp == 0x85 || cp == 0xA0 || cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200A) ||
         cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F || cp == 0x3000;
}

/// Bytes of the white-space character that starts at byte `i` (<
/// text.size()) of `text`; 0 when none does. Ill-formed UTF-8 is never white
/// space.
[[nodiscard]] size_t unicode_space_at(std::string_view text, size_t i);

/// Bytes of the white-space character that ends just before byte `end` (>
/// 0) of `text`; 0 when none does.
[[nodiscard]] size_t unicode_space_before(std::string_view text, size_t end);

/// `text` without leading and trailing white space; any bytes are accepted.
[[nodiscard]] std::string_view trim_unicode_space(std::string_view text);

}  // namespace korvel::detail
