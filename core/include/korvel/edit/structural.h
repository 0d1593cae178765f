// Structural edits of a document by path: set, insert, append, delete,
// rename, move and sort.
//
// Every edit changes the tree and, while the document splices, records the
// text edit of the lines it touches (see korvel/splice/edit_frame.h): a set of an
// existing value replaces the pair's or item's lines by the emitter's
// fragment, a new pair or item is inserted as whole lines after its last
// sibling, a deletion removes the lines together with the full-line comments
// directly above. An edit that cannot be expressed on whole lines safely is
// marked not spliceable and the next flush re-emits the tree, so the text
// never disagrees with the tree.
//
//     «a: 1\n# note\nb: 2\n»   set ["a"] = 5     «a: 5\n# note\nb: 2\n»
//                              delete ["b"]      «a: 1\n»
//
// Each edit finds its target once, as a slot under its own rules, and puts
// the new node there with the slot's replace step (slot.h); the rules are
// where the error of each edit for each kind of miss is written down.
// Aliases the edit does not address keep their values: when it removes or
// moves what they refer to, the anchor keeper (anchor_keeper.h) hands the
// node to the first of them, and the next flush re-emits the tree.
//
// Paths are resolved in the tree as written, where merge keys are "<<"
// entries. A path that misses there because it runs into an entry its
// mapping only has through a merge key is handled as merged_path.h says:
// set, set-many, insert, append and the target of a move first give the
// mapping an override of that entry; delete, rename, sort and the source of
// a move fail with merged-key:<key>.
//
// Contract: on success the edit is counted once (revision + 1, dirty); on
// failure the tree, the text, the revision and the dirty flag are as before
// (splice mode may have started). Multi-step edits (`set_many_path`,
// `move_path`) undo their earlier steps when a later one fails. Pure C++:
// callers run them detached, under the document's exclusive access.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

#include "korvel/edit/document.h"
#include "korvel/edit/edit_error.h"
#include "korvel/edit/path.h"
#include "korvel/edit/value_node.h"

namespace korvel::edit {

/// Sets the node at `path` to a copy of `value`. The last segment names an
/// existing item, an existing pair (whose value is replaced, keeping the old
/// node's tag, anchor, comment, flow form and, for a plain text that allows
/// it, scalar style) or a new pair appended to the mapping. With
/// `create_missing`, missing mappings on the way are created. A root that is
/// absent, Null or a plain null scalar becomes an empty mapping first, whose
/// first pair is written where the null stood (every comment stays).
[[nodiscard]] std::optional<EditError> set_path(DocumentState& doc, const Path& path,
                                                ValueNode value, bool create_missing);

/// Sets each (path, value) in order, without carrying metadata over; one
/// revision for the whole call. When one fails, the earlier ones are undone.
[[nodiscard]] std::optional<EditError> set_many_path(
    DocumentState& doc, std::span<const std::pair<Path, ValueNode>> pairs);

/// Inserts a copy of `value` before item `index` of the sequence at `path`
/// (negative counts from the end; the length appends).
[[nodiscard]] std::optional<EditError> insert_path(DocumentState& doc, const Path& path,
                                                   int64_t index, ValueNode value);

/// Appends a copy of `value` to the sequence at `path`.
[[nodiscard]] std::optional<EditError> append_path(DocumentState& doc, const Path& path,
                                                   ValueNode value);

/// Removes the pair or item at `path`.
[[nodiscard]] std::optional<EditError> delete_path(DocumentState& doc, const Path& path);

/// Gives the pair at `path` the plain key `new_key`, keeping its value and
/// position.
[[nodiscard]] std::optional<EditError> rename_path(DocumentState& doc, const Path& path,
                                                   std::string_view new_key);

/// Sets a copy of the node at `src` at `dst` (no metadata carry-over, no
/// creation), then deletes `src`. One revision; a failing deletion undoes
/// the set.
[[nodiscard]] std::optional<EditError> move_path(DocumentState& doc, const Path& src,
                                                 const Path& dst);

/// Stable sort of the pairs of the mapping at `path` by key text, byte by
/// byte. Other non-alias targets are left as they are (still an edit).
[[nodiscard]] std::optional<EditError> sort_keys_path(DocumentState& doc, const Path& path);

}  // namespace korvel::edit
