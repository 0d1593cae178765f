// Input in UTF-16 or UTF-32, recognised by its byte order mark, decoded to
// UTF-8: whole, or piece by piece as a chunked reader gets it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace korvel {

enum class WideEncoding : uint8_t { Utf16Le, Utf16Be, Utf32Le, Utf32Be };

/// The encoding whose byte order mark starts `bytes` (either byte order;
/// UTF-32 little-endian "FF FE 00 00" is told from UTF-16 by its two zero
/// bytes, so a caller reading in pieces should look once it has 4 bytes or
/// all of them); nullopt for any other bytes, which are then read as UTF-8.
std::optional<WideEncoding> wide_encoding_of(std::string_view bytes);

/// Decodes one input piece by piece. A code unit or surrogate pair cut at a
/// piece's end waits for the next piece. The mark itself is kept as U+FEFF
/// (a YAML stream may start with one).
class WideDecoder {
 public:
  explicit WideDecoder(WideEncoding encoding) : encoding_(encoding) {}

  /// Appends the UTF-8 of `bytes` to `out`. `at_end`: nothing follows, so a
  /// cut unit is a failure. On a failure the text before it is appended,
  /// `error()` tells what and where ("unpaired UTF-16 surrogate at byte 6",
  /// counting from the start of the input) and false is returned.
  bool decode(std::string_view bytes, bool at_end, std::string& out);
  const std::string& error() const { return error_; }

 private:
  WideEncoding encoding_;
  /// Bytes of a unit or pair cut by the last piece's end.
  std::string carry_;
  /// Input bytes before the first byte of `carry_` (or of the next piece).
  uint64_t offset_ = 0;
  std::string error_;
};

/// The outcome of `decode_wide_unicode`: `utf8` holds the text when the bytes
/// were decoded; `error` says why they could not be (empty on success).
struct WideDecoding {
  std::string utf8;
  std::string error;
};

/// When `bytes` start with a UTF-32 or UTF-16 byte order mark, the bytes
/// decoded to UTF-8 (see WideDecoder); nullopt for any other bytes. A
/// truncated code unit, a lone surrogate or a code point beyond U+10FFFF is
/// reported with its byte index.
std::optional<WideDecoding> decode_wide_unicode(std::string_view bytes);

}  // namespace korvel
