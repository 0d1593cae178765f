#include "korvel/edit/metadata.h"

#include <algorithm>
#include <string>
#include <utility>

#include "edit/edit_names.h"
#include "edit/scalar_presentation.h"
#include "korvel/edit/anchor_keeper.h"
#include "korvel/edit/anchor_name.h"
#include "korvel/edit/merged_path.h"
#include "korvel/edit/slot.h"
#include "korvel/tree/tag.h"

namespace korvel::edit {

std::pair<std::string, std::string> parse_tag_text(std::string_view text) {
  if (text.size() >= 3 && text.starts_with("!<") && text.ends_with(">")) {
    return {std::string(), std::string(text.substr(2, text.size() - 3))};
  }
  if (text.starts_with("!!")) return {"!!", std::string(text.substr(2))};
  if (text.starts_with("!")) return {"!", std::string(text.substr(1))};
  return {"!", std::string(text)};
}

namespace {

// Whether a %TAG directive of `text` gives `handle` ("!" or "!!") a prefix
// of its own: a tag written with that handle would then mean another tag.
bool redeclares_handle(std::string_view text, std::string_view handle) {
  for (size_t at = 0; at < text.size();) {
    const size_t end = std::min(text.find('\n', at), text.size());
    std::string_view line = text.substr(at, end - at);
    if (line.starts_with("%TAG")) {
      line.remove_prefix(4);
      const size_t name = line.find_first_not_of(" \t");
      if (name != std::string_view::npos && name > 0) {
        line.remove_prefix(name);
        const size_t stop = line.find_first_of(" \t");
        if (line.substr(0, stop) == handle) return true;
      }
    }
    at = end + 1;
  }
  return false;
}

void apply(tree::Tree& t, NodeId node, const MetadataChange& change,
           const std::optional<tree::SharedText>& source) {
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
      if ((handle == "!!" || handle == "!") && source &&
          redeclares_handle(source->view(), handle)) {
        // Written verbatim, the tag keeps its meaning under the directive.
        suffix = (handle == "!!" ? std::string(tree::kStandardTagPrefix) : handle) + suffix;
        handle.clear();
      }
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

EditResult<std::optional<tree::CommentView>> comment_at(const tree::Tree& t, const Path& path,
                                                        const schema::SchemaHandle& schema) {
  Slot slot;
  if (auto e = resolve_slot(t, path, kReadRules, slot, ChainUse::Skip, &schema)) {
    return std::move(*e);
  }
  if (slot.node == kNoNode) return std::optional<tree::CommentView>();
  if (auto own = t.comment(slot.node)) return own;
  // An alias carries no comment, not even its key's.
  if (slot.kind != SlotKind::Pair || t.kind(slot.node) == NodeKind::Alias) {
    return std::optional<tree::CommentView>();
  }
  return t.comment(slot.key);
}

std::optional<EditError> set_metadata(DocumentState& doc, const Path& path,
                                      const MetadataChange& change) {
  using Kind = MetadataChange::Kind;
  // A name that would not read back as one anchor never reaches the text
  // (the binding refuses it with its own message first).
  if (change.kind == Kind::SetAnchor && check_anchor_name(change.text)) {
    return EditError::of(EditErrorCode::EditFailed);
  }
  EditFrame frame(doc);
  tree::Tree& t = frame.tree();
  Slot slot;
  if (auto e = resolve_slot(t, path, kMetadataRules, slot, ChainUse::Keep, &doc.schema())) {
    return refuse_merged(doc, path, std::move(*e));
  }
  if (slot.node == kNoNode) {
    return frame.commit(std::span<const TextEdit>());  // nothing to carry the property
  }
  // Aliases of an anchor taken away or renamed keep their value; so do the
  // aliases of a name the new anchor defines again.
  AnchorKeeper keeper;
  if (change.kind == Kind::SetAnchor) {
    keeper.before_anchor_change(t, slot.node, std::string_view(change.text));
  } else if (change.kind == Kind::RemoveAnchor) {
    keeper.before_anchor_change(t, slot.node, std::nullopt);
  }
  // The changed node is a copy (ranges kept) that replaces the target once
  // its lines are rendered, so a failed rendering changes nothing.
  NodeId copy = t.copy_from(t, slot.node, tree::CopyRanges::Keep);
  keeper.copied(t, slot.node, copy);
  apply(t, copy, change, doc.source());
  if (change.kind == MetadataChange::Kind::ScalarStyle ||
      change.kind == MetadataChange::Kind::Chomping) {
    settle_scalar_presentation(doc, t, slot, slot.node, copy,
                               change.kind == MetadataChange::Kind::ScalarStyle);
  }
  // A pair's comment may be its key's (see `comment_at`): removing the
  // pair's comment removes that one too.
  NodeId key = slot.key;
  if (change.kind == MetadataChange::Kind::RemoveComment && slot.kind == SlotKind::Pair &&
      t.comment(slot.key)) {
    key = t.copy_from(t, slot.key, tree::CopyRanges::Keep);
    t.set_comment(key, std::nullopt);
  }
  auto text = key != slot.key ? replace_slot_entry(frame, slot, key, copy)
                              : replace_slot(frame, slot, copy);
  if (!text.ok()) return text.error();
  return frame.commit(keeper.restore(t) ? unspliceable() : std::move(text.value()));
}

}  // namespace korvel::edit
