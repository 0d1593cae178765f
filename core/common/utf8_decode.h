// Decoding and validating UTF-8: the one definition of a well-formed
// character that every reader and writer of text applies.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace korvel::detail {

/// What starts at a position of a UTF-8 text. When a sequence has several
/// faults, the first in this order is reported: its lead byte, its
/// continuation bytes (or the text ending inside it), its shortest form, the
/// range of its code point.
enum class Utf8Status : uint8_t {
  Ok,
  BadLead,          ///< a continuation byte or F8..FF where a character should start
  BadContinuation,  ///< a byte after the lead that is not of the form 10xxxxxx
  Truncated,        ///< the text ends inside the sequence
  Overlong,         ///< a longer form than the code point needs (C0 80, E0 9F BF)
  Surrogate,        ///< U+D800..U+DFFF (ED A0 80 .. ED BF BF)
  TooLarge,         ///< above U+10FFFF (F4 90 80 80, F5..F7 leads)
};

/// One character decoded from UTF-8.
struct Utf8Char {
  /// The code point; U+FFFD, the replacement character, when not ok().
  uint32_t cp;
  uint8_t length;  ///< bytes of the character; 1 when not ok()
  Utf8Status status;

  [[nodiscard]] constexpr bool ok() const { return status == Utf8Status::Ok; }
};

/// True for the bytes 10xxxxxx that continue a multi-byte character.
[[nodiscard]] constexpr bool is_utf8_continuation(unsigned char byte) {
  return (byte & 0xC0) == 0x80;
}
[[nodiscard]] constexpr bool is_utf8_continuation(char byte) {
  return is_utf8_continuation(static_cast<unsigned char>(byte));
}

/// Decodes the character at `p[0]`, reading at most `n` (>= 1) bytes. A byte
/// that starts no well-formed character has length 1, so a caller that
/// passes ill-formed bytes through steps over them one at a time.
[[nodiscard]] inline Utf8Char decode_utf8(const unsigned char* p, size_t n) {
  const unsigned char lead = p[0];
  if (lead < 0x80) [[likely]] {
    return {lead, 1, Utf8Status::Ok};
  }
  const auto fail = [](Utf8Status status) { return Utf8Char{0xFFFD, 1, status}; };
  size_t width;
  uint32_t cp;
  if ((lead & 0xE0) == 0xC0) {
    width = 2;
    cp = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    width = 3;
    cp = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    width = 4;
    cp = lead & 0x07;
  } else {
    return fail(Utf8Status::BadLead);
  }
  // The bytes that are there are checked first, so a bad continuation byte
  // is reported as such even when the text also ends too early.
  const size_t present = width < n ? width : n;
  for (size_t k = 1; k < present; ++k) {
    if (!is_utf8_continuation(p[k])) return fail(Utf8Status::BadContinuation);
    cp = (cp << 6) | (p[k] & 0x3F);
  }
  if (present < width) return fail(Utf8Status::Truncated);
  constexpr uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kSmallest[width]) return fail(Utf8Status::Overlong);
  if (cp >= 0xD800 && cp <= 0xDFFF) return fail(Utf8Status::Surrogate);
  if (cp > 0x10FFFF) return fail(Utf8Status::TooLarge);
  return {cp, static_cast<uint8_t>(width), Utf8Status::Ok};
}

/// Decodes the character at byte `i` (< text.size()) of `text`.
[[nodiscard]] inline Utf8Char decode_utf8(std::string_view text, size_t i) {
  return decode_utf8(reinterpret_cast<const unsigned char*>(text.data()) + i, text.size() - i);
}

/// Where the character that ends just before byte `end` (> 0) starts: `end`
/// moved back over at most three continuation bytes and one more byte.
[[nodiscard]] constexpr size_t utf8_start_before(std::string_view text, size_t end) {
  size_t start = end - 1;
  for (int k = 0; k < 3 && start > 0 && is_utf8_continuation(text[start]); ++k) --start;
  return start;
}

/// True when all of `text` is well-formed UTF-8: shortest forms only, no
/// surrogate code points, nothing above U+10FFFF, no sequence cut short.
[[nodiscard]] inline bool is_valid_utf8(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    const Utf8Char c = decode_utf8(text, i);
    if (!c.ok()) return false;
    i += c.length;
  }
  return true;
}

}  // namespace korvel::detail
