// Keeping the value of every alias an edit did not address (see
// anchor_keeper.h).
#include "korvel/edit/anchor_keeper.h"

#include <string_view>
#include <vector>

namespace korvel::edit {

namespace {

using tree::kNoNode;
using tree::NodeId;
using tree::NodeKind;
using tree::Tree;

// Where a node hangs, so that another node can be put there.
struct Place {
  enum class Kind : uint8_t { Root, Item, Key, Value };
  Kind kind = Kind::Root;
  NodeId parent = kNoNode;
  uint32_t position = 0;
};

struct Visit {
  NodeId node;
  Place place;
};

void put(Tree& t, const Place& place, NodeId node) {
  switch (place.kind) {
    case Place::Kind::Root:
      t.set_root(node);
      return;
    case Place::Kind::Item:
      t.replace_item(place.parent, place.position, node);
      return;
    case Place::Kind::Key:
      t.replace_key(place.parent, place.position, node);
      return;
    case Place::Kind::Value:
      t.replace_value(place.parent, place.position, node);
      return;
  }
}

// Pushes the children of `node` so that the stack pops them in document
// order: items in order, each key before its value.
void push_children(const Tree& t, NodeId node, std::vector<Visit>& stack) {
  if (t.kind(node) == NodeKind::Sequence) {
    const auto items = t.items(node);
    for (size_t i = items.size(); i-- > 0;) {
      stack.push_back({items[i], {Place::Kind::Item, node, static_cast<uint32_t>(i)}});
    }
  } else if (t.kind(node) == NodeKind::Mapping) {
    const auto pairs = t.pairs(node);
    for (size_t i = pairs.size(); i-- > 0;) {
      const auto position = static_cast<uint32_t>(i);
      stack.push_back({pairs[i].value, {Place::Kind::Value, node, position}});
      stack.push_back({pairs[i].key, {Place::Kind::Key, node, position}});
    }
  }
}

// Calls `visit(node, place)` for every node of the tree in document order.
template <class F>
void walk(const Tree& t, F&& visit) {
  if (t.root() == kNoNode) return;
  std::vector<Visit> stack{{t.root(), {}}};
  while (!stack.empty()) {
    const Visit v = stack.back();
    stack.pop_back();
    visit(v.node, v.place);
    push_children(t, v.node, stack);
  }
}

// Whether the subtree of `node` holds an anchor, or with `or_alias` an alias.
bool holds(const Tree& t, NodeId node, bool or_alias) {
  auto hit = [&](NodeId n) {
    return t.kind(n) == NodeKind::Alias ? or_alias : t.anchor(n).has_value();
  };
  // PERF: most edits address a scalar; no stack for a leaf.
  if (!t.is_collection(node)) return hit(node);
  std::vector<NodeId> stack{node};
  while (!stack.empty()) {
    const NodeId n = stack.back();
    stack.pop_back();
    if (hit(n)) return true;
    if (t.kind(n) == NodeKind::Sequence) {
      for (const NodeId item : t.items(n)) stack.push_back(item);
    } else if (t.kind(n) == NodeKind::Mapping) {
      for (const tree::Pair& pair : t.pairs(n)) {
        stack.push_back(pair.key);
        stack.push_back(pair.value);
      }
    }
  }
  return false;
}

}  // namespace

void AnchorKeeper::before_removal(const Tree& t, NodeId node) {
  if (!armed_ && node != kNoNode && holds(t, node, false)) arm(t);
}

void AnchorKeeper::before_reorder(const Tree& t, NodeId node) {
  if (!armed_ && node != kNoNode && holds(t, node, true)) arm(t);
}

void AnchorKeeper::before_anchor_change(const Tree& t, NodeId node,
                                        std::optional<std::string_view> name) {
  if (!armed_ && t.anchor(node) != name) arm(t);
}

void AnchorKeeper::arm(const Tree& t) {
  armed_ = true;
  std::unordered_map<std::string_view, NodeId> latest;
  walk(t, [&](NodeId node, const Place&) {
    if (t.kind(node) == NodeKind::Alias) {
      auto it = latest.find(t.alias_name(node));
      if (it != latest.end()) meant_.emplace(node, it->second);
    } else if (auto name = t.anchor(node)) {
      latest[*name] = node;
    }
  });
}

NodeId AnchorKeeper::origin(NodeId node) const {
  auto it = origins_.find(node);
  return it == origins_.end() ? node : it->second;
}

void AnchorKeeper::copied(const Tree& t, NodeId original, NodeId copy) {
  if (!armed_) return;
  // The copy has the original's shape: walk both at once. Only aliases and
  // definitions are ever asked for their origin.
  std::vector<std::pair<NodeId, NodeId>> stack{{original, copy}};
  while (!stack.empty()) {
    const auto [o, c] = stack.back();
    stack.pop_back();
    if (t.kind(c) == NodeKind::Alias || t.anchor(c)) origins_[c] = origin(o);
    if (t.kind(o) == NodeKind::Sequence) {
      const auto from = t.items(o);
      const auto to = t.items(c);
      for (size_t i = 0; i < from.size(); ++i) stack.emplace_back(from[i], to[i]);
    } else if (t.kind(o) == NodeKind::Mapping) {
      const auto from = t.pairs(o);
      const auto to = t.pairs(c);
      for (size_t i = 0; i < from.size(); ++i) {
        stack.emplace_back(from[i].key, to[i].key);
        stack.emplace_back(from[i].value, to[i].value);
      }
    }
  }
}

void AnchorKeeper::replaced(const Tree& t, NodeId old, NodeId fresh) {
  if (!armed_) return;
  auto name = t.anchor(fresh);
  if (name && name == t.anchor(old)) origins_[fresh] = origin(old);
}

bool AnchorKeeper::restore(Tree& t) {
  if (!armed_) return false;
  // The definitions of the changed tree by name, in document order, with
  // their places: a definition the walk has not passed yet can still move
  // forward to an alias.
  struct Definition {
    NodeId node;
    Place place;
    bool passed = false;
  };
  std::unordered_map<std::string_view, std::vector<Definition>> definitions;
  walk(t, [&](NodeId node, const Place& place) {
    if (t.kind(node) == NodeKind::Alias) return;
    if (auto name = t.anchor(node)) definitions[*name].push_back({node, place});
  });

  // The node for the alias at `place` that must mean `meant` again: the
  // definition itself when the walk has yet to reach it (an alias takes its
  // old place), else a copy of what it was.
  auto take_over = [&](const Place& place, std::string_view name, NodeId meant) {
    NodeId node = kNoNode;
    if (auto it = definitions.find(name); it != definitions.end()) {
      for (Definition& d : it->second) {
        if (d.passed || origin(d.node) != meant) continue;
        const NodeId alias = t.add_alias(name);
        meant_.emplace(alias, meant);
        put(t, d.place, alias);
        node = d.node;
        break;
      }
    }
    if (node == kNoNode) {
      node = t.copy_from(t, meant, tree::CopyRanges::ClearAll);
      copied(t, meant, node);
    }
    put(t, place, node);
    return node;
  };

  bool changed = false;
  std::unordered_map<std::string_view, NodeId> latest;
  std::vector<Visit> stack{{t.root(), {}}};
  if (t.root() == kNoNode) stack.clear();
  while (!stack.empty()) {
    const Visit v = stack.back();
    stack.pop_back();
    NodeId node = v.node;
    if (t.kind(node) == NodeKind::Alias) {
      auto meant = meant_.find(origin(node));
      if (meant == meant_.end()) continue;  // dangling before the edit, or new
      const std::string_view name = t.alias_name(node);
      auto now = latest.find(name);
      if (now != latest.end() && origin(now->second) == meant->second) continue;
      node = take_over(v.place, name, meant->second);
      changed = true;
    }
    if (auto name = t.anchor(node)) {
      latest[*name] = node;
      if (auto it = definitions.find(*name); it != definitions.end()) {
        for (Definition& d : it->second) d.passed = d.passed || d.node == node;
      }
    }
    push_children(t, node, stack);
  }
  return changed;
}

}  // namespace korvel::edit
