/*
 * Sizes the text a node would take once every alias is replaced by what it names. It walks the
 * tree depth first with an explicit stack, so deep nesting cannot overflow the call stack. Leaves
 * are sized at once. A collection is pushed as a Frame, its children are started one by one, and
 * its total is handed to its parent once it has none left. Anchor names map to the finished size
 * of their node, so each alias adds the size recorded when the walk reaches it, and all sums
 * saturate at the uint64_t maximum.
 */
#include "korvel/tree/expansion.h"

#include <limits>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace korvel::tree {

namespace {

constexpr uint64_t kNullSize = 4;  // "null"

uint64_t add(uint64_t a, uint64_t b) {
  // Saturates instead of wrapping: add(max - 1, 5) gives max, so alias-heavy input cannot make a
  // huge size look small.
  return a > std::numeric_limits<uint64_t>::max() - b ? std::numeric_limits<uint64_t>::max()
                                                      : a + b;
}

uint64_t scalar_size(const Tree& tree, NodeId id) {
  std::string_view text = tree.scalar_text(id);
  if (tree.style(id) != ScalarStyle::Plain) return text.size() + 2;  // the quotes
  if (text.empty()) return kNullSize;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'o')) return 1;
  return text.size();
}

struct Frame {
  NodeId id;
  uint32_t next = 0;  // next child (items, or keys and values in turn)
  ExpansionSize size;
};

}  // namespace

ExpansionSize expansion_size(const Tree& tree, NodeId node) {
  if (node == kNoNode) return {};
  std::unordered_map<std::string_view, uint64_t> defined;
  std::vector<Frame> stack;
  ExpansionSize result;

  // Adds a finished child's size to its parent (or to the result).
  auto give = [&](ExpansionSize child) {
    if (stack.empty()) {
      result = child;
      return;
    }
    ExpansionSize& parent = stack.back().size;
    parent.expanded = add(parent.expanded, child.expanded);
    parent.own = add(parent.own, child.own);
  };
  auto define = [&](NodeId id, uint64_t size) {
    if (!tree.has_meta(id)) return;
    if (auto name = tree.anchor(id)) defined[*name] = size;
  };
  // Starts a node: leaves are sized at once, collections pushed.
  auto start = [&](NodeId id) {
    switch (tree.kind(id)) {
      case NodeKind::Alias: {
        auto it = defined.find(tree.alias_name(id));
        // An alias with no earlier anchor of its name counts as null.
        uint64_t size = it == defined.end() ? kNullSize : it->second;
        give({size, tree.alias_name(id).size() + 1});
        return;
      }
      case NodeKind::Null:
        define(id, kNullSize);
        give({kNullSize, kNullSize});
        return;
      case NodeKind::Scalar: {
        const uint64_t size = scalar_size(tree, id);
        define(id, size);
        give({size, size});
        return;
      }
      case NodeKind::Mapping:
      case NodeKind::Sequence: {
        // Inside itself, the name reads as null until the node is complete.
        define(id, kNullSize);
        const uint64_t entries = tree.size(id);
        // The base cost before any children is 2, plus 3 per pair or 1 per item, so a mapping with
        // two pairs starts at 8.
        const uint64_t frame = 2 + entries * (tree.kind(id) == NodeKind::Mapping ? 3 : 1);
        stack.push_back(Frame{id, 0, {frame, frame}});
        return;
      }
    }
  };

  start(node);
  while (!stack.empty()) {
    Frame& top = stack.back();
    const NodeId id = top.id;
    NodeId child = kNoNode;
    if (tree.kind(id) == NodeKind::Sequence) {
      if (top.next < tree.size(id)) child = tree.items(id)[top.next];
    } else if (top.next < 2 * tree.size(id)) {
      const Pair& pair = tree.pairs(id)[top.next / 2];
      child = top.next % 2 == 0 ? pair.key : pair.value;
    }
    if (child == kNoNode) {
      const ExpansionSize done = top.size;
      stack.pop_back();
      // Redefining the anchor after the pop lets aliases reached later see the full size rather
      // than null.
      define(id, done.expanded);
      give(done);
      continue;
    }
    ++top.next;
    start(child);  // may push: `top` is not used after this
  }
  return result;
}

}  // namespace korvel::tree
