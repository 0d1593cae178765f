/*
 * Read-only path resolution over `resolve_slot` with the read rules. One function returns only the
 * node; the other also returns the chain of nodes walked.
 */
#include "korvel/edit/resolve.h"

#include <utility>

#include "korvel/edit/slot.h"

namespace korvel::edit {

EditResult<tree::NodeId> resolve_path(const tree::Tree& tree, std::span<const PathSegment> path,
                                      const schema::SchemaHandle* schema) {
  Slot slot;
  if (auto e = resolve_slot(tree, path, kReadRules, slot, ChainUse::Skip, schema)) {
    return std::move(*e);
  }
  return slot.node;
}

EditResult<tree::NodeId> resolve_chain(const tree::Tree& tree, std::span<const PathSegment> path,
                                       std::vector<tree::NodeId>& chain,
                                       const schema::SchemaHandle* schema) {
  // The caller's buffer lends its capacity to the slot and takes the chain
  // back.
  Slot slot;
  slot.chain.swap(chain);
  auto e = resolve_slot(tree, path, kReadRules, slot, ChainUse::Keep, schema);
  // The chain is swapped back before the error check, so a failed resolution still returns the
  // nodes found so far.
  chain.swap(slot.chain);
  if (e) return std::move(*e);
  return slot.node;
}

}  // namespace korvel::edit
