#include "korvel/edit/resolve.h"

#include <utility>

#include "korvel/edit/slot.h"

namespace korvel::edit {

EditResult<tree::NodeId> resolve_path(const tree::Tree& tree, std::span<const PathSegment> path) {
  Slot slot;
  if (auto e = resolve_slot(tree, path, kReadRules, slot, ChainUse::Skip)) return std::move(*e);
  return slot.node;
}

EditResult<tree::NodeId> resolve_chain(const tree::Tree& tree, std::span<const PathSegment> path,
                                       std::vector<tree::NodeId>& chain) {
  // The caller's buffer lends its capacity to the slot and takes the chain
  // back.
  Slot slot;
  slot.chain.swap(chain);
  auto e = resolve_slot(tree, path, kReadRules, slot);
  chain.swap(slot.chain);
  if (e) return std::move(*e);
  return slot.node;
}

}  // namespace korvel::edit
