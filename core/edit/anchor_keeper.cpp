// Keeping the value of every alias an edit did not address (see
// anchor_keeper.h).
#include "korvel/edit/anchor_keeper.h"

#include <algorithm>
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
  bool exit = false;  // the end of a collection whose entries came before
};

NodeId node_at(const Tree& t, const Place& place) {
  switch (place.kind) {
    case Place::Kind::Root:
      return t.root();
    case Place::Kind::Item:
      return t.items(place.parent)[place.position];
    case Place::Kind::Key:
      return t.pairs(place.parent)[place.position].key;
    case Place::Kind::Value:
      return t.pairs(place.parent)[place.position].value;
  }
  return kNoNode;
}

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

// The nodes of a tree in document order, with the definition each anchor
// name has at that point as reading the tree resolves aliases: an anchored
// node defines its name from its start (inside it, an alias means the node
// still being read), and a collection defines it again at its end, over the
// definitions of the same name within it.
//
//     «a: &x {p: &x 1, q: *x}\nb: *x\n»   q means the scalar, b the mapping
//
// The caller takes each node that is not an alias in with `enter`; it may
// put other nodes at the places of nodes not read yet, or of the node `next`
// gave last before entering what it put there.
class Resolution {
 public:
  explicit Resolution(const Tree& t) : t_(t) {
    if (t.root() != kNoNode) stack_.push_back({t.root(), {}});
  }

  /// The next node, or false at the end of the tree.
  bool next(Visit& v) {
    while (!stack_.empty()) {
      v = stack_.back();
      stack_.pop_back();
      if (!v.exit) {
        // The place decides: the caller may have put another node there.
        v.node = node_at(t_, v.place);
        return true;
      }
      ancestors_.pop_back();
      if (auto name = t_.anchor(v.node)) latest_[*name] = v.node;
    }
    return false;
  }

  /// `node`, now at `place`, is read: its anchor counts from here on, its
  /// entries come next.
  void enter(NodeId node, const Place& place) {
    if (auto name = t_.anchor(node)) latest_[*name] = node;
    if (!t_.is_collection(node)) return;
    stack_.push_back({node, place, true});
    ancestors_.push_back(node);
    push_children(t_, node, stack_);
  }

  /// The definition `name` has here; kNoNode when none.
  NodeId current(std::string_view name) const {
    auto it = latest_.find(name);
    return it == latest_.end() ? kNoNode : it->second;
  }
  /// The collections around the node `next` gave last, outermost first.
  const std::vector<NodeId>& ancestors() const { return ancestors_; }

 private:
  const Tree& t_;
  std::vector<Visit> stack_;
  std::vector<NodeId> ancestors_;
  std::unordered_map<std::string_view, NodeId> latest_;
};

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
  Resolution reading(t);
  Visit v;
  while (reading.next(v)) {
    if (t.kind(v.node) != NodeKind::Alias) {
      reading.enter(v.node, v.place);
    } else if (const NodeId meant = reading.current(t.alias_name(v.node)); meant != kNoNode) {
      meant_.emplace(v.node, meant);
    }
  }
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
  // their places: one the reading has not reached yet can still move
  // forward to an alias.
  struct Definition {
    NodeId node;
    Place place;
    bool reached = false;
  };
  std::unordered_map<std::string_view, std::vector<Definition>> definitions;
  {
    std::vector<Visit> stack;
    if (t.root() != kNoNode) stack.push_back({t.root(), {}});
    while (!stack.empty()) {
      const Visit v = stack.back();
      stack.pop_back();
      if (auto name = t.anchor(v.node)) definitions[*name].push_back({v.node, v.place});
      push_children(t, v.node, stack);
    }
  }

  // Recursive structures and the bound on the work (below) aside, the node
  // for the alias at `place` that must mean `meant` again: the definition
  // itself when the reading has yet to reach it (an alias takes its old
  // place), else a copy of what it was.
  auto take_over = [&](const Place& place, std::string_view name, NodeId meant) {
    NodeId node = kNoNode;
    if (auto it = definitions.find(name); it != definitions.end()) {
      for (const Definition& d : it->second) {
        if (d.reached || origin(d.node) != meant) continue;
        const NodeId alias = t.add_alias(name);
        meant_.emplace(alias, meant);
        put(t, d.place, alias);
        node = d.node;
        // Its ranges name the text at its old place, which the new one does
        // not hold.
        t.clear_source_ranges(node);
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

  // Every copy stands for a node of the tree before the edit and so holds
  // fewer aliases to copy again; the bound only guards the loop.
  const size_t node_limit = 4 * t.node_count() + 1024;
  bool changed = false;
  Resolution reading(t);
  Visit v;
  while (reading.next(v)) {
    NodeId node = v.node;
    if (t.kind(node) == NodeKind::Alias) {
      auto found = meant_.find(origin(node));
      if (found == meant_.end()) continue;  // dangling before the edit, or new
      const NodeId meant = found->second;
      const std::string_view name = t.alias_name(node);
      const NodeId now = reading.current(name);
      if (now != kNoNode && origin(now) == meant) continue;
      changed = true;
      // An alias inside the node it means reads as None (that node is not
      // complete where the alias stands) and cannot take it over: it
      // becomes the null it read as.
      const auto& around = reading.ancestors();
      const bool recursive =
          std::any_of(around.begin(), around.end(), [&](NodeId a) { return origin(a) == meant; });
      if (recursive || t.node_count() > node_limit) {
        put(t, v.place, t.add_null());
        continue;
      }
      node = take_over(v.place, name, meant);
    }
    if (auto name = t.anchor(node)) {
      if (auto it = definitions.find(*name); it != definitions.end()) {
        for (Definition& d : it->second) d.reached = d.reached || d.node == node;
      }
    }
    reading.enter(node, v.place);
  }
  return changed;
}

}  // namespace korvel::edit
