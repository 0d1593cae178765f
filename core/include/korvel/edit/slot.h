// Slots: the one place of a tree an edit by path changes, found once.
//
// Design
// ------
// Every edit by path changes one place: the value of a mapping pair, a
// sequence item, the root, or a place that does not exist yet (a new pair at
// the end of a mapping, a new item before a position of a sequence). That
// place is a `Slot`: its kind, the parent collection, the position in it, the
// node there now and the block chain from the root. An edit runs two steps:
//
//   resolve_slot(tree, path, rules, slot)   find the slot, or the edit's error
//   replace_slot(frame, slot, node)         render the slot's new lines, then
//                                           change the tree
//
// Resolution walks every segment but the last as a reader does (resolve.h:
// missing-path:<segment>, cannot-descend-into-scalar:<segment>) and places
// the last one into its parent. Where the last segment cannot be placed, the
// answer is the edit's own: `SlotRules` name, per edit, the error for each
// way of missing. The readers resolve with `kReadRules`, so a path names the
// same node for every caller, and a negative index is counted from the end
// in one place only.
//
// Worked example, over «a:\n  - x\n  - y\nb: 1\n»:
//
//   path      rules        outcome
//   []        any but      Root     node = the mapping, chain [mapping]
//             delete/rename
//   [a, -1]   set          Item     parent = the sequence, position 1, node «y»,
//                                   chain [mapping, sequence, «y»]
//   [b]       metadata     Pair     parent = the mapping, position 1, key «b»,
//                                   node «1»
//   [c]       set          NewPair  parent = the mapping, position 2, key "c",
//                                   chain [mapping]
//   [c]       delete       missing-path
//   [a, 5]    set          index-out-of-range-edit:5
//   [a, 5]    read         missing-path:5
//   [b, 0]    metadata     missing-path          (a scalar parent)
//
// The rules of the edits, by way of missing («:seg»: the segment where
// resolution stopped follows the code, as given; «slot»: no failure):
//
//   empty path     delete edit-error, rename cannot-rename-root; others slot
//   no root        read, sort cannot-descend-into-scalar:seg (the first);
//                  delete, rename, metadata missing-path; insert not-a-sequence
//                  (set never meets it: a null root becomes an empty mapping)
//   alias parent   read, sort cannot-descend-into-scalar:seg; rename
//                  missing-path; set, delete, metadata, insert cannot-edit-alias
//   wrong parent   read, sort cannot-descend-into-scalar:seg; set
//                  create-needs-mapping; delete, metadata, rename (and every
//                  index, for rename) missing-path; insert not-a-sequence
//   missing key    read, sort missing-path:seg; set slot (NewPair); delete,
//                  rename, metadata missing-path
//   index outside  read, sort missing-path:seg; set index-out-of-range-edit:seg;
//                  delete, metadata, insert index-out-of-range-edit
//   alias target   metadata, sort cannot-edit-alias; others slot
//
// ("no root": a tree without a root and a path that is not empty; "wrong
// parent": a key into anything but a mapping, an index into anything but a
// sequence.) For an insertion the path names the sequence and the index is
// separate (`resolve_insertion`): the path's node plays the parent.
//
// Replacement renders the text edit of the slot's lines before the tree
// changes, so a failed rendering leaves the tree as it was; the text edit is
// not spliceable (the next flush re-emits the tree) whenever the lines hold
// more than the slot's entry (see korvel/splice/edit_frame.h). The caller commits it.
//
// Contracts: a slot describes the tree it was resolved on; new detached
// nodes (`copy_from`, `add_*`) leave it valid, any other change of the tree
// makes it stale. Resolution reserves the chain once and allocates nothing
// else; with `ChainUse::Skip` it allocates nothing at all.
//
// Thread safety: resolution only reads the tree (shared access suffices);
// replacement needs the document's exclusive access.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "korvel/edit/edit_error.h"
#include "korvel/edit/path.h"
#include "korvel/edit/value_node.h"
#include "korvel/schema/schema.h"
#include "korvel/splice/edit_frame.h"
#include "korvel/tree/tree.h"

