// Edit paths that run into entries a mapping has only through a merge key.
//
// Design
// ------
// Edits resolve paths in the tree as written; readers resolve them in the
// view, where merge keys are resolved (merged_view.h). A path can name a
// node the view has and the tree has not: a key that reaches its mapping
// only through a merge key, or anything below one.
//
//     «d: &d {a: 1, e: {x: 1}}\nm:\n  <<: *d\n  b: 2\n»
//       [m, b]      written: found in the tree
//       [m, a]      merged at segment 1
//       [m, e, x]   merged at segment 1
//
// The key belongs to the shared mapping the merge key names, so an edit
// never changes it there. An edit that writes at such a path gives the
// mapping a key of its own first, a copy of the merged value (an override,
// as a user writing YAML would), and then writes into that copy; a set whose
// last segment is the merged key needs nothing here: the key is missing from
// the mapping as written, so the set appends it. An edit that would take the
// key away (delete, rename, move from, a metadata change, a sort) is refused
// with merged-key:<key> and changes nothing.
//
// Only a path that missed in the tree can run into a merged entry: callers
// ask after a miss, so edits that find their target pay nothing.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "korvel/edit/document.h"
#include "korvel/edit/edit_error.h"
#include "korvel/edit/path.h"
#include "korvel/splice/edit_frame.h"
#include "korvel/tree/tree.h"

namespace korvel::edit {

/// Where a path that missed in the tree meets a merged entry.
struct MergedMiss {
  /// The first segment that names a key its mapping has only through a
  /// merge key.
  size_t segment = 0;
  /// The tree with its merge keys resolved (`tree::merged_copy`), made for
  /// the tree as it was asked about: its nodes keep their ids there.
  tree::Tree view;
};

/// The merged entry `path` runs into in `doc`, when the document reads merge
/// keys resolved and the path misses in its tree at a key that the view's
/// mapping has; absent otherwise (a path found in the tree has none).
std::optional<MergedMiss> find_merged_miss(const DocumentState& doc,
                                           std::span<const PathSegment> path);

/// merged-key:<key> when `path` runs into a merged entry of `doc`, else
/// `missed`: the error of an edit that would take the key away.
EditError refuse_merged(const DocumentState& doc, std::span<const PathSegment> path,
                        EditError missed);

/// Gives the mapping of `miss.segment` an explicit pair for that key whose
/// value is a copy of the merged value as readers see it, without anchors (a
/// later alias keeps referring to the shared node, not to the override). The
/// tree must be the one `miss` was found in. Appends the pair's text edit to
/// `edits`; on failure the tree is as before.
[[nodiscard]] std::optional<EditError> write_override(splice::EditFrame& frame,
                                                      std::span<const PathSegment> path,
                                                      const MergedMiss& miss,
                                                      std::vector<splice::TextEdit>& edits);

}  // namespace korvel::edit
