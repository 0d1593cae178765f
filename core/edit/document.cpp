#include "korvel/edit/document.h"

#include <utility>

#include "korvel/emit/emitter.h"
#include "korvel/tree/build.h"

namespace korvel::edit {

tree::LoadOptions document_tree_options(const tree::LoadOptions& options) {
  tree::LoadOptions built = options;
  built.resolve_merges = false;
  return built;
}

DocumentState::DocumentState(schema::SchemaHandle schema, tree::Tree tree,
                             std::optional<tree::SharedText> source,
                             std::optional<uint32_t> stream_index, MergeKeys merge_keys)
    : schema_(std::move(schema)),
      tree_(std::move(tree)),
      source_(std::move(source)),
      stream_index_(stream_index),
      merge_keys_(merge_keys) {}

std::optional<emit::EmitError> DocumentState::flush() {
  if (!dirty_) return std::nullopt;
  std::string text;
  bool spliced = false;
  if (splice_ && !splice_->pieces.empty()) {
    auto joined = splice::concatenate(*splice_);
    if (!joined.ok()) return joined.error();
    text = std::move(joined.value());
    spliced = true;
  } else {
    auto rendered = emit::emit_document(tree_, tree_.root());
    if (!rendered.ok()) return rendered.error();
    text = std::move(rendered.value());
  }
  source_ = tree::SharedText::adopt(std::move(text));
  splice_.reset();
  dirty_ = false;
  // Splicing keeps the rest of the stream around this document; the
  // emitter's rendering is this document alone.
  if (!spliced) stream_index_.reset();
  return std::nullopt;
}

emit::EmitResult<std::string> DocumentState::emit(const emit::EmitOptions& options) const {
  return emit::emit_document(tree_, tree_.root(), options);
}

std::optional<tree::CoreError> DocumentState::reparse(const tree::LoadOptions& reading) {
  if (!source_) return tree::CoreError::parse("no source text");
  const tree::LoadOptions options = document_tree_options(reading);
  tree::Tree rebuilt;
  if (stream_index_) {
    auto built = tree::build_documents(*source_, options);
    if (!built.ok()) return built.error();
    auto& trees = built.value();
    if (*stream_index_ < trees.size()) {
      rebuilt = std::move(trees[*stream_index_]);
    } else if (!trees.empty()) {
      rebuilt = std::move(trees.back());
    } else {
      auto single = tree::build_document(*source_, options);
      if (!single.ok()) return single.error();
      rebuilt = std::move(single.value());
    }
  } else {
    auto built = tree::build_document(*source_, options);
    if (!built.ok()) return built.error();
    rebuilt = std::move(built.value());
  }
  merged_view_->reset();
  tree_ = std::move(rebuilt);
  schema_ = options.schema;
  merge_keys_ = merge_keys_of(reading);
  splice_.reset();
  splice_tried_ = false;
  return std::nullopt;
}

void DocumentState::begin_transaction() {
  snapshots_.push_back(Snapshot{tree_, splice_, source_, revision_, stream_index_, merge_keys_,
                                dirty_, splice_tried_});
}

bool DocumentState::end_transaction(bool rollback) {
  if (snapshots_.empty()) return false;
  Snapshot snapshot = std::move(snapshots_.back());
  snapshots_.pop_back();
  if (rollback) {
    merged_view_->reset();
    tree_ = std::move(snapshot.tree);
    splice_ = std::move(snapshot.splice);
    source_ = std::move(snapshot.source);
    revision_ = snapshot.revision;
    stream_index_ = snapshot.stream_index;
    merge_keys_ = snapshot.merge_keys;
    dirty_ = snapshot.dirty;
    splice_tried_ = snapshot.splice_tried;
  }
  return true;
}

std::string_view root_type_name(const tree::Tree& tree) {
  if (tree.root() == tree::kNoNode) return "null";
  switch (tree.kind(tree.root())) {
    case tree::NodeKind::Scalar:
      return "scalar";
    case tree::NodeKind::Mapping:
      return "mapping";
    case tree::NodeKind::Sequence:
      return "sequence";
    case tree::NodeKind::Null:
      return "null";
    case tree::NodeKind::Alias:
      return "alias";
  }
  return "null";
}

}  // namespace korvel::edit
