// Pending text replacements over a document's source text.
//
// While a document splices, its current text is the concatenation of a piece
// list over the immutable `base` text the document was parsed from: ranges of
// the base, kept as offsets, and owned replacement texts. Node source ranges
// keep pointing into `base`; they are never shifted.
//
//     base «a: 1\nb: 2\n», setting a to 5:
//       pieces  Text "a: 5\n" for [0, 5)  |  BaseRange [5, 10)
//       current «a: 5\nb: 2\n»
//
// This header holds the state and its concatenation; the edits that add
// pieces build on it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "korvel/emit/emit_error.h"
#include "korvel/tree/shared_text.h"

namespace korvel::splice {

/// One piece of the current text.
struct Piece {
  enum class Kind : uint8_t { BaseRange, Text };

  Kind kind = Kind::BaseRange;
  /// BaseRange: the bytes base[start, end). Text: the base range the text
  /// stands for (empty for a pure insertion).
  uint64_t start = 0;
  uint64_t end = 0;
  /// Text: the owned replacement.
  std::string text;

  static Piece base_range(uint64_t start, uint64_t end) {
    return Piece{Kind::BaseRange, start, end, {}};
  }
  static Piece replacement(std::string text, uint64_t base_start, uint64_t base_end) {
    return Piece{Kind::Text, base_start, base_end, std::move(text)};
  }
};

struct SpliceState {
  /// The source text when splice mode started (shared, never copied).
  tree::SharedText base;
  /// In increasing base order, without overlaps.
  std::vector<Piece> pieces;
  /// Offsets of line starts in `base`, built on first use.
  std::optional<std::vector<uint64_t>> line_starts;

  /// Splice state whose only piece covers all of `base`.
  static SpliceState over(tree::SharedText base);
};

/// The current text: the pieces' contributions in order. A base range that is
/// out of bounds or cuts a UTF-8 character is an internal fault, reported as
/// an `Internal` emit error (it cannot arise from well-formed edits).
[[nodiscard]] emit::EmitResult<std::string> concatenate(const SpliceState& splice);

}  // namespace korvel::splice
