// Path resolution: from a list of segments to a node of a tree.
//
// Starting at the root, each segment steps one level down:
//
//   Mapping  + Key k    the value of the first pair whose key is a Scalar with
//                       text k (style, tag, anchor and comment do not matter);
//                       else, given the document's schema, of the first other
//                       key that loads as k (loaded_key.h); none:
//                       missing-path:k
//   Mapping  + Index i  cannot-descend-into-scalar:i
//   Sequence + Index i  item i (i < 0 counts from the end); outside the
//                       sequence: missing-path:i, i as given
//   Sequence + Key k    cannot-descend-into-scalar:k
//   Scalar, Null, Alias cannot-descend-into-scalar:<segment>
//
// Aliases are never followed and merge keys are not interpreted: a path sees
// the tree exactly as built. Resolution allocates nothing; key lookup uses
// the mapping's hash index on large mappings.
//
// This is slot resolution (slot.h) under the reader's rules: the edits walk
// a path with the same function, so every caller finds the same node, and
// only the answer when the last segment misses is theirs.
#pragma once

#include <span>
#include <vector>

#include "korvel/edit/edit_error.h"
#include "korvel/edit/path.h"
#include "korvel/schema/schema.h"
#include "korvel/tree/tree.h"

namespace korvel::edit {

/// The node `path` names in `tree`. A tree without a root resolves nothing
/// but the empty path, which gives kNoNode.
/// Keys are found as the loaded data shows them under `schema` (the
/// document's, loaded_key.h); without one, Scalar keys only.
[[nodiscard]] EditResult<tree::NodeId> resolve_path(const tree::Tree& tree,
                                                    std::span<const PathSegment> path,
                                                    const schema::SchemaHandle* schema = nullptr);

/// As `resolve_path`, also filling `chain` with the nodes visited from the
/// root to the result (both included). On failure `chain` holds the nodes of
/// the longest prefix that exists.
[[nodiscard]] EditResult<tree::NodeId> resolve_chain(const tree::Tree& tree,
                                                     std::span<const PathSegment> path,
                                                     std::vector<tree::NodeId>& chain,
                                                     const schema::SchemaHandle* schema = nullptr);

}  // namespace korvel::edit
