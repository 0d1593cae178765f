#include "korvel/splice/splice_check.h"

#include <span>
#include <vector>

#include "korvel/parser/event.h"
#include "korvel/splice/layout_check.h"
#include "korvel/splice/line_regions.h"

namespace korvel::splice {

namespace {

using parser::Event;
using parser::EventType;
using tree::NodeId;
using tree::NodeKind;
using tree::Tree;

// Feeds `check` the events a parse of the tree's nodes would give, in tree
// order: a node's start mark is the start of its source range (with its
// column on its line of `lines`), or a point past the end of the text when
// it has none. Stops as soon as the check has failed. Iterative: any nesting
// depth costs heap only.
void feed_tree_events(const LineRegions& lines, const Tree& tree, LayoutCheck& check) {
  // One open collection; `step` is the next child: for a mapping, 2*i is
  // key i and 2*i+1 value i; for a sequence, i is item i.
  struct Open {
    NodeId node;
    uint64_t step;
  };
  const uint64_t nowhere = static_cast<uint64_t>(lines.text().size()) + 1;
  std::vector<Open> stack;
  Event event;
  event.type = EventType::DocumentStart;
  check.on_event(event);

  auto start_node = [&](NodeId id) {
    const auto range = tree.source_range(id);
    event.start = parser::Mark{};
    if (range && range->start < nowhere) {
      // PERF: with its column the check finds the line without scanning.
      event.start.offset = range->start;
      event.start.column = range->start - lines.line_start(range->start);
    } else {
      event.start.offset = nowhere;
    }
    event.flow = false;
    switch (tree.kind(id)) {
      case NodeKind::Mapping:
      case NodeKind::Sequence:
        event.type =
            tree.kind(id) == NodeKind::Mapping ? EventType::MappingStart : EventType::SequenceStart;
        event.flow = tree.flow_style(id);
        stack.push_back(Open{id, 0});
        break;
      case NodeKind::Alias:
        event.type = EventType::Alias;
        break;
      case NodeKind::Scalar:
      case NodeKind::Null:
        event.type = EventType::Scalar;
        break;
    }
    check.on_event(event);
  };

  if (tree.root() != tree::kNoNode) start_node(tree.root());
  while (!stack.empty() && check.two_space()) {
    Open& open = stack.back();
    const NodeId node = open.node;
    const uint64_t step = open.step++;
    if (tree.kind(node) == NodeKind::Mapping) {
      const auto pairs = tree.pairs(node);
      if (step / 2 < pairs.size()) {
        // `open` may dangle after the push; nothing below reads it.
        start_node(step % 2 == 0 ? pairs[step / 2].key : pairs[step / 2].value);
        continue;
      }
      event.type = EventType::MappingEnd;
    } else {
      const auto items = tree.items(node);
      if (step < items.size()) {
        start_node(items[step]);
        continue;
      }
      event.type = EventType::SequenceEnd;
    }
    stack.pop_back();
    check.on_event(event);
  }
}

// `passes_splice_check` with the line index of `text` at hand.
bool layout_passes(std::string_view text, std::span<const uint64_t> line_starts, const Tree& tree) {
  if (!text_allows_splicing(text)) return false;
  LayoutCheck check(text);
  feed_tree_events(LineRegions(text, line_starts), tree, check);
  return check.two_space();
}

// True when the node exists, is no Alias and has a source range.
bool is_ranged(const Tree& tree, NodeId id) {
  return tree.kind(id) != NodeKind::Alias && tree.source_range(id).has_value();
}

}  // namespace

bool passes_splice_check(std::string_view text, const Tree& tree) {
  return layout_passes(text, build_line_index(text), tree);
}

bool begin_splice(std::optional<SpliceState>& splice, bool& splice_tried,
                  const std::optional<tree::SharedText>& source, const Tree& tree) {
  if (splice || splice_tried) return splice.has_value();
  splice_tried = true;
  if (!source) return false;
  const std::string_view text = source->view();
  (void)tree;
  if (!text_allows_splicing(text)) return false;
  splice = SpliceState::over(*source);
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

}  // namespace korvel::splice
