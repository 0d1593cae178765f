#include "korvel/edit/metadata.h"

#include <vector>

#include "korvel/edit/resolve.h"
#include "korvel/emit/emitter.h"
#include "korvel/splice/edit_frame.h"

namespace korvel::edit {

using tree::NodeId;
using tree::NodeKind;
using tree::kNoNode;
using splice::EditFrame;
using splice::emit_failure;
using splice::TextEdit;
using splice::unspliceable;

std::pair<std::string, std::string> parse_tag_text(std::string_view text) {
  if (text.size() >= 3 && text.starts_with("!<") && text.ends_with(">")) {
    return {std::string(), std::string(text.substr(2, text.size() - 3))};
  }
  if (text.starts_with("!!")) return {"!!", std::string(text.substr(2))};
  if (text.starts_with("!")) return {"!", std::string(text.substr(1))};
  return {"!", std::string(text)};
}

namespace {

void apply(tree::Tree& t, NodeId node, const MetadataChange& change) {
  using Kind = MetadataChange::Kind;
  switch (change.kind) {
    case Kind::SetComment:
      t.set_comment(node, tree::CommentView{change.text, change.flag});
      return;
    case Kind::RemoveComment:
      t.set_comment(node, std::nullopt);
      return;
    case Kind::SetTag: {
      auto [handle, suffix] = parse_tag_text(change.text);
      t.set_tag(node, tree::TagView{handle, suffix});
      return;
    }
    case Kind::RemoveTag:
      t.set_tag(node, std::nullopt);
      return;
    case Kind::SetAnchor:
      t.set_anchor(node, std::string_view(change.text));
      return;
    case Kind::RemoveAnchor:
      t.set_anchor(node, std::nullopt);
      return;
    case Kind::ScalarStyle:
      if (t.kind(node) == NodeKind::Scalar) t.set_style(node, change.style);
      return;
    case Kind::Chomping:
      if (t.kind(node) == NodeKind::Scalar) t.set_chomping(node, change.chomping);
      return;
    case Kind::FlowStyle:
      if (t.is_collection(node)) t.set_flow_style(node, change.flag);
      return;
  }
}

std::optional<size_t> item_position(int64_t index, uint32_t size) {
  int64_t i = index < 0 ? index + static_cast<int64_t>(size) : index;
  if (i < 0 || i >= static_cast<int64_t>(size)) return std::nullopt;
  return static_cast<size_t>(i);
}

}  // namespace

std::optional<EditError> set_metadata(DocumentState& doc, const Path& path,
                                      const MetadataChange& change) {
  EditFrame frame(doc);
  tree::Tree& t = frame.tree();
  if (t.root() == kNoNode) {
    if (!path.empty()) return EditError::of(EditErrorCode::MissingPath);
    frame.commit(std::span<const TextEdit>());  // nothing to carry the property
    return std::nullopt;
  }
  // The changed node is a copy (ranges kept) that replaces the target once
  // its lines are rendered, so a failed rendering changes nothing.
  auto changed_copy = [&](NodeId target) {
    NodeId copy = t.copy_from(t, target, tree::CopyRanges::Keep);
    apply(t, copy, change);
    return copy;
  };
  auto rendered = [&](emit::EmitResult<std::string> text, tree::SourceRange lines)
      -> EditResult<TextEdit> {
    if (!text.ok()) return emit_failure(text.error());
    return TextEdit::replace(lines.start, lines.end, std::move(text.value()));
  };

  if (path.empty()) {
    const NodeId root = t.root();
    if (t.kind(root) == NodeKind::Alias) return EditError::of(EditErrorCode::CannotEditAlias);
    NodeId copy = changed_copy(root);
    const NodeId chain[] = {root};
    TextEdit edit = unspliceable();
    if (frame.target_chain_ok(chain) && frame.owns_whole_text()) {
      auto text = emit::emit_document(t, copy);
      if (!text.ok()) return emit_failure(text.error());
      edit = TextEdit::replace(0, frame.text_size(), std::move(text.value()));
    }
    t.set_root(copy);
    frame.commit(edit);
    return std::nullopt;
  }

  std::vector<NodeId> chain;
  auto parent = resolve_chain(t, std::span<const PathSegment>(path.data(), path.size() - 1),
                              chain);
  if (!parent.ok()) return parent.error();
  const NodeId p = parent.value();
  if (t.kind(p) == NodeKind::Alias) return EditError::of(EditErrorCode::CannotEditAlias);
  const PathSegment& last = path.back();
  const size_t depth = path.size() - 1;

  if (t.kind(p) == NodeKind::Mapping && last.is_key()) {
    auto pos = t.find_key_text(p, last.key);
    if (!pos) return EditError::of(EditErrorCode::MissingPath);
    const tree::Pair pair = t.pairs(p)[*pos];
    if (t.kind(pair.value) == NodeKind::Alias) return EditError::of(EditErrorCode::CannotEditAlias);
    NodeId copy = changed_copy(pair.value);
    chain.push_back(pair.value);
    TextEdit edit = unspliceable();
    auto lines = frame.pair_lines(pair.key, pair.value);
    auto indent = frame.indent_of(pair.key);
    if (frame.target_chain_ok(chain) && lines && indent) {
      auto text = rendered(emit::emit_mapping_entry(t, pair.key, copy, *indent, depth), *lines);
      if (!text.ok()) return text.error();
      edit = std::move(text.value());
    }
    t.replace_value(p, *pos, copy);
    frame.commit(edit);
    return std::nullopt;
  }
  if (t.kind(p) == NodeKind::Sequence && !last.is_key()) {
    auto pos = item_position(last.index, t.size(p));
    if (!pos) return EditError::of(EditErrorCode::IndexOutOfRangeEdit);
    const NodeId item = t.items(p)[*pos];
    if (t.kind(item) == NodeKind::Alias) return EditError::of(EditErrorCode::CannotEditAlias);
    NodeId copy = changed_copy(item);
    chain.push_back(item);
    TextEdit edit = unspliceable();
    auto lines = frame.item_lines(item);
    auto indent = frame.indent_of(item);
    if (frame.target_chain_ok(chain) && lines && indent) {
      auto text = rendered(emit::emit_sequence_item(t, copy, *indent, depth), *lines);
      if (!text.ok()) return text.error();
      edit = std::move(text.value());
    }
    t.replace_item(p, *pos, copy);
    frame.commit(edit);
    return std::nullopt;
  }
  return EditError::of(EditErrorCode::MissingPath);
}

}  // namespace korvel::edit
