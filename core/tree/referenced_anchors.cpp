/*
 * Answers whether a node's anchor is used by any alias in the tree, and whether a node or anything
 * below it carries such an anchor. The constructor gathers every alias name once. holds_referenced
 * memoises its answers per node id, so repeated queries over one subtree cost one walk.
 */
#include "korvel/tree/referenced_anchors.h"

#include <utility>

namespace korvel::tree {

ReferencedAnchors::ReferencedAnchors(const Tree& tree) : tree_(tree) {
  for (NodeId id = 0; id < tree.node_count(); ++id) {
    if (tree.kind(id) == NodeKind::Alias) names_.insert(tree.alias_name(id));
  }
}

bool ReferencedAnchors::is_referenced(NodeId id) const {
  if (names_.empty() || !tree_.has_meta(id)) return false;
  auto name = tree_.anchor(id);
  return name && names_.contains(*name);
}

bool ReferencedAnchors::holds_referenced(NodeId id) {
  if (names_.empty()) return false;
  // The cache grows to the current node count on demand; 0 means undecided, 1 means no and 2 means
  // yes.
  if (holds_.size() < tree_.node_count()) holds_.resize(tree_.node_count(), 0);
  if (holds_[id] != 0) return holds_[id] == 2;
  // Post-order without recursion: a node is decided once its children are.
  std::vector<std::pair<NodeId, bool>> stack{{id, false}};
  while (!stack.empty()) {
    auto [node, children_done] = stack.back();
    stack.pop_back();
    // A node reached twice, or decided by an earlier call, is skipped.
    if (holds_[node] != 0) continue;
    if (!children_done) {
      stack.emplace_back(node, true);
      if (tree_.kind(node) == NodeKind::Sequence) {
        for (NodeId item : tree_.items(node)) stack.emplace_back(item, false);
      } else if (tree_.kind(node) == NodeKind::Mapping) {
        for (const Pair& pair : tree_.pairs(node)) {
          stack.emplace_back(pair.key, false);
          stack.emplace_back(pair.value, false);
        }
      }
      continue;
    }
    // A node's own anchor decides it; otherwise any child marked 2 does.
    bool holds = is_referenced(node);
    if (!holds && tree_.kind(node) == NodeKind::Sequence) {
      for (NodeId item : tree_.items(node)) holds = holds || holds_[item] == 2;
    } else if (!holds && tree_.kind(node) == NodeKind::Mapping) {
      for (const Pair& pair : tree_.pairs(node))
        holds = holds || holds_[pair.key] == 2 || holds_[pair.value] == 2;
    }
    holds_[node] = holds ? 2 : 1;
  }
  return holds_[id] == 2;
}

}  // namespace korvel::tree
