// How large a tree grows when its aliases are written out in full.
//
// Formats without aliases (JSON) write an aliased node again at every alias.
// Nested aliases make that exponential: nine levels of nine aliases each
// take a few hundred bytes of YAML and expand to hundreds of megabytes. A
// writer that must expand asks first how large the result would be and
// refuses past a bound, instead of filling memory.
#pragma once

#include <cstdint>

#include "korvel/tree/tree.h"

namespace korvel::tree {

/// Sizes of a subtree written without white space, in bytes: scalars count
/// their text (a plain scalar that may be a hexadecimal or octal number one
/// byte, since it may be written shorter), null "null", each collection its
/// brackets and each entry its separators ("," and ": ").
struct ExpansionSize {
  uint64_t expanded = 0;  ///< aliases replaced by what they mean (saturates)
  uint64_t own = 0;       ///< each node once, an alias as "*name"
};

/// Walks `node`'s subtree in document order: an alias means the last
/// definition of its name met before it; an alias inside the node its name
/// is being defined by reads as null, as loading reads it. Linear in the
/// subtree (each anchored node's size is kept, not recomputed per alias);
/// iterative, so any nesting depth costs heap only.
ExpansionSize expansion_size(const Tree& tree, NodeId node);

}  // namespace korvel::tree
