// The value an edit writes: a node of a tree outside the document.
#pragma once

#include "korvel/tree/tree.h"

namespace korvel::edit {

/// A node built outside the document (for instance from a Python value);
/// edits copy it into the document's tree without source ranges.
struct ValueNode {
  const tree::Tree* tree = nullptr;
  tree::NodeId node = tree::kNoNode;
};

}  // namespace korvel::edit
