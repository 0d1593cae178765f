/*
 * Recognises UTF-16 or UTF-32 input by its byte order mark and transcodes it to UTF-8 in a single
 * pass, one code unit at a time. Decoding stops at the first malformed unit, and the error message
 * names that unit's byte offset. Input without such a mark gives nullopt and goes down the UTF-8
 * path.
 */
#include "load/wide_unicode.h"

#include <cstdint>

namespace korvel::py {

namespace {

enum class Encoding { Utf16Le, Utf16Be, Utf32Le, Utf32Be };

std::optional<Encoding> encoding_of(std::string_view b) {
  auto at = [&](size_t i) { return static_cast<unsigned char>(b[i]); };
  // The UTF-32 checks must come first: the UTF-32 little-endian mark begins with the same two
  // bytes as the UTF-16 little-endian one.
  if (b.size() >= 4 && at(0) == 0x00 && at(1) == 0x00 && at(2) == 0xFE && at(3) == 0xFF) {
    return Encoding::Utf32Be;
  }
  if (b.size() >= 4 && at(0) == 0xFF && at(1) == 0xFE && at(2) == 0x00 && at(3) == 0x00) {
    return Encoding::Utf32Le;
  }
  if (b.size() >= 2 && at(0) == 0xFE && at(1) == 0xFF) return Encoding::Utf16Be;
  if (b.size() >= 2 && at(0) == 0xFF && at(1) == 0xFE) return Encoding::Utf16Le;
  return std::nullopt;
}

// Builds the unit most significant byte first, reading the bytes backwards for little-endian;
// bytes 41 00 at width 2 give 0x0041.
uint32_t unit_at(std::string_view b, size_t i, size_t width, bool big_endian) {
  uint32_t unit = 0;
  for (size_t k = 0; k < width; ++k) {
    const uint32_t byte = static_cast<unsigned char>(b[i + (big_endian ? k : width - 1 - k)]);
    unit = (unit << 8) | byte;
  }
  return unit;
}

// A code point takes one to four bytes, and every multi-byte branch shares the final continuation
// byte: U+00E9 gives 0xC3 then 0xA9.
void append_utf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
    return;
  }
  if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
  }
  out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
}

std::string at_index(const char* what, size_t i) {
  return std::string(what) + " at byte " + std::to_string(i);
}

WideDecoding decode(std::string_view b, Encoding encoding) {
  const bool utf16 = encoding == Encoding::Utf16Le || encoding == Encoding::Utf16Be;
  const bool big_endian = encoding == Encoding::Utf16Be || encoding == Encoding::Utf32Be;
  const size_t width = utf16 ? 2 : 4;
  WideDecoding out;
  out.utf8.reserve(b.size());
  for (size_t i = 0; i < b.size();) {
    // Leftover bytes shorter than one unit are reported at the offset where they begin.
    if (b.size() - i < width) {
      out.error = at_index(utf16 ? "truncated UTF-16 code unit" : "truncated UTF-32 code unit", i);
      return out;
    }
    uint32_t cp = unit_at(b, i, width, big_endian);
    const size_t start = i;
    i += width;
    if (utf16 && cp >= 0xD800 && cp <= 0xDBFF) {
      // A missing low unit reads as 0, which falls outside the low-surrogate range, so a high
      // surrogate at the very end is reported as unpaired.
      const uint32_t low = b.size() - i >= 2 ? unit_at(b, i, 2, big_endian) : 0;
      if (low < 0xDC00 || low > 0xDFFF) {
        out.error = at_index("unpaired UTF-16 surrogate", start);
        return out;
      }
      // D83D followed by DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
      i += 2;
    } else if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) {
      out.error =
          at_index(utf16 ? "unpaired UTF-16 surrogate" : "invalid UTF-32 code point", start);
      return out;
    }
    append_utf8(out.utf8, cp);
  }
  return out;
}

}  // namespace

std::optional<WideDecoding> decode_wide_unicode(std::string_view bytes) {
  const std::optional<Encoding> encoding = encoding_of(bytes);
  if (!encoding) return std::nullopt;
  return decode(bytes, *encoding);
}

}  // namespace korvel::py
