// The splice layer: edits that keep a document's source text.
//
// Design
// ------
// A document edited by path keeps the text it was parsed from. While it is
// in splice mode, every edit changes the tree and records, beside it, text
// edits over that immutable base text; the document's current text is the
// concatenation of a piece list: ranges of the base, kept as offsets, and
// owned replacement texts. Node source ranges keep pointing into the base
// and are never shifted; bytes no edit touched stay as they were.
//
// The layer, one concern per header:
//   layout_check.h   the layout rule: which texts can be spliced at all
//                    (block collections laid out as the emitter writes
//                    them); an event consumer that runs beside the tree
//                    builder and over the events of finished trees
//   splice_check.h   starting splice mode on a document's first edit, and
//                    the check of the nodes one edit reaches
//   splice_state.h   the piece list and its concatenation (this header)
//   text_edit.h      text edits and how they join the piece list
//   line_regions.h   the whole-line byte ranges edits replace
//   edit_frame.h     the frame every document edit runs in
//   carry_over.h     what a replacing node takes over from the old one
//
// Splice mode, from start to end:
//   1. The build runs the layout check; each tree carries its verdict.
//   2. The first edit of a document starts splice mode when the verdict and
//      the text allow it: one base range over the whole source.
//   3. Every edit adds its text edits. One that cannot be expressed over the
//      base (not spliceable, or cutting into an earlier edit) ends splice
//      mode: the state is dropped, never left half-applied.
//   4. The next flush concatenates the pieces or, without a state, lets the
//      emitter re-render the tree. Either way splice mode ends; it starts
//      again only once the document is parsed anew (or a rollback returns
//      to before its first edit).
//
// Worked example, base «a: 1\nb: 2\n», setting a to 5:
//       pieces  Text "a: 5\n" for [0, 5)  |  BaseRange [5, 10)
//       current «a: 5\nb: 2\n»
//
// Contracts: pieces are in increasing base order, without overlaps; a base
// range lies within the base, on UTF-8 character boundaries.
//
// Thread safety: a splice state belongs to one document and follows its
// access rules (shared access to read, exclusive access to change); a copy
// (a transaction snapshot) shares the base text and copies the pieces.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "korvel/emit/emit_error.h"
#include "korvel/tree/shared_text.h"

namespace korvel::splice {

/// A node a text piece writes, and its bytes in that text.
struct WrittenNode {
  uint32_t node = 0xFFFFFFFFu;
  uint64_t offset = 0;
  uint64_t size = 0;
};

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
  /// An insertion of an entry into a block collection (see text_edit.h):
  /// the nesting depth of its collection (0 for other pieces), the entry it
  /// wrote (its key, or the item) and the collection.
  uint32_t depth = 0;
  uint32_t entry = 0xFFFFFFFFu;
  uint32_t collection = 0xFFFFFFFFu;
  /// Text: nodes the text writes whole, with their bytes in it (offsets
  /// into `text`): a flush gives them these ranges in the new text.
  std::vector<WrittenNode> written;

  static Piece base_range(uint64_t start, uint64_t end) {
    return Piece{Kind::BaseRange, start, end, {}, 0, 0xFFFFFFFFu, 0xFFFFFFFFu, {}};
  }
  static Piece replacement(std::string text, uint64_t base_start, uint64_t base_end) {
    return Piece{Kind::Text, base_start, base_end, std::move(text), 0, 0xFFFFFFFFu, 0xFFFFFFFFu, {}};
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
