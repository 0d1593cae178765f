// Merge keys: "<<" entries that pull the entries of anchored mappings into a
// mapping. Loading resolves them in the tree itself, so every consumer sees
// plain entries; an editable document keeps them as written and reads a
// resolved copy (`merged_copy`). Both go through the one resolution below.
//
//     base: &b {x: 1, y: 2}
//     c:                       c becomes {x: 1, y: 3}: merged entries go in
//       y: 3                   front of the written ones, and keys written in
//       <<: *b                 the mapping win over merged keys.
//
// A merge key is a key equal to the Plain Scalar "<<" without a tag or an
// anchor; its value is an alias or a mapping written in place, or a sequence
// of such items merged in order (the earlier one wins). An alias names the
// most recent anchor of its name before it in the text, as any alias does.
// Mappings are taken as they were written, before any resolution. Merged
// entries are deep copies whose values and items have no source range. Once
// the value names a mapping the "<<" entry goes, even when every merged key
// is overridden; when it names none (a scalar, a sequence anchor, an alias
// without a preceding anchor) the "<<" entry stays an ordinary entry.
#pragma once

#include <optional>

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

/// The tree as loading its text would make it: a copy of `tree` with every
/// merge key resolved as `resolve_merge_keys` resolves it, or absent when no
/// mapping has a merge key (the tree reads as it is). The copy is not
/// compacted: every node of `tree` keeps its id in it, and the mappings
/// that merge hold their written pairs (their "<<" pair aside) after the
/// merged ones, so a node found in `tree` is the same node in the copy.
std::optional<Tree> merged_copy(const Tree& tree);

/// True when `id` is a merge key (Plain "<<", chomping Clip, no tag or anchor).
bool is_merge_key(const Tree& tree, NodeId id);

}  // namespace korvel::tree
