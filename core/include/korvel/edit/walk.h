// Walking the paths of a tree, depth-first in document order.
//
// The walker calls the visitor for every node reachable through mapping
// values and sequence items, parents before children:
//
//     visitor.visit(node)              the node, with the current path in place
//     visitor.push_key(key_node)       entering the value of a Scalar key
//     visitor.push_index(i)            entering sequence item i
//     visitor.pop()                    leaving the value or item last entered
//
// «a: 1\nb: [x]» gives visit(root) push_key(a) visit(1) pop push_key(b)
// visit([x]) push_index(0) visit(x) pop pop. Pairs whose key is not a Scalar
// are skipped with everything under them, and aliases are leaves (never
// followed). The walk is iterative: nesting costs heap, not C stack.
#pragma once

#include <cstdint>
#include <vector>

#include "korvel/tree/tree.h"

namespace korvel::edit {

template <class Visitor>
void walk_paths(const tree::Tree& tree, Visitor& visitor) {
  using tree::NodeId;
  using tree::NodeKind;
  if (tree.root() == tree::kNoNode) return;
  struct Frame {
    NodeId node;
    uint32_t next;
  };
  std::vector<Frame> stack;
  visitor.visit(tree.root());
  if (tree.is_collection(tree.root())) stack.push_back({tree.root(), 0});
  while (!stack.empty()) {
    Frame& top = stack.back();
    const NodeId node = top.node;
    NodeId child = tree::kNoNode;
    if (tree.kind(node) == NodeKind::Sequence) {
      if (top.next < tree.size(node)) {
        visitor.push_index(top.next);
        child = tree.items(node)[top.next];
      }
      ++top.next;
    } else {
      // Skip pairs whose key is not a Scalar: no path can name them.
      while (top.next < tree.size(node) &&
             tree.kind(tree.pairs(node)[top.next].key) != NodeKind::Scalar)
        ++top.next;
      if (top.next < tree.size(node)) {
        const tree::Pair pair = tree.pairs(node)[top.next];
        visitor.push_key(pair.key);
        child = pair.value;
      }
      ++top.next;
    }
    if (child == tree::kNoNode) {
      stack.pop_back();
      if (!stack.empty()) visitor.pop();
      continue;
    }
    visitor.visit(child);
    if (tree.is_collection(child) && tree.size(child) > 0) {
      stack.push_back({child, 0});
    } else {
      visitor.pop();
    }
  }
}

}  // namespace korvel::edit
