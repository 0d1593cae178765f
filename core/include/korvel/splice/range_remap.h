// Source ranges across a flush: the text the pieces make becomes the new
// source, and the tree's ranges move onto it, so that the edits after a
// flush keep splicing.
//
// Design
// ------
// A range of the base maps through the piece list: an offset inside a kept
// base range moves by that piece's shift; a node whose start or end falls
// inside bytes an edit replaced has no place in the new text and loses its
// range (it was replaced, or lies in a rewritten fragment). A replacement
// that covered a node's range exactly (a value written in place, which the
// edit gave the range of the bytes it stands for) maps onto its new text;
// so does a collection that starts or ends where a replaced range does.
// An insertion at an offset lies after the ranges that end there and before
// those that start there.
//
//     base «a: 1\nb: 2\n», a set to 5 in place: pieces [0,3) "5"@[3,4) [4,10)
//     range of 5 [3,4) -> [3,4); range of the mapping [0,9) -> [0,9)
//
// Cost: one pass over the pieces, then a binary search per range.
//
// Thread safety: needs the document's exclusive access (changes the tree).
#pragma once

#include "korvel/splice/splice_state.h"
#include "korvel/tree/tree.h"

namespace korvel::splice {

/// Moves every source range of `tree` (nodes and overridden pairs) from the
/// base of `splice` onto the concatenation of its pieces, as described above.
void remap_ranges(tree::Tree& tree, const SpliceState& splice);

}  // namespace korvel::splice
