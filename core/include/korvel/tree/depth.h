// How deep a subtree reaches.
#pragma once

#include <cstdint>

#include "korvel/tree/tree.h"

namespace korvel::tree {

/// The depth of the deepest node of the subtree `node`, counted from `node`
/// itself (0 for a scalar, an alias, a null or an empty collection; 0 for
/// kNoNode). Iterative: any nesting depth costs heap only.
uint64_t subtree_height(const Tree& tree, NodeId node);

}  // namespace korvel::tree
