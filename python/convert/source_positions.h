// Where the nodes of a tree stand in their input, for error messages.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "korvel/common/text_position.h"

namespace korvel::py {

/// The text the tree's ranges point into (none: positions unknown), and
/// what comes before it in the whole input when it is a part of one (input
/// read in pieces): the characters and lines before its start, which is a
/// line start.
struct SourcePositions {
  std::string_view text;
  uint64_t chars_before = 0;
  uint64_t lines_before = 0;

  /// The position in the whole input of a node whose range starts at byte
  /// `offset` of `text`.
  std::optional<TextPosition> at(uint64_t offset) const {
    if (text.empty() || offset > text.size()) return std::nullopt;
    TextPosition position = position_at(text, offset);
    position.index += chars_before;
    position.line += lines_before;
    return position;
  }
};

}  // namespace korvel::py
