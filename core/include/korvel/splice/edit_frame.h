// The frame every edit of a document runs in, and the line regions of pairs
// and items it splices.
//
// Design
// ------
// An edit (structural or metadata) goes through the same steps:
//
//   EditFrame frame(doc);            // starts splice mode on the first edit
//   ... resolve, check, render the fragment, change the tree ...
//   frame.commit(edits);             // text edits into the piece list,
//                                    // revision + 1, dirty
//
// Fragments are rendered before the tree changes wherever the new node can
// be rendered detached, so an emitter failure leaves the tree untouched.
// Text edits are computed only while splicing: without a splice state they
// would be discarded anyway, and the node ranges of a re-emitted document no
// longer describe its text.
//
// A pair or item owns the full-line comments directly above it (a deletion
// takes them along, a new leading comment replaces them), but never a line
// of the content before it: the body of a block scalar may hold lines that
// look like comments, so the tree says where that content ends.
//
// Depth: whatever an edit leaves, the next flush must be able to write. A
// node an edit places is refused when it would reach deeper than the
// emitter writes (`admit_depth`, before the tree changes). A document read
// at the build's depth limit can already be deeper than that: there an edit
// stands only if its text is spliced or if the tree it leaves is shallow
// enough; otherwise `commit` restores the tree and refuses it. The document
// keeps a bound on the tree's depth, so only such deep documents pay for a
// walk of the tree.
//
// The regions are whole lines and are refused (the edit is then not
// spliceable, so the next flush re-emits the tree) whenever the lines hold
// more than the pair or item: a key that does not start its line (the first
// pair of a compact item mapping «- a: 1»), an item whose "-" is not the
// first thing on its line («- - x»), or a node without a source range.
//
// Thread safety: none; the frame needs the document's exclusive access.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "korvel/edit/document.h"
#include "korvel/edit/edit_error.h"
#include "korvel/edit/path.h"
#include "korvel/emit/emit_error.h"
#include "korvel/emit/emit_options.h"
#include "korvel/splice/line_regions.h"
#include "korvel/splice/text_edit.h"
#include "korvel/tree/tree.h"

namespace korvel::splice {

class EditFrame {
 public:
  /// Runs `begin_splice` and prepares the line regions of the base text.
  explicit EditFrame(edit::DocumentState& doc);

  edit::DocumentState& doc() { return doc_; }
  tree::Tree& tree() { return doc_.mutable_tree(); }
  const tree::Tree& tree() const { return doc_.tree(); }
  bool splicing() const { return regions_.has_value(); }

  /// The chain passes the block-chain check (false when not splicing).
  bool chain_ok(std::span<const tree::NodeId> chain) const;
  /// The check for an edit that rewrites the lines of the chain's last node
  /// as a whole (set, delete, rename, sort, metadata): the nodes above it
  /// pass as in `chain_ok`; the node itself may be a flow collection (its
  /// lines are replaced whole) but must not be an Alias, nor its keys, values
  /// and items, and every node of its subtree must have a source range. An
  /// earlier insertion into the subtree sits at the subtree's last line
  /// boundary, where the piece list cannot tell it from an insertion after
  /// the node; a subtree without new nodes has none.
  bool target_chain_ok(std::span<const tree::NodeId> chain) const;
  /// The chain's nodes are in the text as block collections (or its last
  /// node a scalar): none is an Alias or a flow collection, each has a source
  /// range. What an insertion into the chain's last node needs; its entries
  /// may be anything.
  bool chain_ranged(std::span<const tree::NodeId> chain) const;
  /// `node` lies within bytes an earlier edit of this period rewrote (its
  /// range describes the base, no longer the text): nothing may be placed by
  /// it. A node written exactly in place of its own bytes is not rewritten.
  bool rewritten(tree::NodeId node) const;
  /// Where lines inserted after the block collection `node` go: the start of
  /// the line after the one its text ends on.
  std::optional<uint64_t> block_end(tree::NodeId node) const;
  /// Column of the implicit mapping key `key`, when it is the first thing on
  /// its line but for the "- " of items it opens (a compact mapping's first
  /// key).
  std::optional<size_t> key_column(tree::NodeId key) const;
  /// Column of the "-" of the block sequence item `item` (which may stand
  /// after other "- " on its line); absent when the text does not show one.
  std::optional<size_t> dash_column(tree::NodeId item) const;
  /// The indentation steps a fragment joining the last collection of
  /// `chain` (root first) is written with: those the text shows for the
  /// nested blocks of that collection, else of the nearest collection above
  /// that has some (emitter defaults when none does). A step is the distance
  /// from a key's column to the keys (mapping value) or "-"s (sequence value)
  /// on the lines below it.
  emit::EmitOptions layout_of(std::span<const tree::NodeId> chain) const;
  /// Column of the "-"s of the block sequence `seq`, from its items or its
  /// own start.
  std::optional<size_t> first_dash_column(tree::NodeId seq) const;
  /// Every node of the subtree (keys included) has a source range.
  bool fully_ranged(tree::NodeId node) const;
  /// `entry` (a key or an item) was inserted by an earlier edit of this
  /// period of splice mode, as a piece of its own.
  bool inserted_entry(tree::NodeId entry) const;
  /// An earlier insertion lies strictly inside (start, end): a replacement
  /// of that range would drop it.
  bool insertion_within(uint64_t start, uint64_t end) const;

