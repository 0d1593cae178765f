// Merge keys: "<<" entries that pull the entries of anchored mappings into a
// mapping, resolved in the tree itself so every consumer sees plain entries.
//
//     base: &b {x: 1, y: 2}
//     c:                       c becomes {x: 1, y: 3}: merged entries go in
//       y: 3                   front of the written ones, and keys written in
//       <<: *b                 the mapping win over merged keys.
//
// A merge key is a key equal to the Plain Scalar "<<" without metadata; its
// value is an alias, or a sequence whose alias items are merged in order
// (the earlier one wins). Anchored mappings are taken as they were written,
// before any resolution. Merged entries are deep copies whose values and
// items have no source range. When nothing is collected the "<<" entry stays
// an ordinary entry.
#pragma once

#include "korvel/tree/tree.h"

namespace korvel::tree {

/// Resolves every merge key reachable from `tree.root()` through mapping
/// values and sequence items, in place. Iterative; cannot fail. Keys already
/// in the mapping are recognised as the builder recognises duplicates (same
/// text for Scalar keys, node equality otherwise). A merge whose source is
/// already being merged along the same path (a mapping merging itself from
/// inside) contributes nothing, so resolution always ends. May compact the
/// tree, which renumbers its nodes.
void resolve_merge_keys(Tree& tree);

/// True when `id` is a merge key (Plain "<<", chomping Clip, no metadata).
bool is_merge_key(const Tree& tree, NodeId id);

}  // namespace korvel::tree
