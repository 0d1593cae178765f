#include "korvel/edit/shared_nodes.h"

#include <string_view>
#include <unordered_set>

namespace korvel::edit {

std::string numbered_anchor_name(size_t number) {
  return "id" + std::to_string(number);
}

void name_shared_nodes(tree::Tree& values, std::span<const SharedNode> shared,
                       const tree::Tree& document) {
  if (shared.empty()) return;
  // Every record counts, unreachable ones included: a few extra names
  // skipped cost nothing, a name taken twice would change an alias.
  std::unordered_set<std::string_view> taken;
  for (tree::NodeId id = 0; id < document.node_count(); ++id) {
    if (!document.has_meta(id)) continue;
    if (auto name = document.anchor(id)) taken.insert(*name);
  }
  size_t number = 0;
  for (const SharedNode& node : shared) {
    std::string name;
    do {
      name = numbered_anchor_name(++number);
    } while (taken.contains(name));
    values.set_anchor(node.anchored, name);
    for (tree::NodeId alias : node.aliases) values.set_scalar_text(alias, name);
  }
}

}  // namespace korvel::edit
