// Where the nodes of a tree stand in their input, for error messages.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "korvel/common/text_position.h"
#include "korvel/parser/event.h"

namespace korvel::py {

/// Either the whole text the tree's ranges point into, or (input read in
/// chunks, no longer at hand) the marks of the tagged scalars, in the order
/// of their offsets; or neither.
struct SourcePositions {
  std::string_view text;
  std::span<const parser::Mark> tagged_marks;

  /// The position of a node whose range starts at byte `offset`.
  std::optional<TextPosition> at(uint64_t offset) const {
    if (!text.empty()) {
      if (offset > text.size()) return std::nullopt;
      return position_at(text, offset);
    }
    auto it = std::lower_bound(
        tagged_marks.begin(), tagged_marks.end(), offset,
        [](const parser::Mark& mark, uint64_t wanted) { return mark.offset < wanted; });
    if (it == tagged_marks.end() || it->offset != offset) return std::nullopt;
    return TextPosition{it->index, it->line, it->column};
  }
};

}  // namespace korvel::py
