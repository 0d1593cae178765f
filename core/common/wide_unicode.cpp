/*
 * Converts UTF-16 or UTF-32 into UTF-8, the encoding and byte order picked from a byte-order mark.
 * WideDecoder takes the input in pieces: each decode call appends what it can, holds back a cut
 * code unit or an unfinished surrogate pair for the next call, and after the first failure keeps
 * the message, with its offset in the whole input, and rejects later calls. decode_wide_unicode
 * runs one decoder over a complete buffer.
 */
#include "korvel/common/wide_unicode.h"

namespace korvel {

namespace {

uint32_t unit_at(std::string_view b, size_t i, size_t width, bool big_endian) {
  uint32_t unit = 0;
  for (size_t k = 0; k < width; ++k) {
    // Example: little-endian UTF-16 bytes FF FE are read from index 1 then 0, giving 0xFEFF.
    const uint32_t byte = static_cast<unsigned char>(b[i + (big_endian ? k : width - 1 - k)]);
    unit = (unit << 8) | byte;
  }
  return unit;
}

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

std::string at_index(const char* what, uint64_t i) {
  return std::string(what) + " at byte " + std::to_string(i);
}

}  // namespace

// The UTF-32 LE mark FF FE 00 00 starts with the UTF-16 LE mark FF FE, so the four-byte marks are
// tested first.
std::optional<WideEncoding> wide_encoding_of(std::string_view b) {
  auto at = [&](size_t i) { return static_cast<unsigned char>(b[i]); };
  if (b.size() >= 4 && at(0) == 0x00 && at(1) == 0x00 && at(2) == 0xFE && at(3) == 0xFF) {
    return WideEncoding::Utf32Be;
  }
  if (b.size() >= 4 && at(0) == 0xFF && at(1) == 0xFE && at(2) == 0x00 && at(3) == 0x00) {
    return WideEncoding::Utf32Le;
  }
  if (b.size() >= 2 && at(0) == 0xFE && at(1) == 0xFF) return WideEncoding::Utf16Be;
  if (b.size() >= 2 && at(0) == 0xFF && at(1) == 0xFE) return WideEncoding::Utf16Le;
  return std::nullopt;
}

bool WideDecoder::decode(std::string_view bytes, bool at_end, std::string& out) {
  if (!error_.empty()) return false;
  // Only a piece that starts inside a cut unit is copied.
  std::string joined;
  std::string_view b = bytes;
  if (!carry_.empty()) {
    joined = std::move(carry_);
    joined.append(bytes);
    b = joined;
    carry_.clear();
  }
  const bool utf16 = encoding_ == WideEncoding::Utf16Le || encoding_ == WideEncoding::Utf16Be;
  const bool big_endian = encoding_ == WideEncoding::Utf16Be || encoding_ == WideEncoding::Utf32Be;
  const size_t width = utf16 ? 2 : 4;
  out.reserve(out.size() + b.size());
  size_t i = 0;
  auto fail = [&](const char* what, size_t at) {
    error_ = at_index(what, offset_ + at);
    return false;
  };
  while (i < b.size()) {
    if (b.size() - i < width) {
      if (at_end)
        return fail(utf16 ? "truncated UTF-16 code unit" : "truncated UTF-32 code unit", i);
      break;
    }
    uint32_t cp = unit_at(b, i, width, big_endian);
    const size_t start = i;
    if (utf16 && cp >= 0xD800 && cp <= 0xDBFF) {
      // Unless at the end, a high half without its low half yet waits in carry_; at the end the
      // missing half reads as 0 and fails as unpaired.
      if (b.size() - i < 4 && !at_end) break;  // the pair's low half is still to come
      const uint32_t low = b.size() - i >= 4 ? unit_at(b, i + 2, 2, big_endian) : 0;
      if (low < 0xDC00 || low > 0xDFFF) return fail("unpaired UTF-16 surrogate", start);
      cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
      i += 4;
    } else if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) {
      return fail(utf16 ? "unpaired UTF-16 surrogate" : "invalid UTF-32 code point", start);
    } else {
      i += width;
    }
    append_utf8(out, cp);
  }
  carry_.assign(b.substr(i));
  offset_ += i;
  return true;
}

// The byte-order mark is passed to the decoder with the rest, so the UTF-8 begins with U+FEFF; a
// decoding failure still returns the text decoded before it, with the error set.
std::optional<WideDecoding> decode_wide_unicode(std::string_view bytes) {
  const std::optional<WideEncoding> encoding = wide_encoding_of(bytes);
  if (!encoding) return std::nullopt;
  WideDecoder decoder(*encoding);
  WideDecoding out;
  if (!decoder.decode(bytes, true, out.utf8)) out.error = decoder.error();
  return out;
}

}  // namespace korvel
