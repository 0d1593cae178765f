// What a replacing node takes over from the node it replaces.
//
// Setting a new value where one was keeps the look of the document: the new
// node takes the old one's tag, anchor and comment when both are of the same
// kind, a collection stays in flow form when either was, and a plain new text
// takes the old quoting when that quoting cannot change what the text reads
// as («'old'» set to "new" stays single-quoted; set to 5 it is written 5).
#pragma once

#include "korvel/tree/tree.h"

namespace korvel::splice {

/// Gives `fresh` (a node without source range) the presentation of `old`,
/// as described above. Both are nodes of `tree`.
void carry_over(tree::Tree& tree, tree::NodeId fresh, tree::NodeId old);

/// Gives `fresh` the leading comment of `old` (its comment when that stands
/// on lines of its own, written above the key or item) when `fresh` has no
/// comment: whatever replaces an item or a key keeps the comment lines above
/// it, so the tree keeps the comment the text shows. Both are nodes of
/// `tree`; an Alias takes no comment.
void carry_leading_comment(tree::Tree& tree, tree::NodeId fresh, tree::NodeId old);

/// True when `text` holds white space (ASCII or Unicode) or one of
/// ":{}[],&#*!|>": a text that must stay plain when it replaces a quoted one.
bool blocks_style_carry(std::string_view text);

}  // namespace korvel::splice
