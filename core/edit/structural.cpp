#include "korvel/edit/structural.h"

#include <algorithm>
#include <string>
#include <vector>

#include "edit/edit_names.h"
#include "edit/empty_root.h"
#include "edit/flow_entries.h"
#include "korvel/edit/anchor_keeper.h"
#include "korvel/edit/loaded_key.h"
#include "korvel/edit/merged_path.h"
#include "korvel/edit/resolve.h"
#include "korvel/edit/slot.h"
#include "korvel/splice/carry_over.h"
#include "korvel/splice/overridden_pairs.h"
#include "korvel/tree/equality.h"

namespace korvel::edit {

using splice::carry_leading_comment;
using splice::carry_over;

namespace {

EditError code(EditErrorCode c) {
  return EditError::of(c);
}

// ---- set --------------------------------------------------------------------

// Creates the missing mappings of `path` from the segment where `failed` (a
// resolution that missed before the last segment) stopped, and hangs `value`
// at the end of the new chain. The slot becomes the new pair's.
std::optional<EditError> create_and_set(EditFrame& frame, const Path& path, NodeId value,
                                        Slot& failed, std::vector<TextEdit>& edits) {
  tree::Tree& t = frame.tree();
  // The chain holds the root and one node per segment found: the next
  // segment is the one that missed, under the chain's last node.
  if (failed.chain.empty() || failed.chain.size() >= path.size()) {
    return code(EditErrorCode::CreateNeedsMapping);
  }
  const size_t j = failed.chain.size() - 1;
  const PathSegment& seg = path[j];
  if (!seg.is_key()) return EditError::of(EditErrorCode::IndexOutOfRangeEdit, seg.text());
  // Missing from here on: every remaining step must be a key.
  for (size_t r = j + 1; r < path.size(); ++r) {
    if (!path[r].is_key()) return code(EditErrorCode::CreateNeedsMapping);
  }
  NodeId inner = value;
  for (size_t r = path.size() - 1; r > j; --r) {
    NodeId map = t.add_mapping(false);
    t.append_pair(map, add_key(t, path[r].key), inner);
    inner = map;
  }
  failed.kind = SlotKind::NewPair;
  failed.parent = failed.chain.back();
  failed.position = t.size(failed.parent);
  failed.key = kNoNode;
  failed.node = kNoNode;
  failed.new_key = seg.key;
  failed.depth = j;
  auto text = replace_slot(frame, failed, inner);
  if (!text.ok()) return text.error();
  edits.push_back(std::move(text.value()));
  return std::nullopt;
}

// Sets `value` (a detached node of the document's tree) at `path`. Shared by
// set, set-many and move; `slot` is scratch space, text edits go to `edits`,
// the node replaced is reported to `keeper`.
std::optional<EditError> set_node(EditFrame& frame, const Path& path, NodeId value,
                                  bool create_missing, bool carry, Slot& slot,
                                  std::vector<TextEdit>& edits, AnchorKeeper& keeper) {
  tree::Tree& t = frame.tree();
  const NodeId old_root = t.root();
  const bool null_root = old_root == kNoNode || t.kind(old_root) == NodeKind::Null;
  // An empty or null document takes keys: it becomes an empty mapping
  // (undone on failure).
  const bool new_root = !path.empty() && takes_first_key(frame.doc(), old_root);
  if (new_root) t.set_root(mapping_for_empty_root(frame, old_root));
  // A path through a value its mapping only has through a merge key: the
  // mapping gets a copy of its own first (undone on failure), which the rest
  // of the path then reaches.
  std::optional<tree::Tree> before_override;
  const size_t edits_before = edits.size();
  auto fail = [&](EditError e) -> std::optional<EditError> {
    if (before_override) {
      t = std::move(*before_override);
      edits.resize(edits_before);
    }
    if (new_root) t.set_root(old_root);
    return e;
  };
  const size_t first_edit = edits.size();

  std::optional<EditError> missed =
      resolve_slot(t, path, kSetRules, slot, ChainUse::Keep, &frame.doc().schema());
  if (missed && missed->code == EditErrorCode::MissingPathAt) {
    if (auto miss = find_merged_miss(frame.doc(), path)) {
      before_override.emplace(t);
      if (auto o = write_override(frame, path, *miss, edits)) return fail(*o);
      missed = resolve_slot(t, path, kSetRules, slot, ChainUse::Keep, &frame.doc().schema());
    }
  }
  if (auto e = missed) {
    if (!create_missing || e->code != EditErrorCode::MissingPathAt) return fail(*e);
    if (auto c = create_and_set(frame, path, value, slot, edits)) return fail(*c);
  } else {
    // The replaced node's tag, anchor, comment and styles carry over; a null
    // root has none worth keeping.
    const bool replaces_null_root = slot.kind == SlotKind::Root && null_root;
    keeper.before_removal(t, slot.node);
    if (carry && slot.node != kNoNode && !replaces_null_root) {
      carry_over(t, value, slot.node);
      keeper.replaced(t, slot.node, value);
    }
    // The comment lines above an item stay with the item's place, as those
    // above a key stay with the key, and a document's header comment with
    // its root (a document of comments only has them on its null root).
    if (slot.kind == SlotKind::Item || (slot.kind == SlotKind::Root && slot.node != kNoNode)) {
      carry_leading_comment(t, value, slot.node);
    }
    auto text = replace_slot(frame, slot, value);
    if (!text.ok()) return fail(text.error());
    edits.push_back(std::move(text.value()));
  }
  if (new_root) {
    // The first pair goes where the null stood, not after a last pair.
    auto text = first_pair_text(frame, old_root, t.root());
    if (!text.ok()) return fail(text.error());
    edits.resize(first_edit);
    for (TextEdit& edit : text.value()) edits.push_back(std::move(edit));
  }
  return std::nullopt;
}

// A pair whose key is empty and implicit starts its line with ":". Right
// below a key written «? key» with no value of its own it would read as that
// key's value: erasing the lines between them writes its key as an explicit
// "?" instead.
bool empty_implicit_key(const tree::Tree& t, NodeId key, std::string_view text) {
  auto range = t.source_range(key);
  return t.kind(key) == NodeKind::Scalar && t.scalar_text(key).empty() && range &&
         range->start == range->end && range->start < text.size() && text[range->start] == ':';
}

// The same, as the text shows it: the erased lines are followed (past blank
// and comment lines) by a line «:» at `column`, and preceded, past blank, comment and deeper lines,
// by a line «?» at `column`. (The pairs of a repeated key keep the first one's place in the tree,
// so the tree's neighbours may not be the text's.)
bool explicit_key_then_empty_key(std::string_view text, tree::SourceRange lines, size_t column) {
  const auto indicator_at = [&](size_t at, char indicator) {
    return at < text.size() && text[at] == indicator &&
           (at + 1 == text.size() || text[at + 1] == ' ' || text[at + 1] == '\t' ||
            text[at + 1] == '\r' || text[at + 1] == '\n');
  };
  // The next line that shows content.
  size_t next = std::string_view::npos;
  size_t line_start = lines.end;
  for (size_t at = lines.end; at < text.size();) {
    const size_t eol = std::min(text.find('\n', at), text.size());
    const std::string_view line = text.substr(at, eol - at);
    const size_t first = line.find_first_not_of(" \t\r");
    if (first != std::string_view::npos && line[first] != '#') {
      next = at + first;
      line_start = at;
      break;
    }
    at = eol + 1;
  }
  if (next == std::string_view::npos || next - line_start != column || !indicator_at(next, ':')) {
    return false;
  }
  for (size_t end = lines.start; end > 0;) {
    const size_t found = end < 2 ? std::string_view::npos : text.rfind('\n', end - 2);
    const size_t start = found == std::string_view::npos ? 0 : found + 1;
    const std::string_view line = text.substr(start, end - start);
    end = start;
    const size_t first = line.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos || line[first] == '#' || first > column) continue;
    return first == column && indicator_at(start + first, '?');
  }
  return false;
}

TextEdit erase_pair_lines(const EditFrame& frame, const Slot& slot, tree::SourceRange lines) {
  const tree::Tree& t = frame.tree();
  const std::string_view text = frame.text();
  std::span<const tree::Pair> pairs = t.pairs(slot.parent);
  if (auto column = frame.column_of(slot.key);
      column && explicit_key_then_empty_key(text, lines, *column)) {
    if (lines.start > 0 && text[lines.start - 1] != '\n') return unspliceable();
    return TextEdit::replace(lines.start, lines.end, std::string(*column, ' ') + "?\n");
  }
  if (slot.position == 0 || slot.position + 1 >= pairs.size()) {
    return TextEdit::erase(lines.start, lines.end);
  }
  const tree::Pair before = pairs[slot.position - 1];
  auto value_range = t.source_range(before.value);
  // A pair without a value has an empty one placed at the next token, here
  // inside the erased lines.
  const bool valueless =
      t.kind(before.value) == NodeKind::Scalar && t.scalar_text(before.value).empty() &&
      value_range && value_range->start == value_range->end && value_range->start >= lines.start;
  if (!valueless || !empty_implicit_key(t, pairs[slot.position + 1].key, text)) {
    return TextEdit::erase(lines.start, lines.end);
  }
  auto column = frame.column_of(pairs[slot.position + 1].key);
  if (!column || (lines.start > 0 && text[lines.start - 1] != '\n')) return unspliceable();
  return TextEdit::replace(lines.start, lines.end, std::string(*column, ' ') + "?\n");
}

// Deletes the pair or item at `path`; `slot` is scratch space, text edits go
// to `edits`, the nodes removed are reported to `keeper`.
std::optional<EditError> delete_node(EditFrame& frame, const Path& path, Slot& slot,
                                     std::vector<TextEdit>& edits, AnchorKeeper& keeper) {
  tree::Tree& t = frame.tree();
  if (auto e = resolve_slot(t, path, kDeleteRules, slot, ChainUse::Keep, &frame.doc().schema())) {
    return refuse_merged(frame.doc(), path, std::move(*e));
  }
  const bool item = slot.kind == SlotKind::Item;
  keeper.before_removal(t, slot.node);
  if (!item) keeper.before_removal(t, slot.key);
  // Emptying a block collection cannot be spliced: its lines would read back
  // as null.
  const bool keeps_others = t.size(slot.parent) > 1;
  TextEdit text = unspliceable();
  if (t.flow_style(slot.parent)) {
    // A flow collection may be emptied: its brackets stay.
    text = erase_flow_entry_text(frame, slot);
  } else if (keeps_others && frame.target_chain_ok(slot.chain)) {
    // pair_lines refuses a key that shares its line with an item's "-" (the
    // first pair of a compact item mapping).
    const auto parents = std::span<const NodeId>(slot.chain).first(slot.chain.size() - 1);
    auto lines = item ? frame.item_lines_with_comments(slot.node, parents)
                      : frame.pair_lines_with_comments(slot.key, slot.node, parents);
    auto key_range = item ? std::nullopt : t.source_range(slot.key);
    if (lines && key_range && lines->start == key_range->start && *frame.column_of(slot.key) > 0) {
      // The first pair of a compact item mapping: the next pair moves up
      // into its place after the "- ", when it starts on the line right
      // after and at the same column.
      const tree::Pair next = t.pairs(slot.parent)[slot.position == 0 ? 1 : 0];
      const auto next_range = t.source_range(next.key);
      if (slot.position == 0 && next_range && next_range->start >= lines->end &&
          frame.column_of(next.key) == frame.column_of(slot.key) &&
          frame.indent_of(next.key) == frame.column_of(next.key) &&
          next_range->start - *frame.column_of(next.key) == lines->end) {
        text = TextEdit::erase(lines->start, next_range->start);
      }
    } else if (lines) {
      text =
          item ? TextEdit::erase(lines->start, lines->end) : erase_pair_lines(frame, slot, *lines);
    }
  }
  // A repeated key goes with every occurrence: one left behind would bring
  // its value back.
  if (!item && text.spliceable &&
      !splice::erase_overridden_pairs(frame, slot.parent, slot.key, edits)) {
    text = unspliceable();
  }
  if (item) {
    t.remove_item(slot.parent, slot.position);
  } else {
    t.remove_pair(slot.parent, slot.position);
  }
  edits.push_back(std::move(text));
  return std::nullopt;
}

// Gives the aliases the edit did not address their values back. When that
// changes the tree beyond the edit's own lines, the edit's text edits give
// way to a rendering of the whole tree.
void keep_aliases(tree::Tree& t, AnchorKeeper& keeper, std::vector<TextEdit>& edits) {
  if (keeper.restore(t)) edits.assign(1, unspliceable());
}

}  // namespace

