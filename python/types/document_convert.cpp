#include "types/document_convert.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "binding/error.h"
#include "convert/strings.h"
#include "convert/to_python.h"
#include "korvel/tree/equality.h"

namespace korvel::py {

namespace {

using tree::NodeId;
using tree::NodeKind;

// ---------------------------------------------------------------------------
// Conversion order
//
// The whole-document conversion visits nodes depth-first: a collection before
// its children, a mapping key (and what a collection key holds) before its
// value. Anchors are known from the moment their node is visited: a
// collection's while it is still being converted (an alias then gives None),
// a scalar's at once.

// Calls on_node(id) in conversion order below `start`, and
// on_leave(id) when a collection's children are done. Returns early when
// on_node returns false.
template <class OnNode, class OnLeave>
void walk_conversion_order(const tree::Tree& tree, NodeId start, OnNode&& on_node,
                           OnLeave&& on_leave) {
  // A mapping's slots alternate key and value.
  struct Frame {
    NodeId node;
    uint32_t next;
  };
  std::vector<Frame> stack;
  if (!on_node(start)) return;
  if (tree.is_collection(start)) stack.push_back({start, 0});
  while (!stack.empty()) {
    Frame& top = stack.back();
    const NodeId node = top.node;
    const bool sequence = tree.kind(node) == NodeKind::Sequence;
    if (top.next >= (sequence ? tree.size(node) : 2 * tree.size(node))) {
      stack.pop_back();
      on_leave(node);
      continue;
    }
    const uint32_t slot = top.next++;
    NodeId child;
    if (sequence) {
      child = tree.items(node)[slot];
    } else {
      const tree::Pair pair = tree.pairs(node)[slot / 2];
      child = slot % 2 == 0 ? pair.key : pair.value;
    }
    if (!on_node(child)) return;
    if (tree.is_collection(child)) stack.push_back({child, 0});
  }
}

std::optional<std::string_view> defined_anchor(const tree::Tree& tree, NodeId id) {
  if (tree.kind(id) == NodeKind::Alias || !tree.has_meta(id)) return std::nullopt;
  return tree.anchor(id);
}

// Anchor names used by aliases (values or keys) inside `start` before any
// definition inside it.
std::vector<std::string_view> external_aliases(const tree::Tree& tree, NodeId start) {
  std::unordered_set<std::string_view> defined;
  std::vector<std::string_view> external;
  walk_conversion_order(
      tree, start,
      [&](NodeId id) {
        if (tree.kind(id) == NodeKind::Alias) {
          std::string_view name = tree.alias_name(id);
          if (!defined.contains(name) &&
              std::find(external.begin(), external.end(), name) == external.end())
            external.push_back(name);
        } else if (auto name = defined_anchor(tree, id)) {
          defined.insert(*name);
        }
        return true;
      },
      [](NodeId) {});
  return external;
}

// ---------------------------------------------------------------------------
// Document index: conversion-order positions and anchor definitions.

struct Definition {
  uint32_t pos;
  NodeId node;
};

class DocumentIndex {
 public:
  explicit DocumentIndex(const tree::Tree& tree)
      : pos_(tree.node_count(), kUnseen), end_(tree.node_count(), kUnseen) {
    uint32_t next = 0;
    walk_conversion_order(
        tree, tree.root(),
        [&](NodeId id) {
          uint32_t pos = next++;
          pos_[id] = pos;
          // A leaf ends where it starts; a collection's end comes on leaving.
          end_[id] = pos;
          if (auto name = defined_anchor(tree, id)) {
            definitions_[*name].push_back({pos, id});
          }
          return true;
        },
        [&](NodeId id) { end_[id] = next - 1; });
  }

  bool knows(NodeId id) const { return id < pos_.size() && pos_[id] != kUnseen; }
  uint32_t pos(NodeId id) const { return pos_[id]; }
  /// True when `outer` encloses `inner` (is still being converted there).
  bool encloses(NodeId outer, NodeId inner) const {
    return pos(outer) < pos(inner) && pos(inner) <= end_[outer];
  }
  /// The last definition of `name` visited before position `before`.
  std::optional<Definition> preceding(std::string_view name, uint32_t before) const {
    auto it = definitions_.find(name);
    if (it == definitions_.end()) return std::nullopt;
    const auto& list = it->second;
    auto after = std::lower_bound(list.begin(), list.end(), before,
                                  [](const Definition& d, uint32_t p) { return d.pos < p; });
    if (after == list.begin()) return std::nullopt;
    return *(after - 1);
  }

