// Slot replacement: the text edit of a slot's lines, rendered before the tree
// changes, and the tree change itself (see slot.h).
#include <algorithm>
#include <span>
#include <string>
#include <utility>

#include "edit/edit_names.h"
#include "edit/flow_entries.h"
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

// The nodes below a value that a fragment writes anew keep the ranges of the
// text it replaces when the value is a copy (or the node itself, rewritten
// under a new key). A flush would carry those ranges onto the fragment, where
// they name bytes the nodes do not hold: a block collection among them would
// take the whole fragment, and an entry appended to it would land after the
// fragment's last line. They lose them; the value itself gets its bytes in
// the fragment where they can be found (`note_rewritten_pair`).
void forget_ranges_below(tree::Tree& t, NodeId value) {
  if (t.kind(value) == NodeKind::Mapping) {
    for (const tree::Pair& pair : t.pairs(value)) {
      t.clear_source_ranges(pair.key);
      t.clear_source_ranges(pair.value);
    }
  } else if (t.kind(value) == NodeKind::Sequence) {
    for (const NodeId item : t.items(value)) t.clear_source_ranges(item);
  }
}

// The replacement of the slot's value or item, a scalar written on its line,
// by `fresh` written in its place: the key, the "- ", the collection around
// it and the rest of the line stay as they are, whatever their layout. An
// inline comment that changes is written after it, in place of the old one.
// Absent when the value takes lines of its own (a block scalar, a
// collection, a comment that stands on its own line).
std::optional<TextEdit> replace_in_place(EditFrame& frame, const Slot& slot, NodeId fresh) {
  if (!frame.splicing() || slot.node == kNoNode) return std::nullopt;
  tree::Tree& t = frame.tree();
  const NodeId old = slot.node;
  const bool comment_kept = same_comment(t, old, fresh);
  if (!comment_kept) {
    const auto before = t.comment(old);
    const auto after = t.comment(fresh);
    if ((before && before->standalone) || (after && after->standalone)) return std::nullopt;
  }
  emit::InlinePlace place = emit::InlinePlace::Block;
  if (slot.parent != kNoNode && t.flow_style(slot.parent)) {
    if (!comment_kept) return std::nullopt;
    place = t.kind(slot.parent) == NodeKind::Sequence ? emit::InlinePlace::FlowItem
                                                      : emit::InlinePlace::FlowValue;
  }
  if (slot.kind == SlotKind::Pair && place == emit::InlinePlace::Block && comment_kept) {
    // An empty value: the new one goes after the key's ":".
    if (auto at = frame.after_empty_value(slot.key, old)) {
      auto text = emit::emit_inline_value(t, fresh, place, false);
      if (!text) return std::nullopt;
      const uint64_t size = text->size();
      std::string spaced;
      spaced.reserve(size + 1);
      spaced += ' ';
      spaced += *text;
      TextEdit edit = TextEdit::insert(*at, std::move(spaced));
      edit.written.push_back(WrittenNode{fresh, 1, size});
      return edit;
    }
  }
  auto bytes = frame.value_bytes(old, !comment_kept);
  if (!bytes) return std::nullopt;
  auto text = emit::emit_inline_value(t, fresh, place, !comment_kept);
  if (!text) return std::nullopt;
  // The new node stands for the bytes it replaces: a later edit of it
  // replaces the same range again, and a flush gives it the range of its
  // text. With a comment written after it, the bytes hold more than the node.
  if (t.kind(fresh) != NodeKind::Alias) {
    const bool only_the_node = comment_kept || !t.comment(fresh);
    t.set_source_range(fresh, only_the_node ? bytes : std::nullopt);
  }
  // A flow collection written anew: where its entries now stand is not
  // recorded, and the ranges a copy kept would land on the new text's end.
  forget_ranges_below(t, fresh);
  return TextEdit::replace(bytes->start, bytes->end, std::move(*text));
}

