// Finding a mapping's pair by the key the loaded data shows for it.
//
// Loading makes every mapping key a string: a scalar key its text, a
// collection key its flow text (emit/key_text.h), an alias key the key its
// anchor names there. A path names a key by that string. The common case is
// a scalar key with that text (the tree's own lookup, through the mapping's
// hash index once it is large); only a mapping holding other keys is then
// searched for a key that loads as that string, so that an edit addresses
// the pair a reader sees instead of adding a second key that loads the same.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "korvel/schema/schema.h"
#include "korvel/tree/tree.h"

namespace korvel::edit {

/// The position of the pair of `map` whose key loads as `key`: the first
/// Scalar key with that text, else the first other key whose loaded string
/// (under `schema`) is `key`. Without a schema, Scalar keys only.
std::optional<size_t> find_loaded_key(const tree::Tree& tree, tree::NodeId map,
                                      std::string_view key, const schema::SchemaHandle* schema);

/// The node alias `alias` names where it stands: the last definition of its
/// anchor before it in document order (keys before their values), or kNoNode.
tree::NodeId anchored_node_before(const tree::Tree& tree, tree::NodeId alias);

}  // namespace korvel::edit
