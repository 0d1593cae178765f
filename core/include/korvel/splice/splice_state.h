// The splice layer: edits that keep a document's source text.
//
// Design
// ------
// A document edited by path keeps the text it was parsed from. While it is
// in splice mode, every edit changes the tree and records, beside it, text
// edits over that immutable base text; the document's current text is the
// concatenation of a piece list: ranges of the base, kept as offsets, and
// owned replacement texts. Node source ranges point into the base and are
// not shifted while the period lasts; bytes no edit touched stay as they
// were.
//
// Any layout splices. Each edit takes the smallest bytes that hold what it
// changes, as the text shows them:
//   - a value on one line (a scalar, a flow collection) is replaced in its
//     own bytes, whatever stands around it: a key, a "- ", a comment, the
//     brackets of a flow collection;
//   - an entry rewritten whole takes its lines (from its key when that
//     follows a "- " on its line), and a fragment the emitter writes at the
//     entry's column, with the indentation steps of the blocks around it;
//   - an entry inserted into a block goes at its column, after the lines of
//     the collection or above the entry it precedes; one inserted into a
//     flow collection goes inline, with a comma;
//   - new lines end as the text's lines do ("\r\n" or "\n"); a byte order
//     mark stays in front of the first line.
// Where the text leaves no such bytes (an alias, an emptied block
// collection, a node an earlier edit of the period rewrote inside larger
// lines), the edit is not spliceable, and the next flush re-emits only the
// document's own bytes (korvel/edit/document_region.h).
//
// The layer, one concern per header:
//   splice_check.h   starting splice mode on a document's first edit, and
//                    the check of the nodes one edit reaches
//   splice_state.h   the piece list and its concatenation (this header)
//   text_edit.h      text edits and how they join the piece list
//   line_regions.h   the whole-line byte ranges edits replace
//   edit_frame.h     the frame every document edit runs in
//   carry_over.h     what a replacing node takes over from the old one
//   range_remap.h    the tree's ranges moved onto the text a flush makes
//
// Splice mode, from start to end:
//   1. The first edit of a document with a source text starts splice mode:
//      one base range over the whole source.
//   2. Every edit adds its text edits. One that cannot be expressed over the
//      base (not spliceable, or cutting into an earlier edit) ends splice
//      mode: the state is dropped, never left half-applied.
//   3. The next flush concatenates the pieces: the result is the new source
//      and the next period's base, and the tree's ranges move onto it, so
//      the edits after a flush splice as before. Without a state, the flush
//      re-emits the document, whose ranges then no longer describe the text:
//      splice mode starts again only once the document is parsed anew (or a
//      rollback returns to before its first edit).
//
// Worked example, base «a: 1\nb: 2\n», setting a to 5:
//       pieces  [0, 3)  |  Text "5" for [3, 4)  |  BaseRange [4, 10)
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
  /// An insertion of an entry into a collection (see text_edit.h): the
  /// nesting depth of its collection (0 for other pieces), the entry it wrote
  /// (its key, or the item), and the collections holding it.
  uint32_t depth = 0;
  uint32_t entry = 0xFFFFFFFFu;
  std::vector<uint32_t> holders;
  /// Text: nodes the text writes whole, with their bytes in it (offsets
  /// into `text`): a flush gives them these ranges in the new text.
  std::vector<WrittenNode> written;

  static Piece base_range(uint64_t start, uint64_t end) {
    return Piece{Kind::BaseRange, start, end, {}, 0, 0xFFFFFFFFu, {}, {}};
  }
  static Piece replacement(std::string text, uint64_t base_start, uint64_t base_end) {
    return Piece{Kind::Text, base_start, base_end, std::move(text), 0, 0xFFFFFFFFu, {}, {}};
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
