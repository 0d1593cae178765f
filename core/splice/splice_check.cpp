#include "korvel/splice/splice_check.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <vector>

#include "korvel/splice/line_regions.h"

namespace korvel::splice {

namespace {

using tree::NodeId;
using tree::NodeKind;
using tree::Tree;

// The line that holds a given offset, over the text's line index. Keys and
// items are visited in text order, so the cursor normally only moves
// forward; an offset behind it (never produced by the builder) is found by
// binary search.
class LineCursor {
 public:
  LineCursor(std::string_view text, std::span<const uint64_t> starts)
      : text_(text), starts_(starts) {}

  // Moves to the line holding byte `o` (clamped to the text).
  void seek(uint64_t o) {
    if (o > text_.size()) o = text_.size();
    if (o < starts_[line_]) {
      line_ = static_cast<size_t>(std::upper_bound(starts_.begin(), starts_.end(), o) -
                                  starts_.begin()) - 1;
      return;
    }
    while (line_ + 1 < starts_.size() && starts_[line_ + 1] <= o) ++line_;
  }

  uint64_t begin() const { return starts_[line_]; }
  // Offset of the line's "\n", or the text length on a last line without one.
  uint64_t end() const { return line_ + 1 < starts_.size() ? starts_[line_ + 1] - 1 : text_.size(); }

 private:
  std::string_view text_;
  std::span<const uint64_t> starts_;
  size_t line_ = 0;
};

bool is_block_collection(const Tree& tree, NodeId id) {
  return tree.is_collection(id) && !tree.flow_style(id);
}

bool has_bom(std::string_view text) { return text.substr(0, 3) == "\xEF\xBB\xBF"; }

// One open block collection of the layout walk. `step` counts what has been
// done: for a mapping, 2*i is "check key i", 2*i+1 "descend into value i";
// for a sequence, i is "check item i".
struct Frame {
  NodeId node;
  uint64_t column;
  uint64_t step;
};

bool layout_is_two_space(std::string_view text, std::span<const uint64_t> starts,
                         const Tree& tree) {
  const NodeId root = tree.root();
  if (root == tree::kNoNode || !is_block_collection(tree, root)) return true;

  LineCursor cursor(text, starts);
  std::vector<Frame> stack;
  stack.push_back(Frame{root, 0, 0});
  while (!stack.empty()) {
    Frame& frame = stack.back();
    const NodeId node = frame.node;
    const uint64_t column = frame.column;
    const uint64_t step = frame.step++;

    if (tree.kind(node) == NodeKind::Mapping) {
      const auto pairs = tree.pairs(node);
      if (step / 2 >= pairs.size()) {
        stack.pop_back();
        continue;
      }
      const tree::Pair pair = pairs[step / 2];
      if (step % 2 == 1) {
        // `frame` may dangle after a push; nothing below reads it.
        if (is_block_collection(tree, pair.value)) stack.push_back(Frame{pair.value, column + 2, 0});
        continue;
      }
      if (tree.kind(pair.key) == NodeKind::Alias) return false;
      const auto range = tree.source_range(pair.key);
      if (!range) return false;
      cursor.seek(range->start);
      if (range->start - cursor.begin() != column) return false;
      if (is_block_collection(tree, pair.key)) stack.push_back(Frame{pair.key, column + 2, 0});
      continue;
    }

    // A block sequence.
    const auto items = tree.items(node);
    if (step >= items.size()) {
      stack.pop_back();
      continue;
    }
    const NodeId item = items[step];
    if (tree.kind(item) == NodeKind::Alias) return false;
    const auto range = tree.source_range(item);
    if (!range) return false;
    cursor.seek(range->start);
    const uint64_t dash = cursor.begin() + column;
    if (dash >= cursor.end() || text[dash] != '-') return false;
    if (dash + 1 < cursor.end() && text[dash + 1] != ' ' && text[dash + 1] != '#') return false;
    if (is_block_collection(tree, item)) stack.push_back(Frame{item, column + 2, 0});
  }
  return true;
}

// True when the node exists, is no Alias and has a source range.
bool is_ranged(const Tree& tree, NodeId id) {
  return tree.kind(id) != NodeKind::Alias && tree.source_range(id).has_value();
}

}  // namespace

bool passes_splice_check(std::string_view text, const Tree& tree) {
  return passes_splice_check(text, build_line_index(text), tree);
}

bool passes_splice_check(std::string_view text, std::span<const uint64_t> line_starts,
                         const Tree& tree) {
  if (text.find('\r') != std::string_view::npos) return false;
  if (has_bom(text)) return false;
  return layout_is_two_space(text, line_starts, tree);
}

bool begin_splice(std::optional<SpliceState>& splice, bool& splice_tried,
                  const std::optional<tree::SharedText>& source, const Tree& tree) {
  if (splice || splice_tried) return splice.has_value();
  splice_tried = true;
  if (!source) return false;
  // The line index the check walks is the one the edits of this period of
  // splice mode need, so it is built once and kept.
  std::vector<uint64_t> starts = build_line_index(source->view());
  if (auto verdict = tree.built_two_space_layout()) {
    // PERF: the builder already checked the layout while reading the text;
    // only the whole-text tests remain.
    std::string_view text = source->view();
    if (!*verdict || text.find('\r') != std::string_view::npos || has_bom(text)) return false;
  } else if (!passes_splice_check(source->view(), starts, tree)) {
    return false;
  }
  splice = SpliceState::over(*source);
  splice->line_starts = std::move(starts);
  return true;
}

bool passes_block_chain(const Tree& tree, std::span<const NodeId> chain) {
  if (chain.empty()) return false;
  for (const NodeId id : chain) {
    if (!is_ranged(tree, id)) return false;
    if (tree.is_collection(id) && tree.flow_style(id)) return false;
  }
  const NodeId last = chain.back();
  switch (tree.kind(last)) {
    case NodeKind::Mapping:
      for (const tree::Pair& pair : tree.pairs(last)) {
        if (!is_ranged(tree, pair.key) || !is_ranged(tree, pair.value)) return false;
      }
      return true;
    case NodeKind::Sequence:
      for (const NodeId item : tree.items(last)) {
        if (!is_ranged(tree, item)) return false;
      }
      return true;
    default:
      return true;
  }
}

std::optional<NodeId> compact_item_mapping(const Tree& tree, std::span<const NodeId> chain) {
  for (size_t i = 1; i < chain.size(); ++i) {
    const NodeId node = chain[i];
    if (tree.kind(chain[i - 1]) != NodeKind::Sequence) continue;
    if (tree.kind(node) != NodeKind::Mapping || tree.flow_style(node)) continue;
    if (tree.comment(node) || tree.anchor(node) || tree.tag(node) || tree.size(node) == 0) continue;
    bool compact = true;
    for (const tree::Pair& pair : tree.pairs(node)) {
      const NodeKind key = tree.kind(pair.key);
      if (key == NodeKind::Mapping || key == NodeKind::Sequence) {
        compact = false;
        break;
      }
      if (is_block_collection(tree, pair.value)) {
        compact = false;
        break;
      }
    }
    if (compact) return node;
  }
  return std::nullopt;
}

}  // namespace korvel::splice
