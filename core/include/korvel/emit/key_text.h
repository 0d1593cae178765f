// The text a collection used as a mapping key stands for.
//
// Mapping keys become strings when loaded; a key that is a collection
// becomes its flow YAML text, written from its data so that equal data gives
// the same text whatever its style: «? [a, "b"]», «? ['a', b]» and a block
// sequence of a and b all give "[a, b]"; «? {x: 0x1}» gives "{x: 1}".
//
//   - scalars are written as the value the schema (or their standard tag)
//     gives them: strings plain when plain reads back as the same string,
//     else quoted; numbers, booleans and null in one canonical spelling
//     (1.0, .inf, true, null);
//   - keys of nested mappings are written by their text, like every key;
//   - tags, anchors, comments and styles are left out; an alias is written
//     "*name" (expanding it could make the text grow without bound).
#pragma once

#include <string>

#include "korvel/schema/schema.h"
#include "korvel/tree/tree.h"

namespace korvel::emit {

/// The flow text of node `id` under `schema` (any node kind; a scalar gives
/// the text of its value).
std::string flow_key_text(const tree::Tree& tree, tree::NodeId id,
                          const schema::SchemaHandle& schema);

}  // namespace korvel::emit