std::optional<EditError> set_path(DocumentState& doc, const Path& path, ValueNode value,
                                  bool create_missing) {
  EditFrame frame(doc);
  tree::Tree& t = frame.tree();
  NodeId node = t.copy_from(*value.tree, value.node, tree::CopyRanges::ClearAll);
  Slot slot;
  std::vector<TextEdit> edits;
  AnchorKeeper keeper;
  if (auto e = set_node(frame, path, node, create_missing, true, slot, edits, keeper)) return e;
  keep_aliases(t, keeper, edits);
  return frame.commit(edits);
}

std::optional<EditError> set_many_path(DocumentState& doc,
                                       std::span<const std::pair<Path, ValueNode>> pairs) {
  EditFrame frame(doc);
  tree::Tree& t = frame.tree();
  // PERF: the undo copy is a few memcpys of records; only needed when an
  // earlier pair could have changed the tree before a later one fails.
  std::optional<tree::Tree> undo;
  if (pairs.size() > 1) undo.emplace(t);
  Slot slot;  // PERF: one chain buffer for every pair
  std::vector<TextEdit> edits;
  AnchorKeeper keeper;
  for (const auto& [path, value] : pairs) {
    NodeId node = t.copy_from(*value.tree, value.node, tree::CopyRanges::ClearAll);
    if (auto e = set_node(frame, path, node, false, false, slot, edits, keeper)) {
      if (undo) t = std::move(*undo);
      return e;
    }
  }
  keep_aliases(t, keeper, edits);
  return frame.commit(edits);
}

