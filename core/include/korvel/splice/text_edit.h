// Text edits over a document's base text and their application to the
// splice state's piece list.
//
// Design
// ------
// Every edit of a spliced document returns, beside its change to the tree,
// one `TextEdit`: a replacement, insertion or deletion of bytes of the base
// text the document was parsed from. Offsets always refer to that base text,
// never to the current (already edited) text, so edits never have to shift
// each other's offsets; the piece list sorts out how they combine:
//
//     base «a: 1\nb: 2\n»                      pieces
//     start                                     [0, 10)
//     Replace [0, 5) by "a: 5\n"                "a: 5\n"@[0,5) | [5, 10)
//     Insert at 10 "c: 3\n"                     "a: 5\n"@[0,5) | [5, 10) | "c: 3\n"@[10,10)
//     Insert at 10 "d: 4\n"                     ... | [5, 10) | "d: 4\n"@[10,10) | "c: 3\n"@[10,10)
//
// A later insertion at an offset already holding insertions goes before
// them, unless it places an entry into a block collection (`EntryOrder`):
// such entries at one offset stand in the order of the tree. Entries of a
// deeper collection (appended to the end of the entry before) come first,
// then the entries of the same collection that come before the new one (all
// of them for an append), then the new one, then the rest (a shallower
// collection's entries, which follow this one's end). A replacement that
// covers earlier text pieces drops them; one that cuts into an earlier
// replacement (or an insertion strictly inside an earlier replacement)
// cannot be expressed over the base: that is a conflict, and splice mode
// ends, leaving the document to be re-rendered from its tree.
//
// Thread safety: none; the splice state belongs to one document and is
// changed under its exclusive access.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "korvel/splice/splice_state.h"

namespace korvel::splice {

/// One change of the base text. `Insert` uses `start` as its offset and has
/// `end == start`; `Delete` has an empty `text`.
struct TextEdit {
  enum class Kind : uint8_t { Replace, Insert, Delete };

  Kind kind = Kind::Replace;
  uint64_t start = 0;
  uint64_t end = 0;
  std::string text;
  /// False when the edit cannot be expressed over the base text; applying it
  /// ends splice mode.
  bool spliceable = true;

  /// Where an insertion of an entry into a block collection stands among
  /// other insertions at its offset (see above).
  struct EntryOrder {
    uint32_t depth = 0;            ///< nesting depth of the collection (root: 1)
    uint32_t entry = 0xFFFFFFFFu;  ///< the inserted entry: its key, or the item
    /// The collection it joins and those holding it, from the root: a flush
    /// extends their ranges over the new entry.
    std::vector<uint32_t> holders;
    bool append = false;  ///< after every entry of the collection
    /// Entries of the collection before the new one that an earlier edit
    /// inserted at the same offset.
    std::vector<uint32_t> after;
  };
  std::optional<EntryOrder> order;
  /// Nodes `text` writes whole (see `Piece::written`).
  std::vector<WrittenNode> written;

  /// Replace base[start, end) by `text`.
  static TextEdit replace(uint64_t start, uint64_t end, std::string text, bool spliceable = true) {
    return TextEdit{Kind::Replace, start, end, std::move(text), spliceable, {}, {}};
  }
  /// Insert `text` before base[at].
  static TextEdit insert(uint64_t at, std::string text, bool spliceable = true) {
    return TextEdit{Kind::Insert, at, at, std::move(text), spliceable, {}, {}};
  }
  /// Remove base[start, end).
  static TextEdit erase(uint64_t start, uint64_t end, bool spliceable = true) {
    return TextEdit{Kind::Delete, start, end, {}, spliceable, {}, {}};
  }

  uint64_t at() const { return start; }
};

/// Insertion of whole lines at `at` of `text` (the text the edit works on).
/// At the very end of a text that does not end with "\n", the lines are
/// preceded by one "\n" so that they never join the last existing line.
TextEdit insert_lines(std::string_view text, uint64_t at, std::string lines,
                      bool spliceable = true);

/// What `apply_text_edit` did.
enum class ApplyOutcome : uint8_t {
  Applied,        ///< the piece list now includes the edit
  NoSplice,       ///< no splice state: the edit was discarded
  NotSpliceable,  ///< the edit was marked not spliceable: splice mode ended
  Conflict,       ///< the edit overlaps an earlier one partly, or lies outside
                  ///< the base text: splice mode ended
};

/// Applies `edit` to the piece list of `splice`, in one pass over the list.
/// Without a splice state the edit is discarded. When the edit is not
/// spliceable or conflicts with the pieces, `splice` becomes absent (the
/// document then re-renders its tree at the next flush), so a conflicting
/// edit never leaves a half-applied piece list behind. Never fails otherwise.
ApplyOutcome apply_text_edit(std::optional<SpliceState>& splice, const TextEdit& edit);

}  // namespace korvel::splice