  /// Whole lines of the pair `key`: `value` (key line through the value's
  /// last line); absent when they cannot be spliced alone. For the first pair
  /// of a compact item mapping («- a: 1») they start at the key: the "- "
  /// before it stays, and a fragment written at the key's column drops its
  /// indentation there.
  std::optional<tree::SourceRange> pair_lines(tree::NodeId key, tree::NodeId value) const;
  /// As `pair_lines`, extended upwards over the full-line comments directly
  /// above (never into the content before the pair). `parents` are the
  /// collections from the root to the pair's mapping.
  std::optional<tree::SourceRange> pair_lines_with_comments(
      tree::NodeId key, tree::NodeId value, std::span<const tree::NodeId> parents) const;
  /// Whole lines of `span`, a pair's text from the start of its key (as
  /// recorded for an overridden pair), extended upwards over the full-line
  /// comments above; absent when the key does not open its line or an
  /// earlier insertion lies within.
  std::optional<tree::SourceRange> span_lines_with_comments(tree::SourceRange span) const;
  /// Whole lines of a block sequence item, from its "-" line.
  std::optional<tree::SourceRange> item_lines(tree::NodeId item) const;
  /// As `item_lines`, extended as `pair_lines_with_comments`; `parents` run
  /// from the root to the item's sequence.
  std::optional<tree::SourceRange> item_lines_with_comments(
      tree::NodeId item, std::span<const tree::NodeId> parents) const;
  /// Where the text before the entry of `node` (a pair's value or an item
  /// of `parents.back()`; `parents` from the root) ends: the end of the
  /// nearest node before the entry, or of the key whose value holds it.
  /// Lines that start before it are never the entry's comment lines,
  /// whatever they look like: they may be lines of a block scalar. 0 when
  /// nothing comes before.
  uint64_t content_end_before(std::span<const tree::NodeId> parents, tree::NodeId node) const;
  /// The bytes of the value `node` (a scalar that is not a block scalar, a
  /// null written as text, or a flow collection) for a replacement in place: its own range, or
  /// with `through_comment` its range up to the end of its line's content,
  /// when only blanks and a comment follow it there. Absent when the node
  /// has no text of its own or an earlier insertion lies within.
  std::optional<tree::SourceRange> value_bytes(tree::NodeId node, bool through_comment) const;
  /// Where a value written in place of the empty null `value` of the pair
  /// with `key` goes: right after the ":" that follows the key on its line,
  /// when nothing but blanks and a comment follow it there.
  std::optional<uint64_t> after_empty_value(tree::NodeId key, tree::NodeId value) const;
  /// Column of the line holding `node`'s start (its indentation).
  std::optional<size_t> indent_of(tree::NodeId node) const;
  /// Column of `node`'s start on its line.
  std::optional<size_t> column_of(tree::NodeId node) const;
  /// An edit ending at `end` could join the blank lines that follow it to a
  /// block scalar with "keep" chomping before them (one of the edit's text,
  /// or one before a deleted range), whose value would take them in.
  /// Conservative: any such scalar in the tree and a blank line at `end`.
  bool feeds_keep_scalar(uint64_t end) const;
  /// The base text (empty when not splicing).
  std::string_view text() const { return regions_ ? regions_->text() : std::string_view(); }
  /// Length of the base text.
  uint64_t text_size() const { return regions_ ? regions_->text().size() : 0; }

  /// `fragment` (lines replacing text up to `end`, written for `node`)
  /// without its final line break when `end` is the end of a text that has
  /// none and nothing in `node` needs it: the last line stays unbroken.
  std::string fit_to_text_end(uint64_t end, std::string fragment, tree::NodeId node) const;
  /// Insertion of whole lines (a "\n" first when the text does not end with
  /// one and `at` is its end, unless an earlier insertion there has one).
  TextEdit insert_lines_at(uint64_t at, std::string lines, bool spliceable) const;

  /// Admits the detached `node` at `depth` (the root is at depth 0): refused
  /// with the emitter's max-depth failure when a node of its subtree would
  /// lie deeper than a flush writes. Call before the tree changes.
  [[nodiscard]] std::optional<edit::EditError> admit_depth(uint64_t depth, tree::NodeId node);

  /// Applies the edits in order (an edit that `feeds_keep_scalar` ends
  /// splice mode instead), then counts the edit (revision + 1, dirty). Fails,
  /// with the tree and splice state as before the edit, when the document is
  /// deeper than a flush writes and the edit leaves it to be re-emitted.
  [[nodiscard]] std::optional<edit::EditError> commit(std::span<const TextEdit> edits);
  [[nodiscard]] std::optional<edit::EditError> commit(const TextEdit& edit) {
    return commit(std::span<const TextEdit>(&edit, 1));
  }

 private:
  std::optional<tree::SourceRange> pair_lines_only(tree::NodeId key, tree::NodeId value) const;
  // The last byte of the ranged `node`'s text that is not a blank line after
  // a block scalar (one that keeps its final line breaks keeps them all).
  uint64_t last_content_byte(tree::NodeId node) const;
  // `lines` (of the entry of `node`) moved up over the entry's comment lines;
  // absent when `lines` is, or when the moved lines would drop an earlier
  // insertion.
  std::optional<tree::SourceRange> with_comments(std::optional<tree::SourceRange> lines,
                                                 std::span<const tree::NodeId> parents,
                                                 tree::NodeId node) const;

  // The state an edit of a too-deep document returns to when it is refused.
  struct Undo {
    tree::Tree tree;
    std::optional<SpliceState> splice;
    std::optional<uint64_t> depth_bound;
  };

  edit::DocumentState& doc_;
  std::optional<LineRegions> regions_;
  std::optional<Undo> undo_;
  uint64_t placed_depth_ = 0;  // deepest node the edit placed
};

/// An edit that could not be spliced: applying it ends splice mode.
inline TextEdit unspliceable() {
  return TextEdit::replace(0, 0, {}, false);
}

/// An emitter failure as an edit failure.
inline edit::EditError emit_failure(const emit::EmitError& error) {
  return edit::EditError::of(edit::EditErrorCode::Emitter, error.text());
}

}  // namespace korvel::splice
