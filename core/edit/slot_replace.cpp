// Slot replacement: the text edit of a slot's lines, rendered before the tree
// changes, and the tree change itself (see slot.h).
#include <span>
#include <string>
#include <utility>

#include "edit/edit_names.h"
#include "korvel/edit/slot.h"
#include "korvel/emit/emitter.h"

namespace korvel::edit {

namespace {

// ---- text edits -------------------------------------------------------------

// The collections from the root to a Pair's or Item's parent.
std::span<const NodeId> parents_of(const Slot& slot) {
  return std::span<const NodeId>(slot.chain).first(slot.chain.size() - 1);
}

// What a replacement does with the comment lines above its entry. They show
// the entry's leading comment (the own-line comment of its key or item, which
// the emitter writes there): while the replacement keeps that comment, they
// stay byte for byte and the fragment leaves it out. When it changes, the
// fragment writes the new one and the lines of the old one go with the entry;
// lines above an entry without a leading comment are not its own (a comment
// of the enclosing collection, or one the builder passed over) and stay.
struct LeadingLines {
  emit::LeadingComment fragment = emit::LeadingComment::Omit;
  bool replaced = false;  // the comment lines are part of the replaced range
};

LeadingLines leading_lines(const tree::Tree& t, NodeId old_entry, NodeId new_entry) {
  const auto old_lead = emit::leading_comment(t, old_entry);
  if (old_lead == emit::leading_comment(t, new_entry)) return {};
  return {emit::LeadingComment::Write, old_lead.has_value()};
}

// Same comment: both absent, or the same text in the same place.
bool same_comment(const tree::Tree& t, NodeId a, NodeId b) {
  const auto ca = t.comment(a);
  const auto cb = t.comment(b);
  if (!ca || !cb) return !ca && !cb;
  return ca->text == cb->text && ca->standalone == cb->standalone;
}

// The replacement of the slot's value or item, a scalar written on its line,
// by `fresh` written in its place: the key, the "- ", the collection around
// it and the rest of the line stay as they are, whatever their layout. An
// inline comment that changes is written after it, in place of the old one.
// Absent when the value takes lines of its own (a block scalar, a
// collection, a comment that stands on its own line).
std::optional<TextEdit> replace_in_place(const EditFrame& frame, const Slot& slot, NodeId fresh) {
  if (!frame.splicing() || slot.parent == kNoNode) return std::nullopt;
  const tree::Tree& t = frame.tree();
  const NodeId old = slot.node;
  const bool comment_kept = same_comment(t, old, fresh);
  if (!comment_kept) {
    const auto before = t.comment(old);
    const auto after = t.comment(fresh);
    if ((before && before->standalone) || (after && after->standalone)) return std::nullopt;
  }
  emit::InlinePlace place = emit::InlinePlace::Block;
  if (t.flow_style(slot.parent)) {
    if (!comment_kept) return std::nullopt;
    place = t.kind(slot.parent) == NodeKind::Sequence ? emit::InlinePlace::FlowItem
                                                       : emit::InlinePlace::FlowValue;
  }
  auto bytes = frame.value_bytes(old, !comment_kept);
  if (!bytes) return std::nullopt;
  auto text = emit::emit_inline_value(t, fresh, place, !comment_kept);
  if (!text) return std::nullopt;
  return TextEdit::replace(bytes->start, bytes->end, std::move(*text));
}

// Replacement of the lines of the slot's pair by the entry (new_key,
// new_value), rendered detached before the tree changes.
EditResult<TextEdit> replace_pair_text(const EditFrame& frame, const Slot& slot, NodeId new_key,
                                       NodeId new_value) {
  if (new_key == slot.key) {
    if (auto in_place = replace_in_place(frame, slot, new_value)) return std::move(*in_place);
  }
  if (!frame.target_chain_ok(slot.chain)) return unspliceable();
  const tree::Tree& t = frame.tree();
  const LeadingLines lead = leading_lines(t, slot.key, new_key);
  auto lines = lead.replaced ? frame.pair_lines_with_comments(slot.key, slot.node, parents_of(slot))
                             : frame.pair_lines(slot.key, slot.node);
  auto indent = frame.indent_of(slot.key);
  if (!lines || !indent) return unspliceable();
  auto text = emit::emit_mapping_entry(t, new_key, new_value, *indent, slot.depth, lead.fragment);
  if (!text.ok()) return emit_failure(text.error());
  return TextEdit::replace(lines->start, lines->end, std::move(text.value()));
}

EditResult<TextEdit> replace_item_text(const EditFrame& frame, const Slot& slot, NodeId new_item) {
  if (auto in_place = replace_in_place(frame, slot, new_item)) return std::move(*in_place);
  if (!frame.target_chain_ok(slot.chain)) return unspliceable();
  const tree::Tree& t = frame.tree();
  const LeadingLines lead = leading_lines(t, slot.node, new_item);
  auto lines = lead.replaced ? frame.item_lines_with_comments(slot.node, parents_of(slot))
                             : frame.item_lines(slot.node);
  auto indent = frame.indent_of(slot.node);
  if (!lines || !indent) return unspliceable();
  auto text = emit::emit_sequence_item(t, new_item, *indent, slot.depth, lead.fragment);
  if (!text.ok()) return emit_failure(text.error());
  return TextEdit::replace(lines->start, lines->end, std::move(text.value()));
}

// Insertion of a new last pair (key, value) of the slot's mapping.
EditResult<TextEdit> append_pair_text(const EditFrame& frame, const Slot& slot, NodeId key,
                                      NodeId value) {
  const tree::Tree& t = frame.tree();
  const NodeId map = slot.parent;
  if (!frame.chain_ok(slot.chain) || t.size(map) == 0) return unspliceable();
  const tree::Pair last = t.pairs(map).back();
  // An earlier insertion at the end of the last pair's subtree would sit at
  // the same offset as this one, and the piece list would put this one first.
  if (!frame.fully_ranged(last.key) || !frame.fully_ranged(last.value)) return unspliceable();
  auto lines = frame.pair_lines(last.key, last.value);
  auto column = frame.column_of(last.key);
  if (!lines || !column) return unspliceable();
  auto text = emit::emit_mapping_entry(t, key, value, *column, slot.depth);
  if (!text.ok()) return emit_failure(text.error());
  return frame.insert_lines_at(lines->end, std::move(text.value()), true);
}

// Insertion of `item` before item `slot.position` of the slot's sequence.
EditResult<TextEdit> insert_item_text(const EditFrame& frame, const Slot& slot, NodeId item) {
  const tree::Tree& t = frame.tree();
  const NodeId seq = slot.parent;
  const size_t pos = slot.position;
  const uint32_t size = t.size(seq);
  // The item before the insertion point must hold no earlier insertion at its
  // end: that one shares the offset and the piece list would order them
  // wrongly.
  const NodeId before = pos > 0 ? t.items(seq)[pos - 1] : kNoNode;
  if (size == 0 || !frame.chain_ok(slot.chain) ||
      (before != kNoNode && !frame.fully_ranged(before))) {
    return unspliceable();
  }
  const NodeId anchor = t.items(seq)[pos < size ? pos : size - 1];
  // Before an item, the new one goes above the item's comment lines, which
  // stay with it.
  auto lines =
      pos < size ? frame.item_lines_with_comments(anchor, slot.chain) : frame.item_lines(anchor);
  auto indent = frame.indent_of(anchor);
  if (!lines || !indent) return unspliceable();
  auto text = emit::emit_sequence_item(t, item, *indent, slot.depth);
  if (!text.ok()) return emit_failure(text.error());
  if (pos < size) return TextEdit::insert(lines->start, std::move(text.value()));
  return frame.insert_lines_at(lines->end, std::move(text.value()), true);
}

}  // namespace

EditResult<TextEdit> replace_slot(EditFrame& frame, const Slot& slot, NodeId node) {
  tree::Tree& t = frame.tree();
  // Whatever the text edit, the next flush may have to write the node.
  if (auto e = frame.admit_depth(slot.kind == SlotKind::Root ? 0 : slot.depth + 1, node)) {
    return *e;
  }
  switch (slot.kind) {
    case SlotKind::Root: {
      // The root's lines are the whole document, which the next flush
      // re-emits in its place. Spliced as one replacement, the text would
      // begin with the root's properties and comment, and a later insertion
      // at the document's first line would land before them.
      t.set_root(node);
      return unspliceable();
    }
    case SlotKind::Pair:
      return replace_slot_entry(frame, slot, slot.key, node);
    case SlotKind::Item: {
      auto text = replace_item_text(frame, slot, node);
      if (text.ok()) t.replace_item(slot.parent, slot.position, node);
      return text;
    }
    case SlotKind::NewPair: {
      const NodeId key = t.add_scalar(slot.new_key);
      auto text = append_pair_text(frame, slot, key, node);
      if (text.ok()) t.append_pair(slot.parent, key, node);
      return text;
    }
    case SlotKind::NewItem: {
      auto text = insert_item_text(frame, slot, node);
      if (text.ok()) t.insert_item(slot.parent, slot.position, node);
      return text;
    }
  }
  return EditError::of(EditErrorCode::Internal, "unknown slot kind");
}

EditResult<TextEdit> replace_slot_key(EditFrame& frame, const Slot& slot, NodeId key) {
  return replace_slot_entry(frame, slot, key, slot.node);
}

EditResult<TextEdit> replace_slot_entry(EditFrame& frame, const Slot& slot, NodeId key,
                                        NodeId node) {
  if (slot.kind != SlotKind::Pair) {
    return EditError::of(EditErrorCode::Internal, "a key replaces only a pair's key");
  }
  if (key != slot.key) {
    if (auto e = frame.admit_depth(slot.depth + 1, key)) return *e;
  }
  auto text = replace_pair_text(frame, slot, key, node);
  if (!text.ok()) return text;
  tree::Tree& t = frame.tree();
  if (key != slot.key) t.replace_key(slot.parent, slot.position, key);
  if (node != slot.node) t.replace_value(slot.parent, slot.position, node);
  return text;
}

}  // namespace korvel::edit
