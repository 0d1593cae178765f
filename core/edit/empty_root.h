// A document whose root is empty or null takes its first key (private to the
// edits).
//
// A template file holds comments only, or an empty or null root under them
// («---», «~», «null»). Setting a key there turns the root into a block
// mapping; the first pair is written where the null stood (after the
// comments of an empty document), so every comment line stays:
//
//     «# settings\n---\n# fill in\n»   set ["name"] = "svc"
//     «# settings\n---\n# fill in\nname: svc\n»
//
// The new mapping takes the document's comments as its own comment, so a
// later edit that re-emits the document writes them again.
#pragma once

#include <vector>

#include "korvel/edit/edit_error.h"
#include "korvel/splice/edit_frame.h"
#include "korvel/tree/tree.h"

namespace korvel::edit {

/// The root takes keys as an empty mapping: there is none, it is a Null node,
/// or it is an untagged plain scalar the document's schema reads as null.
bool takes_first_key(const DocumentState& doc, tree::NodeId root);

/// A new empty block mapping to stand for `old_root`, with the comments a
/// re-emitting flush would write over as its comment (or, when the text is
/// out of date, the old root's). Detached.
tree::NodeId mapping_for_empty_root(splice::EditFrame& frame, tree::NodeId old_root);

/// The text edits of the first pair of `map`, the mapping that replaced
/// `old_root`: the pair is written where the old root stood. Not spliceable
/// when the document does not splice.
[[nodiscard]] EditResult<std::vector<splice::TextEdit>> first_pair_text(splice::EditFrame& frame,
                                                                        tree::NodeId old_root,
                                                                        tree::NodeId map);

}  // namespace korvel::edit
