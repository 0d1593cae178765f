#include "emit/anchor_order.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace korvel::emit::detail {

namespace {

using tree::NodeId;
using tree::NodeKind;
using tree::Pair;
using tree::Tree;

// Where a node hangs in its parent.
struct Slot {
  enum class Kind : uint8_t { Root, Item, Key, Value };
  Kind kind = Kind::Root;
  NodeId parent = tree::kNoNode;
  uint32_t pos = 0;
};

struct Visit {
  NodeId node;
  Slot slot;
  bool in_flow = false;  // written in flow form (its own style or an ancestor's)
  bool in_key = false;   // inside a mapping key: its order is part of the key
};

// Children in emission order (mappings written in block form sorted by key
// text, stably, when `sorted`), pushed in reverse so that the stack pops
// them in order.
void push_children(const Tree& t, const Visit& parent, std::vector<Visit>& stack,
                   std::vector<uint32_t>& order, bool sorted) {
  NodeId n = parent.node;
  bool in_flow = parent.in_flow || (t.is_collection(n) && t.flow_style(n));
  if (t.kind(n) == NodeKind::Sequence) {
    auto items = t.items(n);
    for (size_t i = items.size(); i-- > 0;) {
      stack.push_back(
          {items[i], {Slot::Kind::Item, n, static_cast<uint32_t>(i)}, in_flow, parent.in_key});
    }
    return;
  }
  if (t.kind(n) != NodeKind::Mapping) return;
  auto pairs = t.pairs(n);
  order.resize(pairs.size());
  for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
  if (sorted && !in_flow && !parent.in_key) {
    auto text = [&](uint32_t i) {
      NodeId k = pairs[i].key;
      return t.kind(k) == NodeKind::Scalar ? t.scalar_text(k) : std::string_view();
    };
    std::stable_sort(order.begin(), order.end(),
                     [&](uint32_t a, uint32_t b) { return text(a) < text(b); });
  }
  for (size_t j = order.size(); j-- > 0;) {
    uint32_t i = order[j];
    stack.push_back({pairs[i].value, {Slot::Kind::Value, n, i}, in_flow, parent.in_key});
    stack.push_back({pairs[i].key, {Slot::Kind::Key, n, i}, in_flow, true});
  }
}

// Document order: each alias with the definition it refers to (the latest
// one before it), when there is one.
std::unordered_map<NodeId, NodeId> alias_targets(const Tree& t, NodeId root) {
  std::unordered_map<NodeId, NodeId> targets;
  std::unordered_map<std::string_view, NodeId> latest;
  std::vector<Visit> stack{{root, {}}};
  std::vector<uint32_t> order;
  while (!stack.empty()) {
    Visit v = stack.back();
    stack.pop_back();
    if (t.kind(v.node) == NodeKind::Alias) {
      if (auto it = latest.find(t.alias_name(v.node)); it != latest.end()) {
        targets.emplace(v.node, it->second);
      }
      continue;
    }
    if (auto a = t.anchor(v.node)) latest[*a] = v.node;
    push_children(t, v, stack, order, false);
  }
  return targets;
}

// Whether some alias, in sorted emission order, would refer to another
// definition than in document order (or to none yet).
bool sorting_misplaces_aliases(const Tree& t, NodeId root) {
  std::unordered_map<NodeId, NodeId> targets = alias_targets(t, root);
  if (targets.empty()) return false;
  std::unordered_map<std::string_view, NodeId> latest;
  std::vector<Visit> stack{{root, {}}};
  std::vector<uint32_t> order;
  while (!stack.empty()) {
    Visit v = stack.back();
    stack.pop_back();
    if (t.kind(v.node) == NodeKind::Alias) {
      auto target = targets.find(v.node);
      if (target == targets.end()) continue;  // dangling either way
      auto seen = latest.find(t.alias_name(v.node));
      if (seen == latest.end() || seen->second != target->second) return true;
      continue;
    }
    if (auto a = t.anchor(v.node)) latest[*a] = v.node;
    push_children(t, v, stack, order, true);
  }
  return false;
}

void put(Tree& t, const Slot& slot, NodeId node) {
  switch (slot.kind) {
    case Slot::Kind::Root:
      break;  // the root precedes everything: never moved
    case Slot::Kind::Item:
      t.replace_item(slot.parent, slot.pos, node);
      break;
    case Slot::Kind::Key:
      t.replace_key(slot.parent, slot.pos, node);
      break;
    case Slot::Kind::Value:
      t.replace_value(slot.parent, slot.pos, node);
      break;
  }
}

// Gives every redefinition of an anchor a fresh name and points each alias
// at the name of the definition it referred to, so that order no longer
// decides which definition an alias means.
void make_anchor_names_unique(Tree& t, NodeId root) {
  std::unordered_set<std::string> used;
  std::unordered_map<std::string, std::string> current;  // anchor as written -> name now
  std::vector<Visit> stack{{root, {}}};
  std::vector<uint32_t> order;
  // All names first, so that fresh names collide with none of them.
  while (!stack.empty()) {
    Visit v = stack.back();
    stack.pop_back();
    if (auto a = t.anchor(v.node)) used.emplace(*a);
    push_children(t, v, stack, order, false);
  }
  stack.assign(1, Visit{root, {}});
  while (!stack.empty()) {
    Visit v = stack.back();
    stack.pop_back();
    if (t.kind(v.node) == NodeKind::Alias) {
      auto it = current.find(std::string(t.alias_name(v.node)));
      if (it != current.end() && it->second != t.alias_name(v.node)) {
        put(t, v.slot, t.add_alias(it->second));
      }
      continue;
    }
    if (auto a = t.anchor(v.node)) {
      std::string name(*a);
      auto [it, first] = current.try_emplace(name, name);
      if (!first) {
        std::string fresh;
        for (size_t k = 2;; ++k) {
          fresh = name + "-" + std::to_string(k);
          if (!used.contains(fresh)) break;
        }
        used.insert(fresh);
        it->second = fresh;
        t.set_anchor(v.node, fresh);
      }
    }
    push_children(t, v, stack, order, false);
  }
}

// Orders the pairs of every mapping written in block form by key text,
// stably (a block mapping inside a flow collection is written in flow form
// and keeps its order; so does one inside a key, whose order is part of the
// key).
void sort_block_mappings(Tree& t, NodeId root) {
  std::vector<std::pair<NodeId, bool>> stack{{root, false}};
  std::vector<Pair> pairs;
  while (!stack.empty()) {
    auto [n, keeps_order] = stack.back();
    stack.pop_back();
    bool in_flow = keeps_order || (t.is_collection(n) && t.flow_style(n));
    if (t.kind(n) == NodeKind::Sequence) {
      for (NodeId i : t.items(n)) stack.push_back({i, in_flow});
    } else if (t.kind(n) == NodeKind::Mapping) {
      pairs.assign(t.pairs(n).begin(), t.pairs(n).end());
      if (!in_flow) {
        auto text = [&](const Pair& p) {
          return t.kind(p.key) == NodeKind::Scalar ? t.scalar_text(p.key) : std::string_view();
        };
        std::stable_sort(pairs.begin(), pairs.end(),
                         [&](const Pair& a, const Pair& b) { return text(a) < text(b); });
        t.set_pairs(n, pairs);
      }
      for (const Pair& p : pairs) {
        stack.push_back({p.key, true});
        stack.push_back({p.value, in_flow});
      }
    }
  }
}

struct Misplaced {
  Slot alias_slot;
  NodeId definition;
  Slot definition_slot;
  std::string_view name;
};

// Document order, anchors unique: the first alias met before its definition.
std::optional<Misplaced> find_misplaced(const Tree& t, NodeId root) {
  std::unordered_map<std::string_view, std::pair<NodeId, Slot>> definitions;
  std::vector<Visit> stack{{root, {}}};
  std::vector<uint32_t> order;
  while (!stack.empty()) {
    Visit v = stack.back();
    stack.pop_back();
    if (auto a = t.anchor(v.node)) definitions[*a] = {v.node, v.slot};
    push_children(t, v, stack, order, false);
  }
  std::unordered_set<std::string_view> seen;
  stack.assign(1, Visit{root, {}});
  while (!stack.empty()) {
    Visit v = stack.back();
    stack.pop_back();
    if (t.kind(v.node) == NodeKind::Alias) {
      std::string_view name = t.alias_name(v.node);
      auto it = definitions.find(name);
      if (it != definitions.end() && !seen.contains(name)) {
        return Misplaced{v.slot, it->second.first, it->second.second, name};
      }
      continue;
    }
    if (auto a = t.anchor(v.node)) seen.insert(*a);
    push_children(t, v, stack, order, false);
  }
  return std::nullopt;
}

}  // namespace

std::optional<Tree> anchors_before_aliases(const Tree& tree, NodeId root) {
  if (!sorting_misplaces_aliases(tree, root)) return std::nullopt;
  // PERF: copying a tree copies its records and shares its texts.
  Tree copy(tree);
  make_anchor_names_unique(copy, root);
  sort_block_mappings(copy, root);
  // Every swap moves a definition earlier; the bound only guards the loop.
  for (size_t round = 0; round < tree.node_count(); ++round) {
    std::optional<Misplaced> m = find_misplaced(copy, root);
    if (!m) break;
    // The alias comes first: it takes the anchored node, whose old place
    // gets an alias. The definition is not an ancestor of the alias (it
    // would have been seen first), so the move cannot make a cycle.
    std::string name(m->name);
    put(copy, m->alias_slot, m->definition);
    put(copy, m->definition_slot, copy.add_alias(name));
  }
  return copy;
}

}  // namespace korvel::emit::detail
