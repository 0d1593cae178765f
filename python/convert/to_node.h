// Python values to nodes of a tree, for the edits of a document.
#pragma once

#include <vector>

#include "binding/compat.h"
#include "korvel/edit/shared_nodes.h"
#include "korvel/tree/tree.h"

namespace korvel::py {

/// Builds the node `obj` converts to as a detached node of `tree` and returns
/// it. None is Null; a dict a block Mapping (pairs in iteration order); a
/// list a block Sequence; a bool "true" / "false"; an integer (int or
/// __index__) its exact decimal digits, however long; a float (or anything
/// with __float__) its shortest round-trip text as a core-schema float; a
/// str a Scalar, double-quoted when plain text would not read back as that
/// string. NumPy arrays convert through `tolist()`. A float, an array or any
/// other object a type plugin writes (convert/type_plugins.h) is that
/// plugin's tagged scalar. All scalars are Plain unless quoted. Anything
/// else (a tuple included) raises YamlTypeError
/// "unsupported-type"; nesting beyond 1000 levels raises YamlMaxDepthError.
/// A list or dict met again (the same object) is an alias of its first
/// node, appended to `shared` still unnamed (`edit::name_shared_nodes` names
/// them against the document the value goes into); one that contains itself
/// raises YamlMaxDepthError. Runs attached; throws PythonError.
tree::NodeId python_to_node(tree::Tree& tree, PyObject* obj, std::vector<edit::SharedNode>& shared);

}  // namespace korvel::py