namespace {

std::optional<EditError> insert_at(DocumentState& doc, const Path& path,
                                   std::optional<int64_t> index, ValueNode value) {
  EditFrame frame(doc);
  tree::Tree& t = frame.tree();
  Slot slot;
  std::vector<TextEdit> edits;
  std::optional<EditError> missed =
      resolve_insertion(t, path, index, kInsertRules, slot, &doc.schema());
  // A sequence its mapping only has through a merge key: the mapping gets a
  // copy of its own to insert into (undone on failure).
  std::optional<tree::Tree> before_override;
  if (missed && missed->code == EditErrorCode::MissingPathAt) {
    if (auto miss = find_merged_miss(frame.doc(), path)) {
      before_override.emplace(t);
      if (auto o = write_override(frame, path, *miss, edits)) return o;
      missed = resolve_insertion(t, path, index, kInsertRules, slot, &doc.schema());
    }
  }
  auto fail = [&](EditError e) -> std::optional<EditError> {
    if (before_override) t = std::move(*before_override);
    return e;
  };
  if (missed) return fail(*missed);
  NodeId node = t.copy_from(*value.tree, value.node, tree::CopyRanges::ClearAll);
  auto text = replace_slot(frame, slot, node);
  if (!text.ok()) return fail(text.error());
  edits.push_back(std::move(text.value()));
  return frame.commit(edits);
}

}  // namespace

