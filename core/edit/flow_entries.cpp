#include "edit/flow_entries.h"

#include <string>
#include <utility>

#include "korvel/emit/emitter.h"

namespace korvel::edit {

namespace {

// The inline text of `node` in the flow collection's place `place`.
EditResult<std::string> inline_text(const tree::Tree& t, NodeId node, emit::InlinePlace place) {
  auto text = emit::emit_inline_value(t, node, place, false);
  if (!text) return EditError::of(EditErrorCode::Internal, "no inline form");
  return std::move(*text);
}

// The bytes between two entries: blanks, line breaks and one comma. A
// comment there would go with a removal, or end up inside an insertion.
bool plain_gap(std::string_view text, uint64_t from, uint64_t to) {
  if (from > to || to > text.size()) return false;
  int commas = 0;
  for (uint64_t o = from; o < to; ++o) {
    const char c = text[o];
    if (c == ',') {
      ++commas;
    } else if (c != ' ' && c != '\t' && c != '\n' && c != '\r') {
      return false;
    }
  }
  return commas <= 1;
}

// The offset just inside the closing bracket of the empty flow collection
// `node`, when only blanks stand between its brackets.
std::optional<uint64_t> inside_empty(const EditFrame& frame, NodeId node) {
  auto range = frame.tree().source_range(node);
  const std::string_view text = frame.text();
  if (!range || range->end < range->start + 2 || range->end > text.size()) return std::nullopt;
  const char close = text[range->end - 1];
  if (close != ']' && close != '}') return std::nullopt;
  for (uint64_t o = range->start + 1; o + 1 < range->end; ++o) {
    if (text[o] != ' ') return std::nullopt;
  }
  return range->end - 1;
}

// The offset of the closing bracket of the flow collection `node` (written
// with its brackets: not a single-pair mapping without braces in a flow
// sequence, «[a: b]»), whose first entry starts at `first` (the end of its
// text when empty).
std::optional<uint64_t> closing_bracket(const EditFrame& frame, NodeId node, uint64_t first) {
  auto range = frame.tree().source_range(node);
  const std::string_view text = frame.text();
  const bool mapping = frame.tree().kind(node) == NodeKind::Mapping;
  if (!range || range->end < range->start + 2 || range->end > text.size() ||
      range->start >= first || text[range->start] != (mapping ? '{' : '[') ||
      text[range->end - 1] != (mapping ? '}' : ']')) {
    return std::nullopt;
  }
  return range->end - 1;
}

// The flow collection and everything above it are in the text.
bool collection_in_text(const EditFrame& frame, const Slot& slot) {
  if (!frame.splicing()) return false;
  const tree::Tree& t = frame.tree();
  for (const NodeId id : slot.chain) {
    if (t.kind(id) == NodeKind::Alias || !t.source_range(id) || frame.rewritten(id)) return false;
  }
  return t.source_range(slot.parent).has_value();
}

}  // namespace

EditResult<TextEdit> insert_flow_item_text(const EditFrame& frame, const Slot& slot, NodeId item) {
  const tree::Tree& t = frame.tree();
  if (!collection_in_text(frame, slot)) return unspliceable();
  auto text = inline_text(t, item, emit::InlinePlace::FlowItem);
  if (!text.ok()) return unspliceable();
  const auto items = t.items(slot.parent);
  const uint64_t size = text.value().size();
  if (items.empty()) {
    auto at = inside_empty(frame, slot.parent);
    if (!at) return unspliceable();
    TextEdit edit = TextEdit::insert(*at, std::move(text.value()));
    edit.written.push_back(WrittenNode{item, 0, size});
    return edit;
  }
  if (slot.position < items.size()) {
    auto next = t.source_range(items[slot.position]);
    if (!next || t.kind(items[slot.position]) == NodeKind::Alias) return unspliceable();
    TextEdit edit = TextEdit::insert(next->start, text.value() + ", ");
    edit.written.push_back(WrittenNode{item, 0, size});
    return edit;
  }
  // After the last item in the text; items appended in this period of
  // splice mode stand there already, and this one goes after them.
  size_t last = items.size();
  while (last > 0 && !t.source_range(items[last - 1])) {
    if (!frame.inserted_entry(items[last - 1])) return unspliceable();
    --last;
  }
  if (last == 0) return unspliceable();
  auto end = t.source_range(items[last - 1]);
  if (t.kind(items[last - 1]) == NodeKind::Alias) return unspliceable();
  TextEdit edit = TextEdit::insert(end->end, ", " + text.value());
  edit.written.push_back(WrittenNode{item, 2, size});
  edit.order =
      TextEdit::EntryOrder{static_cast<uint32_t>(slot.depth + 1), item, holders_of(slot), true, {}};
  return edit;
}

EditResult<TextEdit> append_flow_pair_text(const EditFrame& frame, const Slot& slot, NodeId key,
                                           NodeId value) {
  const tree::Tree& t = frame.tree();
  if (!collection_in_text(frame, slot)) return unspliceable();
  auto key_text = inline_text(t, key, emit::InlinePlace::FlowKey);
  auto value_text = inline_text(t, value, emit::InlinePlace::FlowValue);
  if (!key_text.ok() || !value_text.ok()) return unspliceable();
  const uint64_t key_size = key_text.value().size();
  const uint64_t value_size = value_text.value().size();
  std::string entry = std::move(key_text.value()) + ": " + value_text.value();
  // The key and the value, `lead` bytes into the inserted text.
  auto written = [&](uint64_t lead) {
    return std::vector<WrittenNode>{WrittenNode{key, lead, key_size},
                                    WrittenNode{value, lead + key_size + 2, value_size}};
  };
  const auto pairs = t.pairs(slot.parent);
  // A pair appended to a mapping without braces would stand as an item of
  // the flow sequence around it.
  if (!pairs.empty()) {
    auto first = t.source_range(pairs[0].key);
    if (!first || !closing_bracket(frame, slot.parent, first->start)) return unspliceable();
  }
  if (pairs.empty()) {
    auto at = inside_empty(frame, slot.parent);
    if (!at) return unspliceable();
    TextEdit edit = TextEdit::insert(*at, std::move(entry));
    edit.written = written(0);
    return edit;
  }
  // After the last pair in the text (pairs appended in this period stand
  // there already).
  size_t last = pairs.size();
  while (last > 0 && !t.source_range(pairs[last - 1].key)) {
    if (!frame.inserted_entry(pairs[last - 1].key)) return unspliceable();
    --last;
  }
  if (last == 0) return unspliceable();
  auto key_range = t.source_range(pairs[last - 1].key);
  auto value_range = t.source_range(pairs[last - 1].value);
  if (t.kind(pairs[last - 1].value) == NodeKind::Alias || !value_range ||
      value_range->end < key_range->end) {
    return unspliceable();
  }
  TextEdit edit = TextEdit::insert(value_range->end, ", " + entry);
  edit.written = written(2);
  edit.order =
      TextEdit::EntryOrder{static_cast<uint32_t>(slot.depth + 1), key, holders_of(slot), true, {}};
  return edit;
}

namespace {

bool starts_with_document_marker(std::string_view rest) {
  if (!rest.starts_with("---") && !rest.starts_with("...")) return false;
  return rest.size() == 3 || rest[3] == ' ' || rest[3] == '\t' || rest[3] == '\n' ||
         rest[3] == '\r';
}

}  // namespace

TextEdit erase_flow_entry_text(const EditFrame& frame, const Slot& slot) {
  const tree::Tree& t = frame.tree();
  if (!collection_in_text(frame, slot)) return unspliceable();
  const bool mapping = t.kind(slot.parent) == NodeKind::Mapping;
  const size_t size = t.size(slot.parent);
  const std::string_view text = frame.text();
  // An entry written «? key» starts at its "?": left behind, it would stand
  // for an entry of its own (an empty key).
  auto explicit_key_start = [&](uint64_t key) {
    uint64_t o = key;
    while (o > 0 && (text[o - 1] == ' ' || text[o - 1] == '\t' || text[o - 1] == '\n' ||
                     text[o - 1] == '\r')) {
      --o;
    }
    if (o == 0 || o == key || text[o - 1] != '?') return key;
    const char before = o >= 2 ? text[o - 2] : ' ';
    const bool indicator = before == '{' || before == '[' || before == ',' || before == ' ' ||
                           before == '\t' || before == '\n' || before == '\r';
    return indicator ? o - 1 : key;
  };
  // The bytes of entry `i`: from its key (or item) to the end of its value.
  auto entry = [&](size_t i) -> std::optional<tree::SourceRange> {
    const NodeId first = mapping ? t.pairs(slot.parent)[i].key : t.items(slot.parent)[i];
    const NodeId last = mapping ? t.pairs(slot.parent)[i].value : first;
    if (t.kind(first) == NodeKind::Alias || t.kind(last) == NodeKind::Alias) return std::nullopt;
    auto a = t.source_range(first);
    auto b = t.source_range(last);
    if (!a || !b || b->end < a->start) return std::nullopt;
    return tree::SourceRange{explicit_key_start(a->start), std::max(a->end, b->end)};
  };
  auto own = entry(slot.position);
  if (!own) return unspliceable();
  if (size == 1) {
    // The brackets stay and hold nothing, a trailing comma going too. A
    // single-pair mapping written without braces in a flow sequence
    // («[a: b]») has none: its text would vanish with the pair, so the tree
    // is re-emitted («[{}]»).
    auto close = closing_bracket(frame, slot.parent, own->start);
    if (!close || !plain_gap(text, own->end, *close)) return unspliceable();
    return TextEdit::erase(own->start, *close);
  }
  if (slot.position + 1 < size) {
    auto next = entry(slot.position + 1);
    if (!next || !plain_gap(text, own->end, next->start)) return unspliceable();
    // A plain «---» or «...» moved to the start of a line would read as a
    // document marker: a space keeps it where it was, inside the collection.
    const bool line_start = own->start == 0 || text[own->start - 1] == '\n';
    if (line_start && starts_with_document_marker(text.substr(next->start))) {
      return TextEdit::replace(own->start, next->start, " ");
    }
    return TextEdit::erase(own->start, next->start);
  }
  auto before = entry(slot.position - 1);
  if (!before || !plain_gap(text, before->end, own->start)) return unspliceable();
  return TextEdit::erase(before->end, own->end);
}

}  // namespace korvel::edit
