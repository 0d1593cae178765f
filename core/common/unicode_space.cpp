/*
 * Finds Unicode white space at either end of UTF-8 text: each probe measures one character,
 * testing ASCII byte-wise, and trim_unicode_space repeats them from both ends until a non-space
 * stops it; an all-space text comes back empty.
 */
#include "common/unicode_space.h"

#include "common/utf8_decode.h"

namespace korvel::detail {

size_t unicode_space_at(std::string_view text, size_t i) {
  const auto c = static_cast<unsigned char>(text[i]);
  // PERF: ASCII needs no decoding.
  if (c < 0x80) [[likely]] {
    return is_unicode_space(c) ? 1 : 0;
  }
  const Utf8Char ch = decode_utf8(text, i);
  return ch.ok() && is_unicode_space(ch.cp) ? ch.length : 0;
}

size_t unicode_space_before(std::string_view text, size_t end) {
  const auto c = static_cast<unsigned char>(text[end - 1]);
  if (c < 0x80) [[likely]] {
    return is_unicode_space(c) ? 1 : 0;
  }
  const size_t start = utf8_start_before(text, end);
  const Utf8Char ch = decode_utf8(text, start);
  // The length check rejects a character that starts further back but does not end exactly at
  // `end`.
  return ch.ok() && ch.length == end - start && is_unicode_space(ch.cp) ? ch.length : 0;
}

std::string_view trim_unicode_space(std::string_view text) {
  while (!text.empty()) {
    const size_t n = unicode_space_at(text, 0);
    if (n == 0) break;
    text.remove_prefix(n);
  }
  while (!text.empty()) {
    const size_t n = unicode_space_before(text, text.size());
    if (n == 0) break;
    text.remove_suffix(n);
  }
  return text;
}

}  // namespace korvel::detail