std::optional<EditError> insert_path(DocumentState& doc, const Path& path, int64_t index,
                                     ValueNode value) {
  return insert_at(doc, path, index, value);
}

std::optional<EditError> append_path(DocumentState& doc, const Path& path, ValueNode value) {
  return insert_at(doc, path, std::nullopt, value);
}

std::optional<EditError> delete_path(DocumentState& doc, const Path& path) {
  EditFrame frame(doc);
  Slot slot;
  std::vector<TextEdit> edits;
  AnchorKeeper keeper;
  if (auto e = delete_node(frame, path, slot, edits, keeper)) return e;
  keep_aliases(frame.tree(), keeper, edits);
  return frame.commit(edits);
}

namespace {

// A repeated key's pair sits where its first occurrence was written; once the
// earlier occurrences are erased from the text, the last one reads in its own
// place among the other pairs, and the tree follows it there.
void take_place_of_last_occurrence(tree::Tree& t, const Slot& slot, NodeId written_key) {
  auto at = t.source_range(written_key);
  if (!at) return;
  std::span<const tree::Pair> pairs = t.pairs(slot.parent);
  size_t before = 0;
  for (size_t i = 0; i < pairs.size(); ++i) {
    if (i == slot.position) continue;
    auto range = t.source_range(pairs[i].key);
    if (!range) return;  // an entry not in the text yet: its place is unknown
    if (range->start < at->start) ++before;
  }
  if (before == slot.position) return;
  const tree::Pair pair = pairs[slot.position];
  t.remove_pair(slot.parent, slot.position);
  t.insert_pair(slot.parent, before, pair.key, pair.value);
}

}  // namespace

