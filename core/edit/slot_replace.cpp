// Slot replacement: the text edit of a slot's lines, rendered before the tree
// changes, and the tree change itself (see slot.h).
#include <string>
#include <utility>

#include "korvel/edit/slot.h"
#include "korvel/emit/emitter.h"

namespace korvel::edit {

namespace {

using splice::EditFrame;
using splice::emit_failure;
using splice::TextEdit;
using splice::unspliceable;
using tree::kNoNode;
using tree::NodeId;

// ---- text edits -------------------------------------------------------------

// Replacement of the lines of pair (key, old_value) by the entry
// (new_key, new_value), both rendered detached before the tree changes.
EditResult<TextEdit> replace_pair_text(const EditFrame& frame, bool chain_ok, NodeId key,
                                       NodeId old_value, NodeId new_key, NodeId new_value,
                                       size_t depth) {
  if (!chain_ok) return unspliceable();
  auto lines = frame.pair_lines(key, old_value);
  auto indent = frame.indent_of(key);
  if (!lines || !indent) return unspliceable();
  auto text = emit::emit_mapping_entry(frame.tree(), new_key, new_value, *indent, depth);
  if (!text.ok()) return emit_failure(text.error());
  return TextEdit::replace(lines->start, lines->end, std::move(text.value()));
}

EditResult<TextEdit> replace_item_text(const EditFrame& frame, bool chain_ok, NodeId old_item,
                                       NodeId new_item, size_t depth) {
  if (!chain_ok) return unspliceable();
  auto lines = frame.item_lines(old_item);
  auto indent = frame.indent_of(old_item);
  if (!lines || !indent) return unspliceable();
  auto text = emit::emit_sequence_item(frame.tree(), new_item, *indent, depth);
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
  auto lines = frame.item_lines(anchor);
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
    case SlotKind::Pair: {
      auto text = replace_pair_text(frame, frame.target_chain_ok(slot.chain), slot.key, slot.node,
                                    slot.key, node, slot.depth);
      if (text.ok()) t.replace_value(slot.parent, slot.position, node);
      return text;
    }
    case SlotKind::Item: {
      auto text =
          replace_item_text(frame, frame.target_chain_ok(slot.chain), slot.node, node, slot.depth);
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
  if (slot.kind != SlotKind::Pair) {
    return EditError::of(EditErrorCode::Internal, "a key replaces only a pair's key");
  }
  if (auto e = frame.admit_depth(slot.depth + 1, key)) return *e;
  auto text = replace_pair_text(frame, frame.target_chain_ok(slot.chain), slot.key, slot.node, key,
                                slot.node, slot.depth);
  if (text.ok()) frame.tree().replace_key(slot.parent, slot.position, key);
  return text;
}

}  // namespace korvel::edit
