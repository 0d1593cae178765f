// Converting one node of a document to Python values, with aliases resolved
// as a conversion of the whole document would resolve them there.
#pragma once

#include <memory>
#include <string_view>

#include "binding/ref.h"
#include "korvel/edit/document.h"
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
/// converted. `source` as for `tree_to_python`. Must run attached; throws
/// PythonError.
Ref node_to_python(const tree::Tree& tree, const schema::SchemaHandle& schema, tree::NodeId node,
                   std::string_view source = {});

/// The text the ranges of `state`'s tree point into, for the positions of
/// conversion errors; empty once the document was edited (its ranges may no
/// longer match a text).
std::string_view ranges_source(const edit::DocumentState& state);

/// `node_to_python` for several nodes of one tree: the pass over the
/// document is made at most once, however many nodes need it. The tree must
/// not change while the converter lives.
class NodeConverter {
 public:
  NodeConverter(const tree::Tree& tree, const schema::SchemaHandle& schema,
                std::string_view source = {});
  ~NodeConverter();
  NodeConverter(const NodeConverter&) = delete;
  NodeConverter& operator=(const NodeConverter&) = delete;

  Ref convert(tree::NodeId node);

 private:
  class Index;
  const tree::Tree& tree_;
  const schema::SchemaHandle& schema_;
  std::string_view source_;
  std::unique_ptr<Index> index_;  // built on first need
};

}  // namespace korvel::py
