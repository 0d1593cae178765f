/*
 * Finds which pair of a mapping a path key names. The key text as written is tried first. Only
 * when a schema is given and the mapping has a non-scalar key are those keys compared by their
 * printed form. An alias key is first replaced by the latest node before it that carries its
 * anchor name.
 */
#include "korvel/edit/loaded_key.h"

#include <vector>

#include "korvel/emit/key_print.h"

namespace korvel::edit {

using tree::NodeId;
using tree::NodeKind;

// Returns the last node before `alias` in pre-order whose anchor equals the alias's name, or
// kNoNode if none precedes it or `alias` is never reached. Children are pushed in reverse, so
// items pop in order and each key pops before its value.
NodeId anchored_node_before(const tree::Tree& tree, NodeId alias) {
  const std::string_view name = tree.alias_name(alias);
  NodeId latest = tree::kNoNode;
  // Iterative pre-order walk: nesting costs heap, not C stack.
  std::vector<NodeId> pending;
  if (tree.root() != tree::kNoNode) pending.push_back(tree.root());
  while (!pending.empty()) {
    const NodeId node = pending.back();
    pending.pop_back();
    if (node == alias) return latest;
    if (tree.has_meta(node)) {
      if (auto anchor = tree.anchor(node); anchor && *anchor == name) latest = node;
    }
    if (tree.kind(node) == NodeKind::Sequence) {
      std::span<const NodeId> items = tree.items(node);
      for (size_t i = items.size(); i-- > 0;) pending.push_back(items[i]);
    } else if (tree.kind(node) == NodeKind::Mapping) {
      std::span<const tree::Pair> pairs = tree.pairs(node);
      for (size_t i = pairs.size(); i-- > 0;) {
        pending.push_back(pairs[i].value);
        pending.push_back(pairs[i].key);
      }
    }
  }
  return tree::kNoNode;
}

std::optional<size_t> find_loaded_key(const tree::Tree& tree, NodeId map, std::string_view key,
                                      const schema::SchemaHandle* schema) {
  if (auto pos = tree.find_key_text(map, key)) return pos;
  if (schema == nullptr || !tree.has_non_scalar_key(map)) return std::nullopt;
  std::span<const tree::Pair> pairs = tree.pairs(map);
  for (size_t i = 0; i < pairs.size(); ++i) {
    NodeId named = pairs[i].key;
    // Scalar keys are skipped here, so only the text lookup above can match them.
    if (tree.kind(named) == NodeKind::Scalar) continue;
    if (tree.kind(named) == NodeKind::Alias) {
      const NodeId target = anchored_node_before(tree, named);
      // An alias whose anchor is not defined before it loads as its own text.
      if (target != tree::kNoNode) named = target;
    }
    // Each remaining key is printed under the schema and compared whole; the first equal one wins.
    if (emit::key_text(tree, named, *schema) == key) return i;
  }
  return std::nullopt;
}

}  // namespace korvel::edit
