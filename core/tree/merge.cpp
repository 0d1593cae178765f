#include "korvel/tree/merge.h"

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "korvel/tree/equality.h"

namespace korvel::tree {

namespace {

// Names of the anchors a merge key's value refers to, in merge order.
void merge_sources(const Tree& tree, NodeId value, std::vector<std::string_view>& out) {
  out.clear();
  if (tree.kind(value) == NodeKind::Alias) {
    out.push_back(tree.alias_name(value));
  } else if (tree.kind(value) == NodeKind::Sequence) {
    for (NodeId item : tree.items(value)) {
      if (tree.kind(item) == NodeKind::Alias) out.push_back(tree.alias_name(item));
    }
  }
}

std::optional<size_t> merge_key_position(const Tree& tree, NodeId map) {
  std::span<const Pair> pairs = tree.pairs(map);
  for (size_t i = 0; i < pairs.size(); ++i) {
    if (is_merge_key(tree, pairs[i].key)) return i;
  }
  return std::nullopt;
}

// Pre-order walk through mapping values and sequence items (never keys),
// in document order.
template <class Visit>
void walk_values(const Tree& tree, Visit&& visit) {
  std::vector<NodeId> stack{tree.root()};
  while (!stack.empty()) {
    NodeId id = stack.back();
    stack.pop_back();
    visit(id);
    if (tree.kind(id) == NodeKind::Mapping) {
      std::span<const Pair> pairs = tree.pairs(id);
      for (size_t i = pairs.size(); i-- > 0;) stack.push_back(pairs[i].value);
    } else if (tree.kind(id) == NodeKind::Sequence) {
      std::span<const NodeId> items = tree.items(id);
      for (size_t i = items.size(); i-- > 0;) stack.push_back(items[i]);
    }
  }
}

bool has_key(const Tree& tree, NodeId map, NodeId key) {
  if (tree.kind(key) == NodeKind::Scalar) {
    return tree.find_key_text(map, tree.scalar_text(key)).has_value();
  }
  for (const Pair& p : tree.pairs(map)) {
    if (same_mapping_key(tree, p.key, tree, key)) return true;
  }
  return false;
}

// 1. Is there a merge key at all, and which anchors do merge keys name?
// False when no mapping reachable from the root has a merge key.
bool find_merge_keys(const Tree& tree, std::unordered_set<std::string>& wanted) {
  if (tree.root() == kNoNode || !tree.may_hold_merge_key()) return false;
  std::vector<std::string_view> names;
  bool found = false;
  walk_values(tree, [&](NodeId id) {
    if (tree.kind(id) != NodeKind::Mapping) return;
    if (auto pos = merge_key_position(tree, id)) {
      found = true;
      merge_sources(tree, tree.pairs(id)[*pos].value, names);
      for (std::string_view n : names) wanted.emplace(n);
    }
  });
  return found;
}

// Steps 2 and 3, in place: the mappings that merge get new pair lists and
// the merged entries are new nodes, so every node of the tree keeps its id.
// Returns how many nodes the merge table took (garbage once resolved).
size_t resolve_in_place(Tree& tree, const std::unordered_set<std::string>& wanted) {
  std::vector<std::string_view> names;

  // 2. The merge table: the entries of each anchored mapping as written,
  // before any resolution. Entries are detached copies (the originals may be
  // resolved in place before they are merged elsewhere). The last anchor of a
  // name wins.
  std::unordered_map<std::string, NodeId> anchored;  // name -> last mapping with it
  walk_values(tree, [&](NodeId id) {
    if (tree.kind(id) != NodeKind::Mapping) return;
    auto anchor = tree.anchor(id);
    if (!anchor) return;
    std::string name(*anchor);
    if (wanted.count(name)) anchored[name] = id;
  });
  size_t nodes_before = tree.node_count();
  std::unordered_map<std::string, std::vector<Pair>> table;
  for (auto& [name, map] : anchored) {
    std::vector<Pair> entries;
    for (size_t i = 0; i < tree.size(map); ++i) {
      Pair p = tree.pairs(map)[i];
      NodeId k = tree.copy_from(tree, p.key, CopyRanges::Keep);
      NodeId v = tree.copy_from(tree, p.value, CopyRanges::Keep);
      entries.push_back(Pair{k, v});
    }
    table.emplace(name, std::move(entries));
  }
  size_t table_nodes = tree.node_count() - nodes_before;

  // 3. Resolve, each mapping before its values. A chain of the anchors whose
  // entries a node was merged from stops a self-referencing merge from
  // expanding forever: an anchor already on the chain contributes nothing.
  struct Chain {
    std::string_view name;
    uint32_t parent;
  };
  constexpr uint32_t kNoChain = 0xFFFFFFFFu;
  std::vector<Chain> chains;
  auto on_chain = [&](uint32_t chain, std::string_view name) {
    for (; chain != kNoChain; chain = chains[chain].parent) {
      if (chains[chain].name == name) return true;
    }
    return false;
  };
  struct Work {
    NodeId id;
    uint32_t chain;
  };
  std::vector<Work> stack{{tree.root(), kNoChain}};
  std::vector<Pair> collected;
  std::vector<uint32_t> collected_chain;
  std::unordered_set<std::string_view> collected_texts;
  while (!stack.empty()) {
    Work w = stack.back();
    stack.pop_back();
    if (tree.kind(w.id) == NodeKind::Sequence) {
      std::span<const NodeId> items = tree.items(w.id);
      for (size_t i = items.size(); i-- > 0;) stack.push_back({items[i], w.chain});
      continue;
    }
    if (tree.kind(w.id) != NodeKind::Mapping) continue;

    std::vector<uint32_t> value_chain(tree.size(w.id), w.chain);
    if (auto pos = merge_key_position(tree, w.id)) {
      merge_sources(tree, tree.pairs(w.id)[*pos].value, names);
      collected.clear();
      collected_chain.clear();
      collected_texts.clear();
      for (std::string_view name : names) {
        auto it = table.find(std::string(name));
        if (it == table.end() || on_chain(w.chain, name)) continue;
        uint32_t chain = kNoChain;
        for (const Pair& entry : it->second) {
          if (has_key(tree, w.id, entry.key)) continue;
          // The same key from two sources: the first one collected wins.
          bool seen = false;
          if (tree.kind(entry.key) == NodeKind::Scalar) {
            seen = !collected_texts.insert(tree.scalar_text(entry.key)).second;
          } else {
            for (const Pair& c : collected) {
              if (same_mapping_key(tree, c.key, tree, entry.key)) seen = true;
            }
          }
          if (seen) continue;
          if (chain == kNoChain) {
            chains.push_back(Chain{name, w.chain});
            chain = static_cast<uint32_t>(chains.size() - 1);
          }
          NodeId k = tree.copy_from(tree, entry.key, CopyRanges::ClearValuesItems);
          NodeId v = tree.copy_from(tree, entry.value, CopyRanges::ClearValuesItems);
          collected.push_back(Pair{k, v});
          collected_chain.push_back(chain);
        }
      }
      if (!collected.empty()) {
        std::vector<Pair> merged = collected;
        value_chain = collected_chain;
        std::span<const Pair> written = tree.pairs(w.id);
        for (size_t i = 0; i < written.size(); ++i) {
          if (i == *pos) continue;
          merged.push_back(written[i]);
          value_chain.push_back(w.chain);
        }
        tree.set_pairs(w.id, merged);
      }
    }
    std::span<const Pair> pairs = tree.pairs(w.id);
    for (size_t i = pairs.size(); i-- > 0;) stack.push_back({pairs[i].value, value_chain[i]});
  }
  return table_nodes;
}

}  // namespace

bool is_merge_key(const Tree& tree, NodeId id) {
  // A comment never changes data: only a tag or an anchor makes "<<" a key
  // of its own.
  return tree.kind(id) == NodeKind::Scalar && tree.style(id) == ScalarStyle::Plain &&
         tree.chomping(id) == Chomping::Clip && !tree.tag(id) && !tree.anchor(id) &&
         tree.scalar_text(id) == "<<";
}

void resolve_merge_keys(Tree& tree) {
  std::unordered_set<std::string> wanted;
  if (!find_merge_keys(tree, wanted)) return;
  const size_t table_nodes = resolve_in_place(tree, wanted);
  // The table copies are garbage now; drop them when they weigh.
  if (table_nodes * 4 > tree.node_count()) tree = tree.compacted();
}

std::optional<Tree> merged_copy(const Tree& tree) {
  std::unordered_set<std::string> wanted;
  if (!find_merge_keys(tree, wanted)) return std::nullopt;
  Tree copy(tree);
  resolve_in_place(copy, wanted);
  return copy;
}

}  // namespace korvel::tree
