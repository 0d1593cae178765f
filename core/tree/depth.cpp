/*
 * Measures how many levels lie below a node, using an explicit stack of (node, depth) pairs
 * instead of recursion. Leaves and kNoNode give 0. Both the keys and the values of a mapping count
 * one level down, so a collection used as a key can set the height.
 */
#include "korvel/tree/depth.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace korvel::tree {

uint64_t subtree_height(const Tree& tree, NodeId node) {
  if (node == kNoNode) return 0;
  uint64_t height = 0;
  std::vector<std::pair<NodeId, uint64_t>> stack{{node, 0}};
  while (!stack.empty()) {
    const auto [id, depth] = stack.back();
    stack.pop_back();
    height = std::max(height, depth);
    if (tree.kind(id) == NodeKind::Mapping) {
      for (const Pair& pair : tree.pairs(id)) {
        stack.emplace_back(pair.key, depth + 1);
        stack.emplace_back(pair.value, depth + 1);
      }
    } else if (tree.kind(id) == NodeKind::Sequence) {
      for (const NodeId item : tree.items(id)) stack.emplace_back(item, depth + 1);
    }
  }
  return height;
}

}  // namespace korvel::tree
