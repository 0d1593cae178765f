// The text a repeated key left behind, for the edits that must remove it.
//
// A mapping that repeats a key (duplicate keys allowed, or null-like keys)
// holds one pair for it, the last occurrence, and the tree records the text
// of every earlier occurrence (tree::OverriddenPair). Setting the key or
// changing its value's properties rewrites the last occurrence only: it
// still wins when the text is read again. Removing the pair or renaming its
// key must also remove the earlier occurrences, or the text would bring an
// earlier value back:
//
//     «g: 1\nh: 2\ng: 3\n»  delete g  ->  «h: 2\n»
//                           rename g to k  ->  «h: 2\nk: 3\n»
#pragma once

#include <vector>

#include "korvel/splice/edit_frame.h"
#include "korvel/splice/text_edit.h"
#include "korvel/tree/tree.h"

namespace korvel::splice {

/// Appends to `edits` the erasures of the earlier occurrences of the pair
/// of mapping `map` whose key is `key`, each with the full-line comments
/// above it. Returns false, leaving `edits` as it was, when one of them
/// cannot be spliced (no splice state, an occurrence without a recorded
/// range, one whose key does not open its line, or one in a flow mapping,
/// whose separators do not follow lines): the edit must then re-emit the
/// document.
[[nodiscard]] bool erase_overridden_pairs(const EditFrame& frame, tree::NodeId map,
                                          tree::NodeId key, std::vector<TextEdit>& edits);

}  // namespace korvel::splice
