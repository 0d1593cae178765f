#include "korvel/splice/edit_frame.h"

#include <algorithm>
#include <limits>

#include "korvel/emit/emit_options.h"
#include "korvel/splice/splice_check.h"
#include "korvel/tree/depth.h"

namespace korvel::splice {

using tree::NodeId;
using tree::SourceRange;

namespace {

// A node at this depth or deeper is more than a flush (the emitter under its
// default options) writes.
uint64_t flush_depth_limit() {
  return emit::EmitOptions{}.max_depth;
}

edit::EditError too_deep() {
  return emit_failure(emit::EmitError::max_depth_exceeded(flush_depth_limit()));
}

// The exact depth of the document's deepest node, kept as its bound.
uint64_t deepest(edit::DocumentState& doc) {
  const uint64_t depth = tree::subtree_height(doc.tree(), doc.tree().root());
  doc.set_depth_bound(depth);
  return depth;
}

}  // namespace

EditFrame::EditFrame(edit::DocumentState& doc) : doc_(doc) {
  if (!doc_.splice()) doc_.break_lines_with_lf();
  bool tried = doc_.splice_tried();
  begin_splice(doc_.mutable_splice(), tried, doc_.source());
  if (tried) doc_.set_splice_tried();
  if (auto& splice = doc_.mutable_splice()) {
    regions_.emplace(splice->base.view(), splice->line_starts);
  }
  // PERF: the bound spares the walk; it is unknown only for trees that did
  // not come from a build as they are (merge keys resolved).
  const std::optional<uint64_t> bound = doc_.depth_bound();
  if ((!bound || *bound >= flush_depth_limit()) && deepest(doc_) >= flush_depth_limit()) {
    undo_.emplace(Undo{doc_.tree(), doc_.splice(), doc_.depth_bound()});
  }
}

std::optional<edit::EditError> EditFrame::admit_depth(uint64_t depth, NodeId node) {
  const uint64_t reach = depth + tree::subtree_height(doc_.tree(), node);
  if (reach >= flush_depth_limit()) return too_deep();
  placed_depth_ = std::max(placed_depth_, reach);
  return std::nullopt;
}

bool EditFrame::chain_ok(std::span<const NodeId> chain) const {
  return splicing() && passes_block_chain(doc_.tree(), chain);
}

bool EditFrame::target_chain_ok(std::span<const NodeId> chain) const {
  if (!splicing() || chain.empty()) return false;
  const tree::Tree& t = doc_.tree();
  auto usable = [&](NodeId id) {
    return t.kind(id) != tree::NodeKind::Alias && t.source_range(id).has_value();
  };
  for (size_t i = 0; i + 1 < chain.size(); ++i) {
    if (!usable(chain[i]) || (t.is_collection(chain[i]) && t.flow_style(chain[i]))) return false;
  }
  const NodeId last = chain.back();
  if (!usable(last)) return false;
  if (t.kind(last) == tree::NodeKind::Mapping) {
    for (const tree::Pair& pair : t.pairs(last)) {
      if (!usable(pair.key) || !usable(pair.value)) return false;
    }
  } else if (t.kind(last) == tree::NodeKind::Sequence) {
    for (const NodeId item : t.items(last)) {
      if (!usable(item)) return false;
    }
  }
  return fully_ranged(last);
}

bool EditFrame::chain_ranged(std::span<const NodeId> chain) const {
  if (!splicing() || chain.empty()) return false;
  const tree::Tree& t = doc_.tree();
  for (const NodeId id : chain) {
    if (t.kind(id) == tree::NodeKind::Alias || !t.source_range(id)) return false;
    if (t.is_collection(id) && t.flow_style(id)) return false;
    if (rewritten(id)) return false;
  }
  return true;
}

bool EditFrame::rewritten(NodeId node) const {
  const auto& splice = doc_.splice();
  auto range = doc_.tree().source_range(node);
  if (!splice || !range) return false;
  for (const Piece& piece : splice->pieces) {
    if (piece.kind != Piece::Kind::Text || piece.start == piece.end) continue;
    if (piece.start <= range->start && range->end <= piece.end &&
        !(piece.start == range->start && piece.end == range->end)) {
      return true;
    }
  }
  return false;
}

namespace {

// Only "- " (and spaces) between `line` and `at` in `text`.
bool only_dashes_before(std::string_view text, uint64_t line, uint64_t at) {
  for (uint64_t o = line; o < at; ++o) {
    if (text[o] == ' ') continue;
    if (text[o] != '-' || o + 1 >= at || text[o + 1] != ' ') return false;
  }
  return true;
}

// Whether a ":" follows `end` on its line past blanks, as it follows an
// implicit key. The content of an explicit key ("?" and the key on the
// lines below) ends its line instead, and its column is not the mapping's.
bool colon_follows(std::string_view text, uint64_t end) {
  while (end < text.size() && (text[end] == ' ' || text[end] == '\t')) ++end;
  return end < text.size() && text[end] == ':';
}

}  // namespace

std::optional<uint64_t> EditFrame::block_end(NodeId node) const {
  if (!regions_) return std::nullopt;
  auto range = doc_.tree().source_range(node);
  if (!range || range->end <= range->start) return std::nullopt;
  // A last value left empty («? key» alone) is placed where the next token
  // begins: when only indentation stands before that on its line, the
  // block ended with the line above.
  const std::string_view text = regions_->text();
  const uint64_t line = regions_->line_start(range->end);
  const bool at_token = range->end < text.size() && text[range->end] != ' ' &&
                        text[range->end] != '\t' && text[range->end] != '\r' &&
                        text[range->end] != '\n';
  if (at_token && line > range->start && line < range->end &&
      text.substr(line, range->end - line).find_first_not_of(' ') == std::string_view::npos) {
    return line;
  }
  return regions_->next_line_start(range->end - 1);
}

std::optional<size_t> EditFrame::key_column(NodeId key) const {
  if (!regions_) return std::nullopt;
  const tree::Tree& t = doc_.tree();
  if (t.kind(key) == tree::NodeKind::Alias) return std::nullopt;
  auto range = t.source_range(key);
  if (!range) return std::nullopt;
  const uint64_t line = regions_->line_start(range->start);
  if (!only_dashes_before(regions_->text(), line, range->start)) return std::nullopt;
  if (!colon_follows(regions_->text(), range->end)) return std::nullopt;
  return static_cast<size_t>(range->start - line);
}

std::optional<size_t> EditFrame::first_dash_column(NodeId seq) const {
  if (!regions_) return std::nullopt;
  for (const NodeId item : doc_.tree().items(seq)) {
    if (auto column = dash_column(item)) return column;
  }
  // Items that start on the lines below their "-": the sequence starts at
  // its first "-".
  auto range = doc_.tree().source_range(seq);
  const std::string_view text = regions_->text();
  if (!range || range->start >= text.size() || text[range->start] != '-') return std::nullopt;
  const uint64_t line = regions_->line_start(range->start);
  if (!only_dashes_before(text, line, range->start)) return std::nullopt;
  return static_cast<size_t>(range->start - line);
}

std::optional<size_t> EditFrame::dash_column(NodeId item) const {
  if (!regions_) return std::nullopt;
  const tree::Tree& t = doc_.tree();
  if (t.kind(item) == tree::NodeKind::Alias) return std::nullopt;
  auto range = t.source_range(item);
  if (!range) return std::nullopt;
  const std::string_view text = regions_->text();
  const uint64_t line = regions_->line_start(range->start);
  uint64_t o = std::min<uint64_t>(range->start, text.size());
  while (o > line && text[o - 1] == ' ') --o;
  if (o == line || text[o - 1] != '-') return std::nullopt;
  if (!only_dashes_before(text, line, o - 1)) return std::nullopt;
  return static_cast<size_t>(o - 1 - line);
}

bool EditFrame::fully_ranged(NodeId node) const {
  const tree::Tree& t = doc_.tree();
  std::vector<NodeId> stack{node};
  while (!stack.empty()) {
    const NodeId id = stack.back();
    stack.pop_back();
    if (!t.source_range(id)) return false;
    if (t.kind(id) == tree::NodeKind::Mapping) {
      for (const tree::Pair& pair : t.pairs(id)) {
        stack.push_back(pair.key);
        stack.push_back(pair.value);
      }
    } else if (t.kind(id) == tree::NodeKind::Sequence) {
      for (const NodeId item : t.items(id)) stack.push_back(item);
    }
  }
  return true;
}

bool EditFrame::inserted_entry(NodeId entry) const {
  const auto& splice = doc_.splice();
  if (!splice) return false;
  for (const Piece& piece : splice->pieces) {
    if (piece.kind == Piece::Kind::Text && piece.entry == entry) return true;
  }
  return false;
}

bool EditFrame::insertion_within(uint64_t start, uint64_t end) const {
  const auto& splice = doc_.splice();
  if (!splice) return false;
  for (const Piece& piece : splice->pieces) {
    if (piece.kind == Piece::Kind::Text && piece.start == piece.end && piece.start > start &&
        piece.start < end) {
      return true;
    }
  }
  return false;
}

namespace {

// The offset of the last byte of a range (its start for an empty range).
uint64_t last_byte(const SourceRange& r) {
  return r.end > r.start ? r.end - 1 : r.start;
}

}  // namespace

bool EditFrame::feeds_keep_scalar(uint64_t end) const {
  if (!regions_) return false;
  std::string_view text = regions_->text();
  if (end >= text.size()) return false;
  // An edit ending inside a line (a value replaced in place) leaves that
  // line's break between its text and the lines below.
  if (end > 0 && text[end - 1] != '\n') return false;
  size_t next = text.find('\n', end);
  next = next == std::string_view::npos ? text.size() : next + 1;
  std::string_view line = text.substr(end, next - end);
  if (line.find_first_not_of(" \r\n") != std::string_view::npos) return false;
  return tree::holds_keep_block_scalar(doc_.tree());
}

std::optional<SourceRange> EditFrame::value_bytes(NodeId node, bool through_comment) const {
  if (!regions_) return std::nullopt;
  const tree::Tree& t = doc_.tree();
  const bool flow = t.is_collection(node) && t.flow_style(node);
  if (t.kind(node) != tree::NodeKind::Scalar && t.kind(node) != tree::NodeKind::Null && !flow) {
    return std::nullopt;
  }
  // A flow collection's range runs from its bracket to its bracket; an
  // edit inside it (an earlier replacement) is found by the piece list.
  if (t.kind(node) == tree::NodeKind::Scalar &&
      (t.style(node) == ScalarStyle::Literal || t.style(node) == ScalarStyle::Folded)) {
    return std::nullopt;  // its range runs over the lines of its body
  }
  auto range = t.source_range(node);
  const std::string_view text = regions_->text();
  if (!range || range->start >= range->end || range->end > text.size()) return std::nullopt;
  SourceRange bytes = *range;
  if (through_comment) {
    uint64_t end = text.find('\n', bytes.end);
    if (end == std::string_view::npos) end = text.size();
    if (end > bytes.end && text[end - 1] == '\r') --end;
    const std::string_view rest = text.substr(bytes.end, end - bytes.end);
    const size_t first = rest.find_first_not_of(" \t");
    if (first != std::string_view::npos && rest[first] != '#') return std::nullopt;
    bytes.end = end;
  }
  if (insertion_within(bytes.start, bytes.end)) return std::nullopt;
  return bytes;
}

std::optional<uint64_t> EditFrame::after_empty_value(NodeId key, NodeId value) const {
  if (!regions_) return std::nullopt;
  const tree::Tree& t = doc_.tree();
  // «key:» reads as an empty plain scalar; a null only when written so.
  const bool empty = t.kind(value) == tree::NodeKind::Null ||
                     (t.kind(value) == tree::NodeKind::Scalar && t.scalar_text(value).empty() &&
                      t.style(value) == ScalarStyle::Plain);
  if (!empty || t.kind(key) == tree::NodeKind::Alias) return std::nullopt;
  // Its text is the nothing after the ":"; a null written by an earlier
  // edit has no range, and its text may stand on the lines below.
  if (auto range = t.source_range(value); !range || range->end > range->start) {
    return std::nullopt;
  }
  auto key_range = t.source_range(key);
  const std::string_view text = regions_->text();
  if (!key_range || key_range->end >= text.size()) return std::nullopt;
  uint64_t o = key_range->end;
  while (o < text.size() && (text[o] == ' ' || text[o] == '\t')) ++o;
  if (o >= text.size() || text[o] != ':') return std::nullopt;
  const uint64_t at = o + 1;
  // Nothing but blanks and a comment after it on the line.
  for (o = at; o < text.size() && text[o] != '\n' && text[o] != '\r'; ++o) {
    if (text[o] == '#') break;
    if (text[o] != ' ' && text[o] != '\t') return std::nullopt;
  }
  if (insertion_within(at - 1, at + 1)) return std::nullopt;
  return at;
}

std::optional<size_t> EditFrame::indent_of(NodeId node) const {
  if (!regions_) return std::nullopt;
  auto range = doc_.tree().source_range(node);
  if (!range) return std::nullopt;
  return static_cast<size_t>(regions_->line_indent(range->start));
}

std::optional<size_t> EditFrame::column_of(NodeId node) const {
  if (!regions_) return std::nullopt;
  auto range = doc_.tree().source_range(node);
  if (!range) return std::nullopt;
  return static_cast<size_t>(range->start - regions_->line_start(range->start));
}

std::optional<SourceRange> EditFrame::pair_lines(NodeId key, NodeId value) const {
  auto lines = pair_lines_only(key, value);
  if (lines && insertion_within(lines->start, lines->end)) return std::nullopt;
  return lines;
}

namespace {

// Whether a scalar value in the subtree of `node` (keys aside) is a block
// scalar for which `wanted(scalar)` holds.
template <class Wanted>
bool any_block_scalar(const tree::Tree& t, NodeId node, Wanted wanted) {
  std::vector<NodeId> stack{node};
  while (!stack.empty()) {
    const NodeId id = stack.back();
    stack.pop_back();
    switch (t.kind(id)) {
      case tree::NodeKind::Scalar:
        if ((t.style(id) == ScalarStyle::Literal || t.style(id) == ScalarStyle::Folded) &&
            wanted(id)) {
          return true;
        }
        break;
      case tree::NodeKind::Mapping:
        for (const tree::Pair& pair : t.pairs(id)) stack.push_back(pair.value);
        break;
      case tree::NodeKind::Sequence:
        for (const NodeId item : t.items(id)) stack.push_back(item);
        break;
      default:
        break;
    }
  }
  return false;
}

}  // namespace

uint64_t EditFrame::last_content_byte(NodeId node) const {
  const tree::Tree& t = doc_.tree();
  const auto range = t.source_range(node);
  uint64_t last = last_byte(*range);
  // A block scalar's range runs over the blank lines after its body; they
  // are its text only when it keeps them, or when its last line holds
  // nothing but spaces beyond its indentation (which are its text too).
  const auto ends_in_blanks = [&](NodeId id) {
    std::string_view value = t.scalar_text(id);
    if (value.ends_with('\n')) value.remove_suffix(1);
    return value.ends_with(' ') || value.ends_with('\t');
  };
  if (any_block_scalar(t, node, [&](NodeId id) {
        return t.chomping(id) == Chomping::Keep || ends_in_blanks(id);
      })) {
    return last;
  }
  const std::string_view text = regions_->text();
  while (last > range->start && last < text.size() &&
         (text[last] == '\n' || text[last] == '\r' || text[last] == ' ' || text[last] == '\t')) {
    --last;
  }
  return last;
}

std::optional<SourceRange> EditFrame::pair_lines_only(NodeId key, NodeId value) const {
  if (!regions_) return std::nullopt;
  const tree::Tree& t = doc_.tree();
  auto key_range = t.source_range(key);
  if (!key_range) return std::nullopt;
  // An explicit key's lines start at its "?", which its range leaves out.
  if (!colon_follows(regions_->text(), key_range->end)) return std::nullopt;
  // The key must open its line, or the lines hold more than this pair; the
  // first key of a compact item mapping shares its line with "- " only, and
  // its bytes start at the key.
  const uint64_t line = regions_->line_start(key_range->start);
  const bool opens_line = key_range->start - line == regions_->line_indent(key_range->start);
  if (!opens_line && !key_column(key)) return std::nullopt;
  uint64_t last = last_byte(*key_range);
  if (value != tree::kNoNode) {
    auto value_range = t.source_range(value);
    if (!value_range) return std::nullopt;
    // An empty value without properties or comment has no text: it is part
    // of the key's line. Its empty range may stand elsewhere (after lines a
    // flush put in where the text ended), and must not draw them in.
    const bool no_text = value_range->end == value_range->start && !t.tag(value) &&
                         !t.anchor(value) && !t.comment(value);
    if (!no_text) last = std::max(last, last_content_byte(value));
  }
  SourceRange lines = regions_->line_span(key_range->start, last);
  if (!opens_line) lines.start = key_range->start;
  return lines;
}

std::optional<SourceRange> EditFrame::pair_lines_with_comments(
    NodeId key, NodeId value, std::span<const NodeId> parents) const {
  return with_comments(pair_lines(key, value), parents, value);
}

std::optional<SourceRange> EditFrame::span_lines_with_comments(SourceRange span) const {
  if (!regions_) return std::nullopt;
  if (span.start - regions_->line_start(span.start) != regions_->line_indent(span.start)) {
    return std::nullopt;
  }
  SourceRange lines = regions_->line_span(span.start, last_byte(span));
  // The pair is no longer in the tree, so the content before it is found by
  // range: a "#" line of a block scalar above it is content, not a comment.
  // PERF: only documents that repeat a key get here.
  const tree::Tree& t = doc_.tree();
  uint64_t floor = 0;
  for (NodeId node = 0; node < t.node_count(); ++node) {
    auto range = t.source_range(node);
    if (range && range->end <= lines.start) floor = std::max(floor, range->end);
  }
  lines.start = regions_->with_comment_lines(lines.start, floor);
  if (insertion_within(lines.start, lines.end)) return std::nullopt;
  return lines;
}

std::optional<SourceRange> EditFrame::item_lines(NodeId item) const {
  if (!regions_) return std::nullopt;
  auto range = doc_.tree().source_range(item);
  if (!range) return std::nullopt;
  // Walk back from the item over the spaces after its "-": that "-" must be
  // the first thing on the line.
  std::string_view text = regions_->text();
  uint64_t line = regions_->line_start(range->start);
  uint64_t o = std::min<uint64_t>(range->start, text.size());
  while (o > line && text[o - 1] == ' ') --o;
  if (o == line || text[o - 1] != '-') return std::nullopt;
  if (o - 1 - line != regions_->line_indent(range->start)) return std::nullopt;
  SourceRange lines = regions_->line_span(range->start, last_content_byte(item));
  if (insertion_within(lines.start, lines.end)) return std::nullopt;
  return lines;
}

std::optional<SourceRange> EditFrame::item_lines_with_comments(
    NodeId item, std::span<const NodeId> parents) const {
  return with_comments(item_lines(item), parents, item);
}

std::optional<SourceRange> EditFrame::with_comments(std::optional<SourceRange> lines,
                                                    std::span<const NodeId> parents,
                                                    NodeId node) const {
  if (!lines) return std::nullopt;
  // A compact mapping's first key: the lines above are its item's.
  if (regions_->line_start(lines->start) != lines->start) return lines;
  // PERF: most entries have no comment line above; only those pay for the
  // walk that finds where the content before them ends.
  if (regions_->with_comment_lines(lines->start, 0) == lines->start) return lines;
  lines->start = regions_->with_comment_lines(lines->start, content_end_before(parents, node));
  if (insertion_within(lines->start, lines->end)) return std::nullopt;
  return lines;
}

namespace {

// End of a node's text, when it has a range.
std::optional<uint64_t> range_end(const tree::Tree& t, NodeId node) {
  auto range = t.source_range(node);
  if (!range) return std::nullopt;
  return range->end;
}

// Position of `child` among the children of `parent` (a pair's value or an
// item); the size when it is none of them.
size_t position_in(const tree::Tree& t, NodeId parent, NodeId child) {
  if (t.kind(parent) == tree::NodeKind::Mapping) {
    auto pairs = t.pairs(parent);
    for (size_t i = 0; i < pairs.size(); ++i) {
      if (pairs[i].value == child) return i;
    }
    return pairs.size();
  }
  auto items = t.items(parent);
  for (size_t i = 0; i < items.size(); ++i) {
    if (items[i] == child) return i;
  }
  return items.size();
}

}  // namespace

uint64_t EditFrame::content_end_before(std::span<const NodeId> parents, NodeId node) const {
  const tree::Tree& t = doc_.tree();
  // From the entry up: the first node found before the path's node at some
  // level ends last among everything before the entry (siblings come in text
  // order, and a collection's range covers its children). A node without a
  // range (an alias, or one an earlier edit put in) is passed over: its text
  // is no comment line, or lies in a replaced range whose overlap with this
  // edit's range ends splice mode. One written by an earlier period holding
  // a block scalar is not passed over: its text is now part of the base,
  // where the scalar's lines may look like comments, and where it ends is
  // not known; no line above the entry is taken for its comment then.
  const auto unknown_end = [&](NodeId sibling) {
    return !t.source_range(sibling) && t.kind(sibling) != tree::NodeKind::Alias &&
           any_block_scalar(t, sibling, [](NodeId) { return true; });
  };
  constexpr uint64_t kNothingAbove = std::numeric_limits<uint64_t>::max();
  NodeId child = node;
  for (size_t level = parents.size(); level > 0; --level) {
    const NodeId parent = parents[level - 1];
    const bool entry_level = child == node;
    if (t.kind(parent) == tree::NodeKind::Mapping) {
      auto pairs = t.pairs(parent);
      size_t pos = position_in(t, parent, child);
      if (pos == pairs.size()) return 0;
      // Above the entry, the key of the pair holding its collection comes
      // first; at the entry's own level that key is the entry.
      if (!entry_level) {
        if (auto end = range_end(t, pairs[pos].key)) return *end;
      }
      while (pos-- > 0) {
        if (unknown_end(pairs[pos].value)) return kNothingAbove;
        auto key_end = range_end(t, pairs[pos].key);
        auto value_end = range_end(t, pairs[pos].value);
        if (key_end || value_end) return std::max(key_end.value_or(0), value_end.value_or(0));
      }
    } else if (t.kind(parent) == tree::NodeKind::Sequence) {
      size_t pos = position_in(t, parent, child);
      if (pos == t.size(parent)) return 0;
      while (pos-- > 0) {
        if (unknown_end(t.items(parent)[pos])) return kNothingAbove;
        if (auto end = range_end(t, t.items(parent)[pos])) return *end;
      }
    }
    child = parent;
  }
  return 0;
}

TextEdit EditFrame::insert_lines_at(uint64_t at, std::string lines, bool spliceable) const {
  if (!regions_) return unspliceable();
  const std::string_view text = regions_->text();
  if (at == text.size() && !text.empty() && text.back() != '\n') {
    // A block scalar that ends the text without a line break has none in
    // its value; the break new lines need would become part of it.
    const tree::Tree& t = doc_.tree();
    for (NodeId id = 0; id < t.node_count(); ++id) {
      auto range = t.source_range(id);
      if (range && range->end == text.size() && t.kind(id) == tree::NodeKind::Scalar &&
          (t.style(id) == ScalarStyle::Literal || t.style(id) == ScalarStyle::Folded) &&
          t.chomping(id) != Chomping::Strip) {
        return unspliceable();
      }
    }
  }
  // An earlier insertion at the end of a text without a final line break
  // already began with one, and ends with one.
  if (at == text.size() && !text.empty() && text.back() != '\n' && doc_.splice()) {
    for (const Piece& piece : doc_.splice()->pieces) {
      if (piece.kind == Piece::Kind::Text && piece.start == at && piece.end == at) {
        return TextEdit::insert(at, std::move(lines), spliceable);
      }
    }
  }
  return insert_lines(text, at, std::move(lines), spliceable);
}

std::string EditFrame::fit_to_text_end(uint64_t end, std::string fragment, NodeId node) const {
  const std::string_view text = regions_ ? regions_->text() : std::string_view();
  if (end != text.size() || text.empty() || text.back() == '\n' || !fragment.ends_with('\n')) {
    return fragment;
  }
  // A block scalar whose text ends with a line break needs the one after it.
  const tree::Tree& t = doc_.tree();
  if (any_block_scalar(t, node, [&](NodeId id) { return t.scalar_text(id).ends_with('\n'); })) {
    return fragment;
  }
  fragment.pop_back();
  return fragment;
}

std::optional<edit::EditError> EditFrame::commit(std::span<const TextEdit> edits) {
  bool spliceable = true;
  for (const TextEdit& edit : edits) {
    if (edit.spliceable && feeds_keep_scalar(edit.end)) spliceable = false;
  }
  // Fragments are emitted with "\n" line ends; a text that ends its lines
  // with "\r\n" gets its new lines the same way.
  const bool crlf = regions_ && uses_crlf(regions_->text());
  regions_.reset();  // applying may end splice mode and free the index
  if (!spliceable) {
    (void)apply_text_edit(doc_.mutable_splice(), unspliceable());
  } else {
    for (const TextEdit& edit : edits) {
      if (!crlf || edit.text.find('\n') == std::string::npos) {
        (void)apply_text_edit(doc_.mutable_splice(), edit);
        continue;
      }
      TextEdit written = edit;
      // Offsets of written nodes move by the "\r"s added before them.
      for (WrittenNode& node : written.written) {
        const auto breaks = [&](uint64_t to) {
          return static_cast<uint64_t>(std::count(edit.text.begin(), edit.text.begin() + to, '\n'));
        };
        const uint64_t before = breaks(node.offset);
        node.size += breaks(node.offset + node.size) - before;
        node.offset += before;
      }
      written.text = with_line_breaks(std::move(written.text), true);
      (void)apply_text_edit(doc_.mutable_splice(), written);
    }
  }
  if (undo_ && !doc_.splice() && deepest(doc_) >= flush_depth_limit()) {
    // The tree would be re-emitted, and it is deeper than that can write.
    doc_.mutable_tree() = std::move(undo_->tree);
    doc_.mutable_splice() = std::move(undo_->splice);
    doc_.set_depth_bound(undo_->depth_bound);
    undo_.reset();
    return too_deep();
  }
  if (auto bound = doc_.depth_bound(); bound && placed_depth_ > *bound) {
    doc_.set_depth_bound(placed_depth_);
  }
  doc_.record_edit();
  return std::nullopt;
}

}  // namespace korvel::splice
