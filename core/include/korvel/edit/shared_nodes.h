// Nodes a written value holds in several places.
//
// Python data may hold one list or dict in several places (loading an alias
// gives the anchored value's object again). Written out in full at every
// place, a few hundred bytes of YAML with nested aliases grow to gigabytes;
// so a converted value holds such a node once, under an anchor, and an alias
// at every later place. The anchors are named "id1", "id2", … in the order
// the value first uses them; written into a document, numbers its anchors
// already hold are skipped, since an alias of the document means the last
// definition of its name before it and would otherwise change meaning.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "korvel/tree/tree.h"

namespace korvel::edit {

/// A node of a value tree written once with an anchor, and the aliases that
/// stand for it elsewhere in the value (their names are set by naming).
struct SharedNode {
  tree::NodeId anchored = tree::kNoNode;
  std::vector<tree::NodeId> aliases;
};

/// "id" followed by `number` in decimal.
std::string numbered_anchor_name(size_t number);

/// Gives each shared node of `values` (in the order listed) the next name
/// "id1", "id2", … that no anchor of `document` holds, setting the anchor
/// of the anchored node and the name of each of its aliases.
void name_shared_nodes(tree::Tree& values, std::span<const SharedNode> shared,
                       const tree::Tree& document);

}  // namespace korvel::edit
