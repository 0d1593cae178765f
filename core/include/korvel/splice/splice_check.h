// Which documents, and which edits, can be spliced into the source text.
//
// Design
// ------
// Splicing replaces whole lines of the source by fragments the emitter
// writes at a given indentation. That only gives a well-formed text when the
// source is laid out the way the emitter lays out block collections: the
// layout rule of layout_check.h. A document fresh from the build carries the
// verdict the build reached while reading (`Tree::built_two_space_layout`);
// any other tree is checked by running the same `LayoutCheck` over the
// events of the tree, with its source ranges as marks:
//
//     «a:\n  - x\n  - y: 1\n    z: 2\n»   accepted
//     «a:\n- x\n»                          refused: "-" at the key's column
//     «a:\n    b: 1\n»                     refused: four-space indentation
//
// Flow collections, scalars and aliases are accepted without looking inside:
// an edit that reaches into them fails the block-chain check instead
// (`passes_block_chain`), and so does any edit near a node without a source
// range (one created by an earlier edit), which is how two edits never try
// to splice the same lines.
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

/// True when `text` passes `text_allows_splicing` and the nodes of `tree`
/// (whose ranges point into `text`) follow the layout rule of
/// layout_check.h, in tree order. A tree without a root passes; a key or item
/// without a source range fails. Iterative: any nesting depth costs heap
/// only.
bool passes_splice_check(std::string_view text, const tree::Tree& tree);

/// Starts splice mode on the first edit of a document: does nothing when
/// `splice` is present or `splice_tried` is set; otherwise sets
/// `splice_tried`, and when `source` is present and passes the splice check
/// for `tree`, makes `splice` one base range over all of `source` (shared,
/// not copied), with the line index of `source` built for the edits. A tree
/// fresh from the build carries the layout verdict reached while reading
/// `source`, which then stands in for checking the tree. Returns whether
/// splice mode is on afterwards.
bool begin_splice(std::optional<SpliceState>& splice, bool& splice_tried,
                  const std::optional<tree::SharedText>& source, const tree::Tree& tree);

/// The check that gives most edits their `spliceable` flag. `chain` is the
/// nodes from the root to the edit's target (or to the end of the longest
/// existing prefix of its path). Passes when every node of the chain is
/// neither an Alias nor a flow collection and has a source range, and every
/// key and value (Mapping) or item (Sequence) directly under the last node is
/// not an Alias and has a source range. An empty chain does not pass.
bool passes_block_chain(const tree::Tree& tree, std::span<const tree::NodeId> chain);

}  // namespace korvel::splice
