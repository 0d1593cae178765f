// Where a byte offset lies in a UTF-8 text, counted as the parser counts its
// marks: characters from 0, lines from 1, columns from 0 in characters; a
// line ends at "\n", "\r\n" or a lone "\r".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace korvel {

struct TextPosition {
  uint64_t index = 0;
  uint64_t line = 1;
  uint64_t column = 0;

  /// "at char N line L column C", as parse failures show their mark.
  std::string describe() const;
};

/// The position of byte `offset` of `text` (the text's end when past it).
/// Linear in `offset`: meant for error reports, not for hot paths.
TextPosition position_at(std::string_view text, uint64_t offset);

}  // namespace korvel
