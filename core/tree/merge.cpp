#include "korvel/tree/merge.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "korvel/tree/equality.h"

namespace korvel::tree {

namespace {

std::optional<size_t> merge_key_position(const Tree& tree, NodeId map) {
  std::span<const Pair> pairs = tree.pairs(map);
  for (size_t i = 0; i < pairs.size(); ++i) {
    if (is_merge_key(tree, pairs[i].key)) return i;
  }
  return std::nullopt;
}

// Calls `visit` on the merge sources a merge key's value names: the value
// itself, or the items of a sequence, in merge order.
template <class Visit>
void for_each_source(const Tree& tree, NodeId value, Visit&& visit) {
  if (tree.kind(value) == NodeKind::Sequence) {
    for (NodeId item : tree.items(value)) visit(item);
  } else {
    visit(value);
  }
}

// Which node each merge alias names. An alias names the most recent anchor of
// its name before it in the text, as every alias does when the tree becomes
// values, so one name anchored twice can feed two merges differently.
struct MergePlan {
  // Merge-source alias -> the node it names (kNoNode when no anchor precedes).
  std::unordered_map<NodeId, NodeId> named;
};

// 1. Walks the whole tree in text order (keys before their values, each node
// before its content) and binds every alias that a merge key's value holds.
// Merge keys inside keys are not resolved, but anchors inside keys are
// definitions like any other. False when no mapping has a merge key.
bool plan_merges(const Tree& tree, MergePlan& plan) {
  if (tree.root() == kNoNode || !tree.may_hold_merge_key()) return false;
  std::unordered_map<std::string_view, NodeId> defined;
  bool found = false;
  struct Work {
    NodeId id;
    bool in_key;
  };
  std::vector<Work> stack{{tree.root(), false}};
  while (!stack.empty()) {
    Work w = stack.back();
    stack.pop_back();
    if (tree.has_meta(w.id)) {
      if (auto anchor = tree.anchor(w.id)) defined[*anchor] = w.id;
    }
    switch (tree.kind(w.id)) {
      case NodeKind::Alias: {
        auto it = plan.named.find(w.id);
        if (it != plan.named.end()) {
          auto def = defined.find(tree.alias_name(w.id));
          it->second = def == defined.end() ? kNoNode : def->second;
        }
        break;
      }
      case NodeKind::Mapping: {
        std::span<const Pair> pairs = tree.pairs(w.id);
        if (!w.in_key) {
          if (auto pos = merge_key_position(tree, w.id)) {
            found = true;
            for_each_source(tree, pairs[*pos].value, [&](NodeId source) {
              if (tree.kind(source) == NodeKind::Alias) plan.named.emplace(source, kNoNode);
            });
          }
        }
        for (size_t i = pairs.size(); i-- > 0;) {
          stack.push_back({pairs[i].value, w.in_key});
          stack.push_back({pairs[i].key, true});
        }
        break;
      }
      case NodeKind::Sequence: {
        std::span<const NodeId> items = tree.items(w.id);
        for (size_t i = items.size(); i-- > 0;) stack.push_back({items[i], w.in_key});
        break;
      }
      default:
        break;
    }
  }
  return found;
}

// Copies `src` (a mapping value or a merge source entry); merge aliases in the
// copy name what the aliases they were copied from name, wherever the copy
// ends up.
NodeId copy_keeping_names(Tree& tree, NodeId src, CopyRanges ranges, MergePlan& plan) {
  NodeId dst = tree.copy_from(tree, src, ranges);
  std::vector<std::pair<NodeId, NodeId>> stack{{src, dst}};
  while (!stack.empty()) {
    auto [from, to] = stack.back();
    stack.pop_back();
    switch (tree.kind(from)) {
      case NodeKind::Alias: {
        auto it = plan.named.find(from);
        if (it != plan.named.end()) {
          NodeId named = it->second;
          plan.named[to] = named;
        }
        break;
      }
      case NodeKind::Mapping: {
        std::span<const Pair> a = tree.pairs(from);
        std::span<const Pair> b = tree.pairs(to);
        for (size_t i = 0; i < a.size(); ++i) stack.push_back({a[i].value, b[i].value});
        break;
      }
      case NodeKind::Sequence: {
        std::span<const NodeId> a = tree.items(from);
        std::span<const NodeId> b = tree.items(to);
        for (size_t i = 0; i < a.size(); ++i) stack.push_back({a[i], b[i]});
        break;
      }
      default:
        break;
    }
  }
  return dst;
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

// Steps 2 and 3, in place: the mappings that merge get new pair lists and
// the merged entries are new nodes, so every node of the tree keeps its id.
// Returns how many nodes the merge table took (garbage once resolved).
size_t resolve_in_place(Tree& tree, MergePlan& plan) {
  // 2. The merge table: the entries of each named mapping as written, before
  // any resolution. Entries are detached copies (the originals may be
  // resolved in place before they are merged elsewhere).
  std::vector<NodeId> sources;
  for (const auto& [alias, named] : plan.named) {
    if (named != kNoNode && tree.kind(named) == NodeKind::Mapping) sources.push_back(named);
  }
  std::sort(sources.begin(), sources.end());
  sources.erase(std::unique(sources.begin(), sources.end()), sources.end());
  size_t nodes_before = tree.node_count();
  std::unordered_map<NodeId, std::vector<Pair>> table;
  for (NodeId map : sources) {
    std::vector<Pair> entries;
    for (size_t i = 0; i < tree.size(map); ++i) {
      Pair p = tree.pairs(map)[i];
      NodeId k = tree.copy_from(tree, p.key, CopyRanges::Keep);
      NodeId v = copy_keeping_names(tree, p.value, CopyRanges::Keep, plan);
      entries.push_back(Pair{k, v});
    }
    table.emplace(map, std::move(entries));
  }
  size_t table_nodes = tree.node_count() - nodes_before;

  // 3. Resolve, each mapping before its values. A chain of the anchored
  // mappings whose entries a node was merged from stops a self-referencing
  // merge from expanding forever: a mapping already on the chain
  // contributes nothing.
  struct Chain {
    NodeId source;
    uint32_t parent;
  };
  constexpr uint32_t kNoChain = 0xFFFFFFFFu;
  std::vector<Chain> chains;
  auto on_chain = [&](uint32_t chain, NodeId source) {
    for (; chain != kNoChain; chain = chains[chain].parent) {
      if (chains[chain].source == source) return true;
    }
    return false;
  };
  struct Work {
    NodeId id;
    uint32_t chain;
  };
  // One source of a merge: a table entry (an alias's mapping) or a mapping
  // written in place.
  struct Source {
    NodeId anchored;  // kNoNode for a mapping written in place
    std::vector<Pair> entries;
  };
  std::vector<Work> stack{{tree.root(), kNoChain}};
  std::vector<Source> merge_sources;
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
      merge_sources.clear();
      for_each_source(tree, tree.pairs(w.id)[*pos].value, [&](NodeId source) {
        if (tree.kind(source) == NodeKind::Mapping) {
          std::span<const Pair> written = tree.pairs(source);
          merge_sources.push_back(Source{kNoNode, {written.begin(), written.end()}});
          return;
        }
        if (tree.kind(source) != NodeKind::Alias) return;
        auto named = plan.named.find(source);
        if (named == plan.named.end()) return;
        auto entries = table.find(named->second);
        if (entries == table.end() || on_chain(w.chain, named->second)) return;
        merge_sources.push_back(Source{named->second, entries->second});
      });
      collected.clear();
      collected_chain.clear();
      collected_texts.clear();
      for (const Source& source : merge_sources) {
        // Entries written in place extend no chain: only aliases can repeat.
        const bool in_place = source.anchored == kNoNode;
        uint32_t chain = in_place ? w.chain : kNoChain;
        bool linked = in_place;
        for (const Pair& entry : source.entries) {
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
          if (!linked) {
            chains.push_back(Chain{source.anchored, w.chain});
            chain = static_cast<uint32_t>(chains.size() - 1);
            linked = true;
          }
          NodeId k = tree.copy_from(tree, entry.key, CopyRanges::ClearValuesItems);
          NodeId v = copy_keeping_names(tree, entry.value, CopyRanges::ClearValuesItems, plan);
          collected.push_back(Pair{k, v});
          collected_chain.push_back(chain);
        }
      }
      // The merge applies, and "<<" goes, as soon as the value names a
      // mapping, even when the mapping's own keys override every entry.
      if (!merge_sources.empty()) {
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
  MergePlan plan;
  if (!plan_merges(tree, plan)) return;
  const size_t table_nodes = resolve_in_place(tree, plan);
  // The table copies are garbage now; drop them when they weigh.
  if (table_nodes * 4 > tree.node_count()) tree = tree.compacted();
}

std::optional<Tree> merged_copy(const Tree& tree) {
  MergePlan plan;
  if (!plan_merges(tree, plan)) return std::nullopt;
  Tree copy(tree);
  resolve_in_place(copy, plan);
  return copy;
}

}  // namespace korvel::tree