// Whether the key text `key` can take the place of the bytes that end at
// `end`, before the ":" that follows them. An empty key would leave the ":"
// alone on its line, where it gives a value to an explicit key above; a
// ":" directly followed by its value after a quoted key («"key":value»,
// JSON-like, «"key" :value», or the ":" on the next line of a flow
// mapping) would join a plain key instead of ending it.
bool fits_before_colon(std::string_view text, uint64_t end, std::string_view key) {
  if (key.empty()) return false;
  const size_t colon = std::min<size_t>(text.find_first_not_of(" \t\r\n", end), text.size());
  if (colon + 1 >= text.size() || text[colon] != ':') return true;
  const char after = text[colon + 1];
  const bool adjacent = after != ' ' && after != '\t' && after != '\n' && after != '\r';
  return !adjacent || key.front() == '"' || key.front() == '\'';
}

// The replacement of the slot's key, a scalar on one line, by `fresh` in its
// bytes (a rename): the value and the rest of the line stay.
std::optional<TextEdit> replace_key_in_place(EditFrame& frame, const Slot& slot, NodeId fresh) {
  if (!frame.splicing()) return std::nullopt;
  tree::Tree& t = frame.tree();
  if (t.kind(slot.key) != NodeKind::Scalar || !same_comment(t, slot.key, fresh)) {
    return std::nullopt;
  }
  auto bytes = frame.value_bytes(slot.key, false);
  if (!bytes) return std::nullopt;
  const auto place =
      t.flow_style(slot.parent) ? emit::InlinePlace::FlowKey : emit::InlinePlace::BlockKey;
  auto text = emit::emit_inline_value(t, fresh, place, false);
  if (!text || !fits_before_colon(frame.text(), bytes->end, *text)) return std::nullopt;
  t.set_source_range(fresh, bytes);
  return TextEdit::replace(bytes->start, bytes->end, std::move(*text));
}

// The key of a pair whose lines `edit` rewrites, when the fragment writes it
// as the text had it, and a value that takes lines of its own (a block
// scalar or collection), written after it: their bytes in the fragment, so
// that after a flush the pair can be edited again in place of its lines.
void note_rewritten_pair(const EditFrame& frame, const Slot& slot, NodeId value, bool after_dash,
                         TextEdit& edit) {
  const tree::Tree& t = frame.tree();
  auto key_range = t.source_range(slot.key);
  auto column = frame.column_of(slot.key);
  if (!key_range || !column) return;
  const std::string_view written = edit.text;
  const std::string_view key =
      frame.text().substr(key_range->start, key_range->end - key_range->start);
  // The key's line is the fragment's first that is not a comment line.
  size_t line = 0;
  while (line < written.size()) {
    const size_t first = written.find_first_not_of(' ', line);
    if (first == std::string_view::npos || written[first] != '#') break;
    line = written.find('\n', first);
    line = line == std::string_view::npos ? written.size() : line + 1;
  }
  const size_t at = line + (after_dash && line == 0 ? 0 : *column);
  if (at + key.size() > written.size() || written.substr(at, key.size()) != key) return;
  edit.written.push_back(WrittenNode{slot.key, at, key.size()});
  const bool own_lines =
      (t.kind(value) == NodeKind::Scalar &&
       (t.style(value) == ScalarStyle::Literal || t.style(value) == ScalarStyle::Folded)) ||
      (t.is_collection(value) && !t.flow_style(value) && t.size(value) > 0);
  if (!own_lines) return;
  // After the ":" and the blanks, or on the next line when nothing follows.
  size_t start = written.find(':', at + key.size());
  if (start == std::string_view::npos) return;
  start = written.find_first_not_of(' ', start + 1);
  if (start != std::string_view::npos && written[start] == '\n') {
    start = written.find_first_not_of(' ', start + 1);
  }
  // A block scalar owns its lines to the end, blank or white-space lines and
  // the last line break included, as a parse gives its range: a later edit
  // replacing it must not leave any of them behind.
  size_t end = written.size();
  if (t.kind(value) != NodeKind::Scalar) {
    while (end > 0 && (written[end - 1] == '\n' || written[end - 1] == ' ')) --end;
  }
  if (start == std::string_view::npos || start >= end) return;
  edit.written.push_back(WrittenNode{value, start, end - start});
}

