// Keeping aliases after their anchors when keys are sorted (private).
#pragma once

#include <optional>

#include "korvel/tree/tree.h"

namespace korvel::emit::detail {

/// Sorting block-mapping keys can move an alias ahead of the node that
/// defines its anchor (or behind a redefinition of it), which would not read
/// back as the same data. When that happens, returns a copy of the tree to
/// be written as is, without sorting: block mappings already in key order,
/// redefined anchors renamed ("a", "a-2", ...), and, for every alias met
/// before its definition, the anchored node moved to the alias's place and
/// an alias left in its old place (the same data once aliases are expanded).
/// Returns nothing when sorting misplaces no alias.
std::optional<tree::Tree> anchors_before_aliases(const tree::Tree& tree, tree::NodeId root);

}  // namespace korvel::emit::detail
