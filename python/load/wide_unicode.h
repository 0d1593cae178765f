// Input in UTF-16 or UTF-32, recognised by its byte order mark.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace korvel::py {

/// The outcome of `decode_wide_unicode`: `utf8` holds the text when the bytes
/// were decoded; `error` says why they could not be (empty on success).
struct WideDecoding {
  std::string utf8;
  std::string error;
};

/// When `bytes` start with a UTF-32 or UTF-16 byte order mark (either byte
/// order; UTF-32 little-endian "FF FE 00 00" is told from UTF-16 by its two
/// zero bytes), the bytes decoded to UTF-8, the mark included as U+FEFF (a
/// YAML stream may start with one); nullopt for any other bytes, which are
/// then read as UTF-8. A truncated code unit, a lone surrogate or a code
/// point beyond U+10FFFF is reported with its byte index.
std::optional<WideDecoding> decode_wide_unicode(std::string_view bytes);

}  // namespace korvel::py
