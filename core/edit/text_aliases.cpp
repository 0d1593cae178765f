// What the aliases of a freshly built tree mean in its text (see
// text_aliases.h).
#include "korvel/edit/text_aliases.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "korvel/edit/anchor_keeper.h"

namespace korvel::edit {

namespace {

using tree::kNoNode;
using tree::NodeId;
using tree::NodeKind;
using tree::Tree;

bool holds_alias(const Tree& t) {
  for (NodeId n = 0; n < t.node_count(); ++n) {
    if (t.kind(n) == NodeKind::Alias) return true;
  }
  return false;
}

// The last node number of each collection's subtree (its end in the text),
// the node itself for any other node. Children have higher numbers than
// their parents, so one backward pass sees them first. A collection's last
// entry in the text is never an overridden one (the pair overriding it comes
// later), so the nodes the tree still links reach its end.
std::vector<NodeId> subtree_ends(const Tree& t) {
  std::vector<NodeId> end(t.node_count());
  for (NodeId n = static_cast<NodeId>(t.node_count()); n-- > 0;) {
    NodeId last = n;
    if (t.kind(n) == NodeKind::Sequence) {
      for (const NodeId item : t.items(n)) last = std::max(last, end[item]);
    } else if (t.kind(n) == NodeKind::Mapping) {
      for (const tree::Pair& pair : t.pairs(n)) {
        last = std::max({last, end[pair.key], end[pair.value]});
      }
    }
    end[n] = last;
  }
  return end;
}

}  // namespace

bool keep_text_aliases(Tree& t) {
  if (t.root() == kNoNode || !holds_alias(t)) return false;
  const std::vector<NodeId> end = subtree_ends(t);
  // Reading in text order: an anchored node defines its name from its start,
  // and a collection again at its end, over the definitions inside it.
  AnchorKeeper keeper;
  std::unordered_map<std::string_view, NodeId> latest;
  std::vector<NodeId> open;  // anchored collections not ended yet, innermost last
  for (NodeId n = 0; n < t.node_count(); ++n) {
    while (!open.empty() && end[open.back()] < n) {
      latest[*t.anchor(open.back())] = open.back();
      open.pop_back();
    }
    if (t.kind(n) == NodeKind::Alias) {
      if (auto it = latest.find(t.alias_name(n)); it != latest.end()) keeper.expect(n, it->second);
      continue;
    }
    const auto name = t.anchor(n);
    if (!name) continue;
    latest[*name] = n;
    if (end[n] > n) open.push_back(n);
  }
  if (!keeper.restore(t)) return false;
  for (tree::OverriddenPair& pair : t.mutable_overridden_pairs()) pair.range.reset();
  return true;
}

}  // namespace korvel::edit
