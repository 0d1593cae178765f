// Where a byte offset lies in a UTF-8 text, counted as the parser counts its
// marks: characters from 0, lines from 1, columns from 0 in characters; a
// line ends at "\n", "\r\n" or a lone "\r".
#pragma once

#include <cstdint>
#include <optional>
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

/// Where a piece of an input starts in the whole input, for input read in
/// pieces that begin at line starts: the bytes, characters and line breaks
/// before it (columns need no shift).
struct TextStart {
  uint64_t offset = 0;
  uint64_t index = 0;
  uint64_t lines = 0;
};

/// The whole input, or a piece of it that starts at `start`: what positions
/// in the whole input are shown from (an empty text: none are).
struct SourceText {
  std::string_view text;
  TextStart start;

  /// Whether byte `offset` of the whole input lies in the text (its end
  /// included).
  bool holds(uint64_t offset) const {
    return offset >= start.offset && offset - start.offset <= text.size();
  }
  /// The position of byte `offset` of the whole input, when the text holds
  /// it. Linear, as `position_at`.
  std::optional<TextPosition> position_of(uint64_t offset) const;
};

}  // namespace korvel
