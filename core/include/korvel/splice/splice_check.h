// When an edit can be spliced into the source text.
//
// Design
// ------
// Every document with a source text starts splice mode on its first edit,
// whatever its layout: each edit finds its own bytes and lines, writes its
// fragment in the layout of the block it joins, and marks itself not
// spliceable where the text around it leaves no safe range (then the next
// flush re-emits the tree). The block-chain check below is the common part
// of that decision: an edit never splices near a node without a source range
// (one created by an earlier edit of the same period) nor into an alias.
//
// Thread safety: the functions read the tree and text only; `begin_splice`
// changes the state it is given and needs the document's exclusive access.
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "korvel/splice/splice_state.h"
#include "korvel/tree/shared_text.h"
#include "korvel/tree/tree.h"

namespace korvel::splice {

/// Starts splice mode on the first edit of a document: does nothing when
/// `splice` is present or `splice_tried` is set; otherwise sets
/// `splice_tried`, and when `source` is present makes `splice` one base
/// range over all of it (shared, not copied). Returns whether splice mode is
/// on afterwards.
bool begin_splice(std::optional<SpliceState>& splice, bool& splice_tried,
                  const std::optional<tree::SharedText>& source);

/// The check that gives most edits their `spliceable` flag. `chain` is the
/// nodes from the root to the edit's target (or to the end of the longest
/// existing prefix of its path). Passes when every node of the chain is
/// neither an Alias nor a flow collection and has a source range, and every
/// key and value (Mapping) or item (Sequence) directly under the last node is
/// not an Alias and has a source range. An empty chain does not pass.
bool passes_block_chain(const tree::Tree& tree, std::span<const tree::NodeId> chain);

}  // namespace korvel::splice