// Replacement of the lines of the slot's pair by the entry (new_key,
// new_value), rendered detached before the tree changes.
EditResult<TextEdit> replace_pair_text(EditFrame& frame, const Slot& slot, NodeId new_key,
                                       NodeId new_value) {
  if (new_key == slot.key) {
    if (auto in_place = replace_in_place(frame, slot, new_value)) return std::move(*in_place);
  } else if (new_value == slot.node) {
    if (auto in_place = replace_key_in_place(frame, slot, new_key)) return std::move(*in_place);
  }
  if (!frame.target_chain_ok(slot.chain)) return unspliceable();
  const tree::Tree& t = frame.tree();
  const LeadingLines lead = leading_lines(t, slot.key, new_key);
  auto lines = lead.replaced ? frame.pair_lines_with_comments(slot.key, slot.node, parents_of(slot))
                             : frame.pair_lines(slot.key, slot.node);
  auto column = frame.column_of(slot.key);
  auto key_range = t.source_range(slot.key);
  if (!lines || !column || !key_range) return unspliceable();
  // The lines start at the key when it follows an item's "- " on its line.
  const bool after_dash = lines->start == key_range->start && *column > 0;
  if (after_dash && lead.replaced) return unspliceable();
  const emit::EmitOptions layout = frame.layout_of(parents_of(slot));
  auto text =
      emit::emit_mapping_entry(t, new_key, new_value, *column, slot.depth, lead.fragment, &layout);
  if (!text.ok()) return emit_failure(text.error());
  std::string fragment = std::move(text.value());
  if (after_dash) {
    if (fragment.find_first_not_of(' ') != *column) return unspliceable();
    fragment.erase(0, *column);
  }
  fragment = frame.fit_to_text_end(lines->end, std::move(fragment), new_value);
  forget_ranges_below(frame.tree(), new_value);
  TextEdit edit = TextEdit::replace(lines->start, lines->end, std::move(fragment));
  if (new_key == slot.key) note_rewritten_pair(frame, slot, new_value, after_dash, edit);
  return edit;
}

EditResult<TextEdit> replace_item_text(EditFrame& frame, const Slot& slot, NodeId new_item) {
  if (auto in_place = replace_in_place(frame, slot, new_item)) return std::move(*in_place);
  if (!frame.target_chain_ok(slot.chain)) return unspliceable();
  const tree::Tree& t = frame.tree();
  const LeadingLines lead = leading_lines(t, slot.node, new_item);
  auto lines = lead.replaced ? frame.item_lines_with_comments(slot.node, parents_of(slot))
                             : frame.item_lines(slot.node);
  auto indent = frame.indent_of(slot.node);
  if (!lines || !indent) return unspliceable();
  const emit::EmitOptions layout = frame.layout_of(parents_of(slot));
  auto text = emit::emit_sequence_item(t, new_item, *indent, slot.depth, lead.fragment, &layout);
  if (!text.ok()) return emit_failure(text.error());
  std::string fragment = frame.fit_to_text_end(lines->end, std::move(text.value()), new_item);
  forget_ranges_below(frame.tree(), new_item);
  return TextEdit::replace(lines->start, lines->end, std::move(fragment));
}

// Insertion of a new last pair (key, value) of the slot's mapping, at the
// column of its keys, after the line its text ends on. Pairs inserted earlier
// at that offset stay before it (entry order, text_edit.h).
EditResult<TextEdit> append_pair_text(const EditFrame& frame, const Slot& slot, NodeId key,
                                      NodeId value) {
  const tree::Tree& t = frame.tree();
  const NodeId map = slot.parent;
  if (!frame.chain_ranged(slot.chain) || t.size(map) == 0) return unspliceable();
  std::optional<size_t> column;
  for (const tree::Pair& pair : t.pairs(map)) {
    if ((column = frame.key_column(pair.key))) break;
  }
  auto end = frame.block_end(map);
  if (!column || !end) return unspliceable();
  const emit::EmitOptions layout = frame.layout_of(slot.chain);
  auto text = emit::emit_mapping_entry(t, key, value, *column, slot.depth,
                                       emit::LeadingComment::Write, &layout);
  if (!text.ok()) return emit_failure(text.error());
  TextEdit edit = frame.insert_lines_at(*end, std::move(text.value()), true);
  edit.order =
      TextEdit::EntryOrder{static_cast<uint32_t>(slot.depth + 1), key, holders_of(slot), true, {}};
  return edit;
}

