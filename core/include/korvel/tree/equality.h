// Node equality, hashing and the debug rendering of nodes.
//
// Equality: same variant and, for a Scalar, equal text, style, chomping and
// metadata; for a Sequence, equal flow flag, metadata and pairwise equal
// items; for a Mapping, equal flow flag, metadata and the same set of
// key/value pairs in any order; for Null, equal metadata; for an Alias, equal
// name. Metadata equality compares comment (text and standalone flag),
// anchor and tag, never the source range. The hash covers exactly what
// equality compares, so a copy without ranges finds the same map entry.
//
// All functions here are iterative: a tree nested 100,000 levels deep does
// not grow the C stack. (Matching keys of two mappings compares the keys
// themselves; keys nested inside keys deeper than 32 levels are compared
// with their entries in order, which can only report "different" for two
// such pathological keys whose entries are written in different orders.)
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "korvel/tree/tree.h"

namespace korvel::tree {

/// Node equality between node `a` of tree `ta` and node `b` of tree `tb`.
bool nodes_equal(const Tree& ta, NodeId a, const Tree& tb, NodeId b);

/// Hash consistent with `nodes_equal` (mapping hash is order-insensitive).
uint64_t node_hash(const Tree& tree, NodeId id);

/// Metadata equality (comment, anchor, tag; not the source range).
bool metas_equal(const Tree& ta, NodeId a, const Tree& tb, NodeId b);

/// The identity of mapping keys used by merge-key resolution: two Scalar keys
/// are the same key when their texts are equal (whatever their style, tag or
/// comment: they become the same Python key); any other keys are the same key
/// under node equality. (The loader's duplicate-key rule compares the keys'
/// texts: emit/key_print.h.)
bool same_mapping_key(const Tree& ta, NodeId a, const Tree& tb, NodeId b);

/// Debug rendering of a node: variant name and fields in declaration order,
/// e.g. `Sequence { items: [Scalar { value: "1", style: Plain, chomping: Clip }],
/// flow_style: true }`. Metadata fields appear only when present; source
/// ranges never do, so equal nodes render alike.
std::string debug_render(const Tree& tree, NodeId id);

}  // namespace korvel::tree
