// Converting one node of a document to Python values, with aliases resolved
// as a conversion of the whole document would resolve them there.
#pragma once

#include "binding/ref.h"
#include "korvel/schema/schema.h"
#include "korvel/tree/tree.h"

namespace korvel::py {

/// The value `node` of `tree` converts to, exactly as it would come out at
/// its place in `tree_to_python` of the whole tree: an alias inside the
/// subtree takes the most recent definition of its anchor that precedes it
/// in document order, even when that definition lies outside the subtree
/// (one still being converted at that point, an enclosing collection,
/// converts to None). Mapping keys and plain scalars follow `tree_to_python`.
///
/// PERF: a subtree whose aliases all refer to anchors defined inside it (the
/// common case: no aliases at all) is converted directly; otherwise one pass
/// over the document finds the definitions it needs, and only those are
/// converted. Must run attached; throws PythonError.
Ref node_to_python(const tree::Tree& tree, const schema::SchemaHandle& schema, tree::NodeId node);

}  // namespace korvel::py
