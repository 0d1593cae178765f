#include "korvel/edit/structural.h"

#include <algorithm>
#include <string>
#include <vector>

#include "korvel/edit/resolve.h"
#include "korvel/emit/emitter.h"
#include "korvel/splice/carry_over.h"
#include "korvel/splice/edit_frame.h"
#include "korvel/tree/equality.h"

namespace korvel::edit {

using tree::NodeId;
using tree::NodeKind;
using tree::kNoNode;
using splice::carry_over;
using splice::EditFrame;
using splice::emit_failure;
using splice::TextEdit;
using splice::unspliceable;

namespace {

// "index-out-of-range-edit:<index>": the set's form of the code, which names
// the index exactly as passed.
EditError index_out_of_range_at(const PathSegment& segment) {
  return EditError::of(EditErrorCode::IndexOutOfRangeEdit, segment.text());
}

EditError code(EditErrorCode c) { return EditError::of(c); }

// Normalises a possibly negative index against `size`; absent when outside
// [0, size).
std::optional<size_t> item_position(int64_t index, uint32_t size) {
  int64_t i = index < 0 ? index + static_cast<int64_t>(size) : index;
  if (i < 0 || i >= static_cast<int64_t>(size)) return std::nullopt;
  return static_cast<size_t>(i);
}

std::span<const PathSegment> parent_of(const Path& path) {
  return std::span<const PathSegment>(path.data(), path.size() - 1);
}

// ---- text edits -----------------------------------------------------------

// Replacement of the lines of pair (key, old_value) by the entry
// (new_key, new_value), both rendered detached before the tree changes.
EditResult<TextEdit> replace_pair_text(const EditFrame& frame, bool chain_ok, NodeId key,
                                       NodeId old_value, NodeId new_key, NodeId new_value,
                                       size_t depth) {
  if (!chain_ok) return unspliceable();
  auto lines = frame.pair_lines(key, old_value);
  auto indent = frame.indent_of(key);
  if (!lines || !indent) return unspliceable();
  const tree::Tree& t = frame.tree();
  auto text = emit::emit_mapping_entry(t, new_key, new_value, *indent, depth);
  if (!text.ok()) return emit_failure(text.error());
  return TextEdit::replace(lines->start, lines->end, std::move(text.value()));
}

EditResult<TextEdit> replace_item_text(const EditFrame& frame, bool chain_ok, NodeId old_item,
                                       NodeId new_item, size_t depth) {
  if (!chain_ok) return unspliceable();
  auto lines = frame.item_lines(old_item);
  auto indent = frame.indent_of(old_item);
  if (!lines || !indent) return unspliceable();
  const tree::Tree& t = frame.tree();
  auto text = emit::emit_sequence_item(t, new_item, *indent, depth);
  if (!text.ok()) return emit_failure(text.error());
  return TextEdit::replace(lines->start, lines->end, std::move(text.value()));
}

EditResult<TextEdit> replace_root_text(const EditFrame& frame, bool chain_ok, NodeId new_root) {
  if (!chain_ok || !frame.owns_whole_text()) return unspliceable();
  const tree::Tree& t = frame.tree();
  auto text = emit::emit_document(t, new_root);
  if (!text.ok()) return emit_failure(text.error());
  return TextEdit::replace(0, frame.text_size(), std::move(text.value()));
}

// Insertion of a new last pair of `map` (whose chain from the root is
// `chain`).
EditResult<TextEdit> append_pair_text(EditFrame& frame, std::span<const NodeId> chain, NodeId map,
                                      NodeId key, NodeId value, size_t depth) {
  tree::Tree& t = frame.tree();
  if (!frame.chain_ok(chain) || t.size(map) == 0) return unspliceable();
  const tree::Pair last = t.pairs(map).back();
  // An earlier insertion at the end of the last pair's subtree would sit at
  // the same offset as this one, and the piece list would put this one first.
  if (!frame.fully_ranged(last.key) || !frame.fully_ranged(last.value)) return unspliceable();
  auto lines = frame.pair_lines(last.key, last.value);
  auto column = frame.column_of(last.key);
  if (!lines || !column) return unspliceable();
  const std::optional<uint64_t> at = lines->end;
  auto text = emit::emit_mapping_entry(t, key, value, *column, depth);
  if (!text.ok()) return emit_failure(text.error());
  return frame.insert_lines_at(*at, std::move(text.value()), true);
}

// ---- set --------------------------------------------------------------------

// Creates the missing mappings of `path` below the deepest existing mapping
// and hangs `value` at the end of the chain.
std::optional<EditError> create_and_set(EditFrame& frame, const Path& path, NodeId value,
                                        std::vector<TextEdit>& edits) {
  tree::Tree& t = frame.tree();
  NodeId cur = t.root();
  std::vector<NodeId> chain{cur};
  const size_t parents = path.size() - 1;
  for (size_t j = 0; j < parents; ++j) {
    const PathSegment& seg = path[j];
    if (t.kind(cur) == NodeKind::Sequence && !seg.is_key()) {
      auto pos = item_position(seg.index, t.size(cur));
      if (!pos) return index_out_of_range_at(seg);
      cur = t.items(cur)[*pos];
      chain.push_back(cur);
      continue;
    }
    if (t.kind(cur) != NodeKind::Mapping || !seg.is_key()) return code(EditErrorCode::CreateNeedsMapping);
    if (auto pos = t.find_key_text(cur, seg.key)) {
      cur = t.pairs(cur)[*pos].value;
      chain.push_back(cur);
      continue;
    }
    // Missing from here on: every remaining step must be a key.
    for (size_t r = j + 1; r < path.size(); ++r) {
      if (!path[r].is_key()) return code(EditErrorCode::CreateNeedsMapping);
    }
    NodeId inner = value;
    for (size_t r = path.size() - 1; r > j; --r) {
      NodeId map = t.add_mapping(false);
      t.append_pair(map, t.add_scalar(path[r].key), inner);
      inner = map;
    }
    NodeId key = t.add_scalar(seg.key);
    auto text = append_pair_text(frame, chain, cur, key, inner, j);
    if (!text.ok()) return text.error();
    t.append_pair(cur, key, inner);
    edits.push_back(std::move(text.value()));
    return std::nullopt;
  }
  // Every parent exists after all: resolution failed on something else.
  return code(EditErrorCode::CreateNeedsMapping);
}

// Sets `value` (a detached node of the document's tree) at `path`. Shared by
// set, set-many and move; text edits go to `edits`.
std::optional<EditError> set_node(EditFrame& frame, const Path& path, NodeId value,
                                  bool create_missing, bool carry, std::vector<TextEdit>& edits) {
  tree::Tree& t = frame.tree();
  const NodeId old_root = t.root();
  const bool null_root = old_root == kNoNode || t.kind(old_root) == NodeKind::Null;

  if (path.empty()) {
    if (carry && !null_root) carry_over(t, value, old_root);
    std::vector<NodeId> chain;
    if (old_root != kNoNode) chain.push_back(old_root);
    auto text = replace_root_text(frame, !chain.empty() && frame.target_chain_ok(chain), value);
    if (!text.ok()) return text.error();
    t.set_root(value);
    edits.push_back(std::move(text.value()));
    return std::nullopt;
  }

  // A null document takes keys: it becomes an empty mapping (undone on failure).
  if (null_root) t.set_root(t.add_mapping(false));
  auto fail = [&](EditError e) -> std::optional<EditError> {
    if (null_root) t.set_root(old_root);
    return e;
  };

  std::vector<NodeId> chain;
  auto parent = resolve_chain(t, parent_of(path), chain);
  if (!parent.ok()) {
    if (create_missing && parent.error().code == EditErrorCode::MissingPathAt) {
      if (auto e = create_and_set(frame, path, value, edits)) return fail(*e);
      return std::nullopt;
    }
    return fail(parent.error());
  }
  const NodeId p = parent.value();
  if (t.kind(p) == NodeKind::Alias) return fail(code(EditErrorCode::CannotEditAlias));
  const PathSegment& last = path.back();
  const size_t depth = path.size() - 1;

  if (!last.is_key()) {
    if (t.kind(p) != NodeKind::Sequence) return fail(code(EditErrorCode::CreateNeedsMapping));
    auto pos = item_position(last.index, t.size(p));
    if (!pos) return fail(index_out_of_range_at(last));
    const NodeId old = t.items(p)[*pos];
    if (carry) carry_over(t, value, old);
    chain.push_back(old);
    auto text = replace_item_text(frame, frame.target_chain_ok(chain), old, value, depth);
    if (!text.ok()) return fail(text.error());
    t.replace_item(p, *pos, value);
    edits.push_back(std::move(text.value()));
    return std::nullopt;
  }

  if (t.kind(p) != NodeKind::Mapping) return fail(code(EditErrorCode::CreateNeedsMapping));
  if (auto pos = t.find_key_text(p, last.key)) {
    const tree::Pair pair = t.pairs(p)[*pos];
    if (carry) carry_over(t, value, pair.value);
    chain.push_back(pair.value);
    auto text = replace_pair_text(frame, frame.target_chain_ok(chain), pair.key, pair.value, pair.key,
                                  value, depth);
    if (!text.ok()) return fail(text.error());
    t.replace_value(p, *pos, value);
    edits.push_back(std::move(text.value()));
    return std::nullopt;
  }
  NodeId key = t.add_scalar(last.key);
  auto text = append_pair_text(frame, chain, p, key, value, depth);
  if (!text.ok()) return fail(text.error());
  t.append_pair(p, key, value);
  edits.push_back(std::move(text.value()));
  return std::nullopt;
}

// Deletes the pair or item at `path`; text edits go to `edits`.
std::optional<EditError> delete_node(EditFrame& frame, const Path& path,
                                     std::vector<TextEdit>& edits) {
  if (path.empty()) return code(EditErrorCode::EditFailed);
  tree::Tree& t = frame.tree();
  if (t.root() == kNoNode) return code(EditErrorCode::MissingPath);
  std::vector<NodeId> chain;
  auto parent = resolve_chain(t, parent_of(path), chain);
  if (!parent.ok()) return parent.error();
  const NodeId p = parent.value();
  if (t.kind(p) == NodeKind::Alias) return code(EditErrorCode::CannotEditAlias);
  const PathSegment& last = path.back();
  // Emptying a block collection cannot be spliced: its lines would read back
  // as null.
  const bool keeps_others = t.size(p) > 1;

  if (t.kind(p) == NodeKind::Sequence && !last.is_key()) {
    auto pos = item_position(last.index, t.size(p));
    if (!pos) return code(EditErrorCode::IndexOutOfRangeEdit);
    const NodeId item = t.items(p)[*pos];
    chain.push_back(item);
    TextEdit text = unspliceable();
    if (keeps_others && frame.target_chain_ok(chain)) {
      auto lines = frame.item_lines_with_comments(item);
      if (lines) {
        text = TextEdit::erase(lines->start, lines->end);
      }
    }
    t.remove_item(p, *pos);
    edits.push_back(std::move(text));
    return std::nullopt;
  }
  if (t.kind(p) == NodeKind::Mapping && last.is_key()) {
    auto pos = t.find_key_text(p, last.key);
    if (!pos) return code(EditErrorCode::MissingPath);
    const tree::Pair pair = t.pairs(p)[*pos];
    chain.push_back(pair.value);
    TextEdit text = unspliceable();
    // pair_lines refuses a key that shares its line with an item's "-" (the
    // first pair of a compact item mapping).
    if (keeps_others && frame.target_chain_ok(chain)) {
      auto lines = frame.pair_lines_with_comments(pair.key, pair.value);
      if (lines) {
        text = TextEdit::erase(lines->start, lines->end);
      }
    }
    t.remove_pair(p, *pos);
    edits.push_back(std::move(text));
    return std::nullopt;
  }
  return code(EditErrorCode::MissingPath);
}

}  // namespace

std::optional<EditError> set_path(DocumentState& doc, const Path& path, ValueNode value,
                                  bool create_missing) {
  EditFrame frame(doc);
  tree::Tree& t = frame.tree();
  NodeId node = t.copy_from(*value.tree, value.node, tree::CopyRanges::ClearAll);
  std::vector<TextEdit> edits;
  if (auto e = set_node(frame, path, node, create_missing, true, edits)) return e;
  frame.commit(edits);
  return std::nullopt;
}

std::optional<EditError> set_many_path(DocumentState& doc,
                                       std::span<const std::pair<Path, ValueNode>> pairs) {
  EditFrame frame(doc);
  tree::Tree& t = frame.tree();
  // PERF: the undo copy is a few memcpys of records; only needed when an
  // earlier pair could have changed the tree before a later one fails.
  std::optional<tree::Tree> undo;
  if (pairs.size() > 1) undo.emplace(t);
  std::vector<TextEdit> edits;
  for (const auto& [path, value] : pairs) {
    NodeId node = t.copy_from(*value.tree, value.node, tree::CopyRanges::ClearAll);
    if (auto e = set_node(frame, path, node, false, false, edits)) {
      if (undo) t = std::move(*undo);
      return e;
    }
  }
  frame.commit(edits);
  return std::nullopt;
}

namespace {

std::optional<EditError> insert_at(DocumentState& doc, const Path& path,
                                   std::optional<int64_t> index, ValueNode value) {
  EditFrame frame(doc);
  tree::Tree& t = frame.tree();
  if (t.root() == kNoNode) return code(EditErrorCode::NotASequence);
  std::vector<NodeId> chain;
  auto target = resolve_chain(t, path, chain);
  if (!target.ok()) return target.error();
  const NodeId seq = target.value();
  if (t.kind(seq) == NodeKind::Alias) return code(EditErrorCode::CannotEditAlias);
  if (t.kind(seq) != NodeKind::Sequence) return code(EditErrorCode::NotASequence);
  const uint32_t size = t.size(seq);
  int64_t i = index.value_or(size);
  if (i < 0) i += size;
  if (i < 0 || i > static_cast<int64_t>(size)) return code(EditErrorCode::IndexOutOfRangeEdit);
  const auto pos = static_cast<size_t>(i);

  NodeId node = t.copy_from(*value.tree, value.node, tree::CopyRanges::ClearAll);
  TextEdit text = unspliceable();
  // The item before the insertion point must hold no earlier insertion at its
  // end: that one shares the offset and the piece list would order them
  // wrongly.
  const NodeId before = pos > 0 ? t.items(seq)[pos - 1] : kNoNode;
  if (size > 0 && frame.chain_ok(chain) && (before == kNoNode || frame.fully_ranged(before))) {
    const NodeId anchor = t.items(seq)[pos < size ? pos : size - 1];
    auto lines = frame.item_lines(anchor);
    auto indent = frame.indent_of(anchor);
    if (lines && indent) {
      auto rendered = emit::emit_sequence_item(t, node, *indent, path.size());
      if (!rendered.ok()) return emit_failure(rendered.error());
      text = pos < size ? TextEdit::insert(lines->start, std::move(rendered.value()))
                        : frame.insert_lines_at(lines->end, std::move(rendered.value()), true);
    }
  }
  t.insert_item(seq, pos, node);
  frame.commit(text);
  return std::nullopt;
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
  std::vector<TextEdit> edits;
  if (auto e = delete_node(frame, path, edits)) return e;
  frame.commit(edits);
  return std::nullopt;
}

std::optional<EditError> rename_path(DocumentState& doc, const Path& path,
                                     std::string_view new_key) {
  EditFrame frame(doc);
  if (path.empty()) return code(EditErrorCode::CannotRenameRoot);
  tree::Tree& t = frame.tree();
  if (t.root() == kNoNode) return code(EditErrorCode::MissingPath);
  std::vector<NodeId> chain;
  auto parent = resolve_chain(t, parent_of(path), chain);
  if (!parent.ok()) return parent.error();
  const NodeId p = parent.value();
  const PathSegment& last = path.back();
  if (t.kind(p) != NodeKind::Mapping || !last.is_key()) return code(EditErrorCode::MissingPath);
  auto pos = t.find_key_text(p, last.key);
  if (!pos) return code(EditErrorCode::MissingPath);
  const tree::Pair pair = t.pairs(p)[*pos];
  if (t.kind(pair.key) != NodeKind::Scalar) return code(EditErrorCode::CannotRenameComplexKey);
  if (t.find_key_text(p, new_key)) return code(EditErrorCode::RenameKeyExists);
  NodeId key = t.add_scalar(new_key);
  chain.push_back(pair.value);
  auto text = replace_pair_text(frame, frame.target_chain_ok(chain), pair.key, pair.value, key,
                                pair.value, path.size() - 1);
  if (!text.ok()) return text.error();
  t.replace_key(p, *pos, key);
  frame.commit(text.value());
  return std::nullopt;
}

std::optional<EditError> move_path(DocumentState& doc, const Path& src, const Path& dst) {
  EditFrame frame(doc);
  tree::Tree& t = frame.tree();
  auto source = resolve_path(t, src);
  if (!source.ok()) return source.error();
  if (source.value() == kNoNode) return code(EditErrorCode::MissingPath);
  tree::Tree undo(t);
  NodeId copy = t.copy_from(t, source.value(), tree::CopyRanges::ClearAll);
  std::vector<TextEdit> edits;
  if (auto e = set_node(frame, dst, copy, false, false, edits)) {
    t = std::move(undo);
    return e;
  }
  if (auto e = delete_node(frame, src, edits)) {
    t = std::move(undo);
    return e;
  }
  frame.commit(edits);
  return std::nullopt;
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
  if (t.root() == kNoNode) {
    if (!path.empty()) return resolve_path(t, path).error();
    frame.commit(std::span<const TextEdit>());
    return std::nullopt;
  }
  std::vector<NodeId> chain;
  auto target = resolve_chain(t, path, chain);
  if (!target.ok()) return target.error();
  const NodeId node = target.value();
  if (t.kind(node) == NodeKind::Alias) return code(EditErrorCode::CannotEditAlias);
  if (t.kind(node) != NodeKind::Mapping) {
    // Nothing to sort: the text stays as it is.
    frame.commit(std::span<const TextEdit>());
    return std::nullopt;
  }
  // The sorted mapping is a copy (ranges kept) rendered before it replaces
  // the original, so a failed rendering leaves the tree as it was.
  NodeId sorted = t.copy_from(t, node, tree::CopyRanges::Keep);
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
  const bool ok = frame.target_chain_ok(chain);
  if (path.empty()) {
    auto text = replace_root_text(frame, ok, sorted);
    if (!text.ok()) return text.error();
    t.set_root(sorted);
    frame.commit(text.value());
    return std::nullopt;
  }
  const NodeId p = chain[chain.size() - 2];
  const PathSegment& last = path.back();
  if (last.is_key()) {
    const size_t pos = *t.find_key_text(p, last.key);
    const tree::Pair pair = t.pairs(p)[pos];
    auto text = replace_pair_text(frame, ok, pair.key, pair.value, pair.key, sorted,
                                  path.size() - 1);
    if (!text.ok()) return text.error();
    t.replace_value(p, pos, sorted);
    frame.commit(text.value());
    return std::nullopt;
  }
  const size_t pos = *item_position(last.index, t.size(p));
  auto text = replace_item_text(frame, ok, node, sorted, path.size() - 1);
  if (!text.ok()) return text.error();
  t.replace_item(p, pos, sorted);
  frame.commit(text.value());
  return std::nullopt;
}

}  // namespace korvel::edit
