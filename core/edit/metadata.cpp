#include "korvel/edit/metadata.h"

#include "edit/scalar_presentation.h"
#include "korvel/edit/slot.h"

namespace korvel::edit {

using splice::EditFrame;
using splice::emit_failure;
using splice::TextEdit;
using splice::unspliceable;
using tree::kNoNode;
using tree::NodeId;
using tree::NodeKind;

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

}  // namespace

std::optional<EditError> set_metadata(DocumentState& doc, const Path& path,
                                      const MetadataChange& change) {
  EditFrame frame(doc);
  tree::Tree& t = frame.tree();
  Slot slot;
  if (auto e = resolve_slot(t, path, kMetadataRules, slot)) return e;
  if (slot.node == kNoNode) {
    return frame.commit(std::span<const TextEdit>());  // nothing to carry the property
  }
  // The changed node is a copy (ranges kept) that replaces the target once
  // its lines are rendered, so a failed rendering changes nothing.
  NodeId copy = t.copy_from(t, slot.node, tree::CopyRanges::Keep);
  apply(t, copy, change);
  if (change.kind == MetadataChange::Kind::ScalarStyle ||
      change.kind == MetadataChange::Kind::Chomping) {
    settle_scalar_presentation(doc, t, slot, slot.node, copy,
                               change.kind == MetadataChange::Kind::ScalarStyle);
  }
  auto text = replace_slot(frame, slot, copy);
  if (!text.ok()) return text.error();
  return frame.commit(text.value());
}

}  // namespace korvel::edit