// Insertion of `item` before item `slot.position` of the slot's sequence: at
// the column of its "-"s, above the first item from that position on that
// the text holds (and its comment lines), or after the sequence's last line.
// Items inserted earlier at that offset keep their order around it.
EditResult<TextEdit> insert_item_text(const EditFrame& frame, const Slot& slot, NodeId item) {
  const tree::Tree& t = frame.tree();
  const NodeId seq = slot.parent;
  const size_t pos = slot.position;
  const auto items = t.items(seq);
  if (items.empty() || !frame.chain_ranged(slot.chain)) return unspliceable();
  const std::optional<size_t> column = frame.first_dash_column(seq);
  if (!column) return unspliceable();
  const emit::EmitOptions layout = frame.layout_of(slot.chain);
  auto text =
      emit::emit_sequence_item(t, item, *column, slot.depth, emit::LeadingComment::Write, &layout);
  if (!text.ok()) return emit_failure(text.error());
  TextEdit::EntryOrder order{
      static_cast<uint32_t>(slot.depth + 1), item, holders_of(slot), false, {}};
  // Items without a range from `pos` on were inserted at the anchor's
  // offset; one that replaced an item stands elsewhere, and the text cannot
  // say where the new item goes relative to it.
  size_t anchor = pos;
  for (; anchor < items.size() && !t.source_range(items[anchor]); ++anchor) {
    if (!frame.inserted_entry(items[anchor])) return unspliceable();
  }
  if (anchor == items.size()) {
    auto end = frame.block_end(seq);
    if (!end) return unspliceable();
    order.append = true;
    TextEdit edit = frame.insert_lines_at(*end, std::move(text.value()), true);
    edit.order = std::move(order);
    return edit;
  }
  // Before an item, the new one goes above the item's comment lines, which
  // stay with it.
  auto lines = frame.item_lines_with_comments(items[anchor], slot.chain);
  if (!lines) return unspliceable();
  // Items inserted at the same offset before this one stay before it (an
  // item that replaced one has its text before that offset).
  for (size_t before = pos; before > 0 && !t.source_range(items[before - 1]); --before) {
    if (!frame.inserted_entry(items[before - 1])) break;
    order.after.push_back(items[before - 1]);
  }
  TextEdit edit = TextEdit::insert(lines->start, std::move(text.value()));
  edit.order = std::move(order);
  return edit;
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
      // A root written on one line (a scalar, a flow collection) is replaced
      // in its bytes. Otherwise the root's lines are the whole document,
      // which the next flush re-emits in its place: spliced as one
      // replacement, the text would begin with the root's properties and
      // comment, and a later insertion at the document's first line would
      // land before them.
      auto in_place = replace_in_place(frame, slot, node);
      t.set_root(node);
      if (in_place) return std::move(*in_place);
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
      const NodeId key = add_key(t, slot.new_key);
      auto text = t.flow_style(slot.parent) ? append_flow_pair_text(frame, slot, key, node)
                                            : append_pair_text(frame, slot, key, node);
      if (text.ok()) t.append_pair(slot.parent, key, node);
      return text;
    }
    case SlotKind::NewItem: {
      auto text = t.flow_style(slot.parent) ? insert_flow_item_text(frame, slot, node)
                                            : insert_item_text(frame, slot, node);
      if (text.ok()) t.insert_item(slot.parent, slot.position, node);
      return text;
    }
  }
  return EditError::of(EditErrorCode::Internal, "unknown slot kind");
}

NodeId add_key(tree::Tree& tree, std::string_view text) {
  return tree.add_scalar(text, text.empty() ? ScalarStyle::DoubleQuoted : ScalarStyle::Plain);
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