namespace korvel::edit {

enum class SlotKind : uint8_t {
  Root,     ///< the root; `node` is kNoNode in a tree without one
  Pair,     ///< the value of pair `position` of mapping `parent` (`key` its key)
  Item,     ///< item `position` of sequence `parent`
  NewPair,  ///< a new last pair (key text `new_key`) of mapping `parent`
  NewItem,  ///< a new item before item `position` of sequence `parent` (the size: last)
};

struct Slot {
  SlotKind kind = SlotKind::Root;
  tree::NodeId parent = tree::kNoNode;
  size_t position = 0;
  tree::NodeId key = tree::kNoNode;   ///< Pair: the key node
  tree::NodeId node = tree::kNoNode;  ///< the node there now (kNoNode for the new kinds)
  std::string_view new_key;           ///< NewPair: the key text, a view into the path
  /// Segments from the root to `parent`: the nesting depth of the entry.
  size_t depth = 0;
  /// The block chain: the nodes from the root to `node` (to `parent` for
  /// the new kinds), both included; empty for the root of a tree without
  /// one. After a failed resolution: the nodes of the longest prefix of the
  /// path that exists (the root and one node per segment that was found).
  std::vector<tree::NodeId> chain;
};

/// The collections holding the entry a NewPair or NewItem slot inserts,
/// from the root to its parent (the slot's chain).
inline std::vector<uint32_t> holders_of(const Slot& slot) {
  return std::vector<uint32_t>(slot.chain.begin(), slot.chain.end());
}

/// An edit's answer to one way of missing: its code, followed when
/// `names_segment` by the segment where resolution stopped, as given.
struct SlotFailure {
  EditErrorCode code = EditErrorCode::EditFailed;
  bool names_segment = false;

