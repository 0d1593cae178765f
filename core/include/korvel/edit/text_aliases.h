// Giving the aliases of a build whose keys repeat the meaning the text gives
// them.
//
// Design
// ------
// When a mapping repeats a key (null-like keys, or duplicate keys allowed),
// the build keeps one pair for it, at the first occurrence's position, made
// of the last occurrence's key and value: the earlier occurrences' nodes
// leave the tree, and the last one moves ahead of the pairs written between.
// An alias in the text means the definition read last before it, so reading
// the tree no longer resolves every alias as reading the text does:
//
//     «~: &x 1\n~: 2\nb: *x\n»     the definition b means left the tree
//     «~: 1\nb: &x 5\n~: *x\n»     the alias now comes before its definition
//
// `keep_text_aliases` works out what every alias meant in the text and then
// has an AnchorKeeper give each alias that reads otherwise its meaning back
// (anchor_keeper.h): the first such alias takes the node over, written out
// in full with its anchor, or trades places with a definition that now comes
// after it. The results above become «~: 2\nb: &x 1\n» and «~: &x 5\nb: *x\n».
//
// The text order comes from the node numbers: the builder makes a node per
// event, in the order of the text, so the subtree of a node is a run of
// numbers starting at it, the nodes of overridden pairs included (they stay
// in the arena as garbage). The tree must be fresh from the builder.
//
// Cost (PERF): only builds that overrode a pair call it; a pass over the
// node records, and when the tree holds aliases a map entry per alias and
// the keeper's walks of the tree.
#pragma once

#include "korvel/tree/tree.h"

namespace korvel::edit {

/// Gives every alias of `t` (a tree as the builder made it, before merge
/// keys are resolved) the node the text means by it. Returns true when the
/// tree changed; the recorded text of overridden pairs then loses its
/// ranges, as it may hold a definition the text's aliases need: an edit
/// that would erase it re-emits the document instead.
bool keep_text_aliases(tree::Tree& t);

}  // namespace korvel::edit
