// Which anchors of a tree some alias refers to.
//
// Converting a collection used as a mapping key yields a text (its flow
// rendering); the nodes inside it are converted only for the anchors they
// define, in case an alias later refers to one. Keys nested inside keys
// would each be converted and rendered again at every level, quadratic in
// the nesting; asking first whether a key holds an anchor any alias names
// lets a reader skip everything no alias can observe.
#pragma once

#include <cstdint>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "korvel/tree/tree.h"

namespace korvel::tree {

class ReferencedAnchors {
 public:
  /// Reads the alias names of `tree` (every record, garbage included: a
  /// superset is safe). Cheap when the tree holds no alias.
  explicit ReferencedAnchors(const Tree& tree);

  /// `id` has an anchor whose name some alias of the tree uses.
  bool is_referenced(NodeId id) const;
  /// Some node of the subtree `id` (itself included) is referenced.
  /// Linear over all calls: each node's answer is kept.
  bool holds_referenced(NodeId id);

 private:
  const Tree& tree_;
  std::unordered_set<std::string_view> names_;
  std::vector<uint8_t> holds_;  // by node: 0 unknown, 1 no, 2 yes
};

}  // namespace korvel::tree