  static constexpr SlotFailure plain(EditErrorCode code) { return {code, false}; }
  static constexpr SlotFailure at_segment(EditErrorCode code) { return {code, true}; }
};

/// What an edit reports for each way its last segment can miss; the
/// defaults are the reader's. Every segment before the last always
/// resolves with the reader's codes.
struct SlotRules {
  /// The empty path; absent: the Root slot.
  std::optional<SlotFailure> root;
  /// A tree without a root and a path that is not empty (the segment is the
  /// first).
  SlotFailure no_root = SlotFailure::at_segment(EditErrorCode::CannotDescendIntoScalar);
  /// The parent is an Alias (aliases are never followed).
  SlotFailure alias_parent = SlotFailure::at_segment(EditErrorCode::CannotDescendIntoScalar);
  /// The parent is not the collection the segment steps into: a key into
  /// anything but a mapping, an index into anything but a sequence.
  SlotFailure wrong_parent = SlotFailure::at_segment(EditErrorCode::CannotDescendIntoScalar);
  /// Only a pair can be the slot: an index is a wrong parent too.
  bool keys_only = false;
  /// The key is not in the mapping; absent: the NewPair slot.
  std::optional<SlotFailure> missing_key = SlotFailure::at_segment(EditErrorCode::MissingPathAt);
  /// The index lies outside the sequence (or, for an insertion, past its end).
  SlotFailure index_out_of_range = SlotFailure::at_segment(EditErrorCode::MissingPathAt);
  /// The node there is an Alias; absent: an Alias is a node like any other.
  std::optional<SlotFailure> alias_target;
};

// ---- the rules of the readers and of the edits ------------------------------

inline constexpr SlotRules kReadRules{};

inline constexpr SlotRules kSetRules{
    .alias_parent = SlotFailure::plain(EditErrorCode::CannotEditAlias),
    .wrong_parent = SlotFailure::plain(EditErrorCode::CreateNeedsMapping),
    .missing_key = std::nullopt,
    .index_out_of_range = SlotFailure::at_segment(EditErrorCode::IndexOutOfRangeEdit),
};

inline constexpr SlotRules kDeleteRules{
    .root = SlotFailure::plain(EditErrorCode::EditFailed),
    .no_root = SlotFailure::plain(EditErrorCode::MissingPath),
    .alias_parent = SlotFailure::plain(EditErrorCode::CannotEditAlias),
    .wrong_parent = SlotFailure::plain(EditErrorCode::MissingPath),
    .missing_key = SlotFailure::plain(EditErrorCode::MissingPath),
    .index_out_of_range = SlotFailure::plain(EditErrorCode::IndexOutOfRangeEdit),
};

inline constexpr SlotRules kRenameRules{
    .root = SlotFailure::plain(EditErrorCode::CannotRenameRoot),
    .no_root = SlotFailure::plain(EditErrorCode::MissingPath),
    .alias_parent = SlotFailure::plain(EditErrorCode::MissingPath),
    .wrong_parent = SlotFailure::plain(EditErrorCode::MissingPath),
    .keys_only = true,
    .missing_key = SlotFailure::plain(EditErrorCode::MissingPath),
    .index_out_of_range = SlotFailure::plain(EditErrorCode::MissingPath),
};

inline constexpr SlotRules kMetadataRules{
    .no_root = SlotFailure::plain(EditErrorCode::MissingPath),
    .alias_parent = SlotFailure::plain(EditErrorCode::CannotEditAlias),
    .wrong_parent = SlotFailure::plain(EditErrorCode::MissingPath),
    .missing_key = SlotFailure::plain(EditErrorCode::MissingPath),
    .index_out_of_range = SlotFailure::plain(EditErrorCode::IndexOutOfRangeEdit),
    .alias_target = SlotFailure::plain(EditErrorCode::CannotEditAlias),
};

inline constexpr SlotRules kSortRules{
    .alias_target = SlotFailure::plain(EditErrorCode::CannotEditAlias),
};

/// For `resolve_insertion`: the path's node plays the parent.
inline constexpr SlotRules kInsertRules{
    .no_root = SlotFailure::plain(EditErrorCode::NotASequence),
    .alias_parent = SlotFailure::plain(EditErrorCode::CannotEditAlias),
    .wrong_parent = SlotFailure::plain(EditErrorCode::NotASequence),
    .index_out_of_range = SlotFailure::plain(EditErrorCode::IndexOutOfRangeEdit),
};

// ---- resolution ---------------------------------------------------------------

/// Whether resolution records the block chain; readers skip it.
enum class ChainUse : uint8_t { Keep, Skip };

/// Resolves `path` in `tree` into `slot` (all of whose fields it sets) under
/// `rules`. Returns the edit's error when the path misses; `slot.chain` then
/// holds the longest existing prefix.
/// Keys are found as `find_loaded_key` finds them under `schema` (the
/// document's); without one, Scalar keys only.
[[nodiscard]] std::optional<EditError> resolve_slot(const tree::Tree& tree,
                                                    std::span<const PathSegment> path,
                                                    const SlotRules& rules, Slot& slot,
                                                    ChainUse chain = ChainUse::Keep,
                                                    const schema::SchemaHandle* schema = nullptr);

/// The NewItem slot before item `index` (negative counts from the end; the
/// length and an absent index mean the end) of the sequence `path` names.
/// The path resolves as a reader's; its node is the parent under `rules`
/// (`no_root`, `alias_parent`, `wrong_parent`, `index_out_of_range`), and a
/// tree without a root fails with `no_root` even for the empty path.
[[nodiscard]] std::optional<EditError> resolve_insertion(
    const tree::Tree& tree, std::span<const PathSegment> path, std::optional<int64_t> index,
    const SlotRules& rules, Slot& slot, const schema::SchemaHandle* schema = nullptr);

// ---- replacement --------------------------------------------------------------

/// A detached key node for `text`, a key an edit names (a path's new key, a
/// rename): plain, but for the empty text, which is double-quoted. Written
/// plain, it leaves a line that starts with ":", which reads as the value of
/// an explicit key ("? k") standing above it without one.
[[nodiscard]] tree::NodeId add_key(tree::Tree& tree, std::string_view text);

/// Puts the detached `node` into `slot`: it replaces the slot's node (Root,
/// Pair, Item; a pair keeps its key) or fills the new place (NewPair with the
/// key `new_key`, made by `add_key`, NewItem). Returns the text edit of the slot's lines
/// for the caller to commit; on failure (the emitter's, or a node deeper than
/// a flush writes: `EditFrame::admit_depth`) the tree is as before. The
/// root's text edit is never spliceable: the next flush re-emits the
/// document.
[[nodiscard]] EditResult<splice::TextEdit> replace_slot(splice::EditFrame& frame, const Slot& slot,
                                                        tree::NodeId node);

/// Gives the Pair `slot` the detached key `key`, keeping its value; as
/// `replace_slot` otherwise.
[[nodiscard]] EditResult<splice::TextEdit> replace_slot_key(splice::EditFrame& frame,
                                                            const Slot& slot, tree::NodeId key);

/// Gives the Pair `slot` the key `key` and the value `node`, each either the
/// slot's own or a detached node; as `replace_slot` otherwise.
[[nodiscard]] EditResult<splice::TextEdit> replace_slot_entry(splice::EditFrame& frame,
                                                              const Slot& slot, tree::NodeId key,
                                                              tree::NodeId node);

}  // namespace korvel::edit