 private:
  static constexpr uint32_t kUnseen = 0xFFFFFFFFu;
  // Indexed by node id; detached nodes stay unseen.
  std::vector<uint32_t> pos_;
  std::vector<uint32_t> end_;
  std::unordered_map<std::string_view, std::vector<Definition>> definitions_;
};

// ---------------------------------------------------------------------------
// Converting a subtree with the definitions it needs from outside it seeded
// into tree_to_python's anchor table, so the rules stay in one place.

struct Seed {
  Ref value;  // null: None (the definition is still being converted here)
  NodeId node = tree::kNoNode;
  bool in_progress = false;
};

Ref convert_with_seeds(const tree::Tree& tree, const schema::SchemaHandle& schema, NodeId id,
                       const std::unordered_map<std::string_view, Seed>& seeds,
                       std::string_view source) {
  std::vector<AnchorSeed> known;
  known.reserve(seeds.size());
  for (const auto& [name, seed] : seeds) known.push_back(AnchorSeed{name, seed.value, seed.node});
  return tree_to_python(tree, schema, id, known, source);
}

}  // namespace

class NodeConverter::Index : public DocumentIndex {
 public:
  using DocumentIndex::DocumentIndex;
};

NodeConverter::NodeConverter(const tree::Tree& tree, const schema::SchemaHandle& schema,
                             std::string_view source)
    : tree_(tree), schema_(schema), source_(source) {}

NodeConverter::~NodeConverter() = default;

Ref NodeConverter::convert(NodeId node) {
  const tree::Tree& tree = tree_;
  const schema::SchemaHandle& schema = schema_;
  if (node == tree::kNoNode || node == tree.root())
    return tree_to_python(tree, schema, node, source_);
  std::vector<std::string_view> external = external_aliases(tree, node);
  if (external.empty()) return tree_to_python(tree, schema, node, source_);

  if (!index_) index_ = std::make_unique<Index>(tree);
  const DocumentIndex& index = *index_;
  if (!index.knows(node)) return tree_to_python(tree, schema, node, source_);

  // Every definition the node needs, directly or through other definitions;
  // each depends only on definitions that precede it, so converting them in
  // document order makes every seed ready before it is used.
  struct Need {
    NodeId node;
    std::vector<std::string_view> names;
  };
  std::unordered_map<NodeId, std::unordered_map<std::string_view, Seed>> seeds_of;
  std::vector<Definition> order;
  std::unordered_set<NodeId> queued;
  std::vector<Need> work{{node, std::move(external)}};
  while (!work.empty()) {
    Need need = std::move(work.back());
    work.pop_back();
    auto& seeds = seeds_of[need.node];
    for (std::string_view name : need.names) {
      auto def = index.preceding(name, index.pos(need.node));
      if (!def) continue;  // never defined before: converts to None
      Seed& seed = seeds[name];
      seed.node = def->node;
      seed.in_progress = index.encloses(def->node, need.node);
      if (seed.in_progress) continue;
      if (queued.insert(def->node).second) {
        order.push_back(*def);
        work.push_back({def->node, external_aliases(tree, def->node)});
      }
    }
  }
  std::sort(order.begin(), order.end(),
            [](const Definition& a, const Definition& b) { return a.pos < b.pos; });

  std::unordered_map<NodeId, Ref> converted;
  auto convert_seeded = [&](NodeId id) {
    auto& seeds = seeds_of[id];
    for (auto& [name, seed] : seeds) {
      if (seed.in_progress) continue;
      auto it = converted.find(seed.node);
      if (it != converted.end()) seed.value = it->second;
    }
    return convert_with_seeds(tree, schema, id, seeds, source_);
  };
  for (const Definition& def : order) converted[def.node] = convert_seeded(def.node);
  return convert_seeded(node);
}

Ref node_to_python(const tree::Tree& tree, const schema::SchemaHandle& schema, NodeId node,
                   std::string_view source) {
  return NodeConverter(tree, schema, source).convert(node);
}

std::string_view ranges_source(const edit::DocumentState& state) {
  if (state.revision() != 0 || state.dirty() || !state.source()) return {};
  return state.source()->view();
}

}  // namespace korvel::py
