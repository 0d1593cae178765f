#include "korvel/edit/resolve.h"

namespace korvel::edit {

namespace {

using tree::NodeId;
using tree::NodeKind;

// One step down from `node`; kNoNode with `error` set on failure.
NodeId step(const tree::Tree& tree, NodeId node, const PathSegment& segment,
            std::optional<EditError>& error) {
  const NodeKind kind = tree.kind(node);
  if (kind == NodeKind::Mapping && segment.is_key()) {
    // PERF: the first pair whose key is a Scalar with this text, through the
    // mapping's hash index once it is large.
    if (auto pos = tree.find_key_text(node, segment.key)) return tree.pairs(node)[*pos].value;
    error = EditError::of(EditErrorCode::MissingPathAt, segment.text());
    return tree::kNoNode;
  }
  if (kind == NodeKind::Sequence && !segment.is_key()) {
    const auto length = static_cast<int64_t>(tree.size(node));
    int64_t i = segment.index;
    if (i < 0) i += length;
    if (i < 0 || i >= length) {
      error = EditError::of(EditErrorCode::MissingPathAt, segment.text());
      return tree::kNoNode;
    }
    return tree.items(node)[static_cast<size_t>(i)];
  }
  error = EditError::of(EditErrorCode::CannotDescendIntoScalar, segment.text());
  return tree::kNoNode;
}

template <class OnStep>
EditResult<NodeId> walk(const tree::Tree& tree, std::span<const PathSegment> path,
                        OnStep&& on_step) {
  NodeId node = tree.root();
  if (node == tree::kNoNode) {
    if (path.empty()) return node;
    return EditError::of(EditErrorCode::CannotDescendIntoScalar, path.front().text());
  }
  on_step(node);
  for (const PathSegment& segment : path) {
    std::optional<EditError> error;
    node = step(tree, node, segment, error);
    if (error) return std::move(*error);
    on_step(node);
  }
  return node;
}

}  // namespace

EditResult<NodeId> resolve_path(const tree::Tree& tree, std::span<const PathSegment> path) {
  return walk(tree, path, [](NodeId) {});
}

EditResult<NodeId> resolve_chain(const tree::Tree& tree, std::span<const PathSegment> path,
                                 std::vector<NodeId>& chain) {
  chain.clear();
  return walk(tree, path, [&](NodeId node) { chain.push_back(node); });
}

}  // namespace korvel::edit
