// The indentation steps of the fragments an edit writes: those the text
// shows for the blocks around the place the fragment joins (see
// `EditFrame::layout_of`).
#include <optional>

#include "korvel/splice/edit_frame.h"

namespace korvel::splice {

using tree::NodeId;

namespace {

// What the text shows of its indentation steps, found so far.
struct Steps {
  std::optional<size_t> mapping;   // a key to the keys of its mapping value
  std::optional<size_t> sequence;  // a key to the "-"s of its sequence value
  std::optional<bool> compact;     // item mappings start on their "-" line
  bool complete() const { return mapping && sequence && compact; }
};

// PERF: a look at the first entries of each block is enough to learn its
// steps; a huge flat collection is not scanned whole.
constexpr size_t kEntriesLooked = 32;

}  // namespace

emit::EmitOptions EditFrame::layout_of(std::span<const NodeId> chain) const {
  const tree::Tree& t = doc_.tree();
  Steps steps;
  // The steps of the pairs of the block mapping `map`.
  auto learn_pairs = [&](NodeId map) {
    const auto pairs = t.pairs(map);
    for (size_t n = 0; n < pairs.size() && n < kEntriesLooked && !steps.complete(); ++n) {
      const NodeId value = pairs[n].value;
      if (!t.is_collection(value) || t.flow_style(value) || t.size(value) == 0) continue;
      auto key = key_column(pairs[n].key);
      auto key_range = t.source_range(pairs[n].key);
      if (!key || !key_range) continue;
      const uint64_t key_line = regions_->line_start(key_range->start);
      if (t.kind(value) == tree::NodeKind::Mapping) {
        if (steps.mapping) continue;
        const NodeId first = t.pairs(value)[0].key;
        auto column = key_column(first);
        auto range = t.source_range(first);
        // Keys on the lines below, each the first thing on its line.
        if (column && range && regions_->line_start(range->start) != key_line &&
            regions_->line_indent(range->start) == *column && *column > *key) {
          steps.mapping = *column - *key;
        }
      } else {
        if (steps.sequence) continue;
        const NodeId first = t.items(value)[0];
        auto dash = dash_column(first);
        auto range = t.source_range(first);
        if (dash && range && regions_->line_start(range->start) != key_line &&
            regions_->line_indent(range->start) == *dash && *dash >= *key) {
          steps.sequence = *dash - *key;
        }
      }
    }
  };
  if (regions_) {
    for (size_t level = chain.size(); level > 0 && !steps.complete(); --level) {
      const NodeId node = chain[level - 1];
      if (!t.is_collection(node) || t.flow_style(node)) continue;
      if (t.kind(node) == tree::NodeKind::Mapping) {
        learn_pairs(node);
        continue;
      }
      // A sequence: the item mappings' pairs show the steps.
      const auto items = t.items(node);
      for (size_t n = 0; n < items.size() && n < kEntriesLooked && !steps.complete(); ++n) {
        if (t.kind(items[n]) == tree::NodeKind::Mapping && !t.flow_style(items[n])) {
          learn_pairs(items[n]);
          if (!steps.compact && t.source_range(items[n]) && !t.has_meta(items[n])) {
            steps.compact = dash_column(items[n]).has_value();
          }
        }
      }
    }
  }
  emit::EmitOptions options;
  if (steps.mapping) options.indent_size = options.indent_mapping = *steps.mapping;
  options.indent_sequence_value = steps.sequence.value_or(options.indent_mapping);
  // Most texts write item mappings on the "-" line, nested values or not.
  options.compact_nested_items = steps.compact.value_or(true);
  return options;
}

}  // namespace korvel::splice
