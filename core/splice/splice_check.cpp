/*
 * Decides whether a splice can be used: begin_splice builds the splice state over the source text
 * on the first attempt only, and passes_block_chain checks that every node of a chain, and the
 * direct children of its last node, carries a source range, and that no collection in the chain is
 * flow style.
 */
#include "korvel/splice/splice_check.h"

#include <span>
#include <vector>

namespace korvel::splice {

namespace {

using tree::NodeId;
using tree::NodeKind;
using tree::Tree;

// True when the node exists, is no Alias and has a source range.
bool is_ranged(const Tree& tree, NodeId id) {
  return tree.kind(id) != NodeKind::Alias && tree.source_range(id).has_value();
}

}  // namespace

bool begin_splice(std::optional<SpliceState>& splice, bool& splice_tried,
                  const std::optional<tree::SharedText>& source) {
  // Once an attempt was made, a later call never builds a state again, even if the state was reset
  // since; it only reports whether one is held.
  if (splice || splice_tried) return splice.has_value();
  splice_tried = true;
  if (!source) return false;
  splice = SpliceState::over(*source);
  return true;
}

bool passes_block_chain(const Tree& tree, std::span<const NodeId> chain) {
  if (chain.empty()) return false;
  for (const NodeId id : chain) {
    if (!is_ranged(tree, id)) return false;
    if (tree.is_collection(id) && tree.flow_style(id)) return false;
  }
  const NodeId last = chain.back();
  // Only the last node's direct keys, values or items are checked; any other kind passes.
  switch (tree.kind(last)) {
    case NodeKind::Mapping:
      for (const tree::Pair& pair : tree.pairs(last)) {
        if (!is_ranged(tree, pair.key) || !is_ranged(tree, pair.value)) return false;
      }
      return true;
    case NodeKind::Sequence:
      for (const NodeId item : tree.items(last)) {
        if (!is_ranged(tree, item)) return false;
      }
      return true;
    default:
      return true;
  }
}

}  // namespace korvel::splice