std::optional<EditError> rename_path(DocumentState& doc, const Path& path,
                                     std::string_view new_key) {
  EditFrame frame(doc);
  tree::Tree& t = frame.tree();
  Slot slot;
  if (auto e = resolve_slot(t, path, kRenameRules, slot, ChainUse::Keep, &doc.schema())) {
    return refuse_merged(doc, path, std::move(*e));
  }
  if (t.kind(slot.key) != NodeKind::Scalar) return code(EditErrorCode::CannotRenameComplexKey);
  if (find_loaded_key(t, slot.parent, new_key, &doc.schema())) {
    return code(EditErrorCode::RenameKeyExists);
  }
  const NodeId old_key = slot.key;
  AnchorKeeper keeper;
  keeper.before_removal(t, slot.key);
  const NodeId key = add_key(t, new_key);
  // The comment above the key stays with it.
  carry_leading_comment(t, key, slot.key);
  auto text = replace_slot_key(frame, slot, key);
  if (!text.ok()) return text.error();
  // Earlier occurrences of a repeated key would come back under the old name.
  std::vector<TextEdit> edits;
  if (!splice::erase_overridden_pairs(frame, slot.parent, old_key, edits)) {
    edits.push_back(unspliceable());
  } else if (!edits.empty()) {
    take_place_of_last_occurrence(t, slot, old_key);
  }
  edits.push_back(keeper.restore(t) ? unspliceable() : std::move(text.value()));
  return frame.commit(edits);
}

std::optional<EditError> move_path(DocumentState& doc, const Path& src, const Path& dst) {
  EditFrame frame(doc);
  tree::Tree& t = frame.tree();
  auto source = resolve_path(t, src, &doc.schema());
  // Moving a merged key away from its mapping is a deletion there.
  if (!source.ok()) return refuse_merged(doc, src, source.error());
  if (source.value() == kNoNode) return code(EditErrorCode::MissingPath);
  tree::Tree undo(t);
  AnchorKeeper keeper;
  keeper.before_reorder(t, source.value());
  NodeId copy = t.copy_from(t, source.value(), tree::CopyRanges::ClearAll);
  keeper.copied(t, source.value(), copy);
  // One slot serves both steps; the deletion resolves the source again, in
  // the tree the set changed.
  Slot slot;
  std::vector<TextEdit> edits;
  if (auto e = set_node(frame, dst, copy, false, false, slot, edits, keeper)) {
    t = std::move(undo);
    return e;
  }
  if (auto e = delete_node(frame, src, slot, edits, keeper)) {
    t = std::move(undo);
    return e;
  }
  keep_aliases(t, keeper, edits);
  return frame.commit(edits);
}

namespace {

std::string sort_text(const tree::Tree& t, NodeId key) {
  switch (t.kind(key)) {
    case NodeKind::Scalar:
      return std::string(t.scalar_text(key));
    case NodeKind::Null:
      return {};
    default:
      return tree::debug_render(t, key);
  }
}

}  // namespace

std::optional<EditError> sort_keys_path(DocumentState& doc, const Path& path) {
  EditFrame frame(doc);
  tree::Tree& t = frame.tree();
  Slot slot;
  if (auto e = resolve_slot(t, path, kSortRules, slot, ChainUse::Keep, &doc.schema())) {
    return refuse_merged(doc, path, std::move(*e));
  }
  if (slot.node == kNoNode || t.kind(slot.node) != NodeKind::Mapping) {
    // Nothing to sort: the text stays as it is.
    return frame.commit(std::span<const TextEdit>());
  }
  // The sorted mapping is a copy (ranges kept) rendered before it replaces
  // the original, so a failed rendering leaves the tree as it was.
  AnchorKeeper keeper;
  keeper.before_reorder(t, slot.node);
  NodeId sorted = t.copy_from(t, slot.node, tree::CopyRanges::Keep);
  keeper.copied(t, slot.node, sorted);
  {
    std::vector<tree::Pair> pairs(t.pairs(sorted).begin(), t.pairs(sorted).end());
    std::vector<std::pair<std::string, size_t>> order;
    order.reserve(pairs.size());
    for (size_t i = 0; i < pairs.size(); ++i) order.emplace_back(sort_text(t, pairs[i].key), i);
    std::stable_sort(order.begin(), order.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<tree::Pair> reordered;
    reordered.reserve(pairs.size());
    for (const auto& entry : order) reordered.push_back(pairs[entry.second]);
    t.set_pairs(sorted, reordered);
  }
  auto text = replace_slot(frame, slot, sorted);
  if (!text.ok()) return text.error();
  return frame.commit(keeper.restore(t) ? unspliceable() : std::move(text.value()));
}

}  // namespace korvel::edit
