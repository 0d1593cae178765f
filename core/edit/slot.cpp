// Slot resolution: from a path and an edit's rules to a slot or the edit's
// error (see slot.h).
#include "korvel/edit/slot.h"

#include "edit/edit_names.h"
#include "korvel/edit/loaded_key.h"

namespace korvel::edit {

namespace {

EditError failure(const SlotFailure& rule, const PathSegment* segment) {
  if (rule.names_segment && segment != nullptr) return EditError::of(rule.code, segment->text());
  return EditError::of(rule.code);
}

// The position of item `index` of a sequence of `size` items, a negative
// index counting from the end; `size` itself only where `end_allowed` (an
// insertion point). Absent outside. The one place an index is normalised.
std::optional<size_t> item_position(int64_t index, size_t size, bool end_allowed) {
  const auto length = static_cast<int64_t>(size);
  const int64_t i = index < 0 ? index + length : index;
  if (i < 0 || i > length || (i == length && !end_allowed)) return std::nullopt;
  return static_cast<size_t>(i);
}

// Places `segment` into `parent`: sets the slot's kind, parent, position, key,
// node and new key, or gives the rules' failure.
std::optional<EditError> place(const tree::Tree& t, NodeId parent, const PathSegment& segment,
                               const SlotRules& rules, Slot& slot,
                               const schema::SchemaHandle* schema) {
  const NodeKind kind = t.kind(parent);
  if (kind == NodeKind::Alias) return failure(rules.alias_parent, &segment);
  slot.parent = parent;
  slot.key = kNoNode;
  slot.new_key = {};
  if (segment.is_key()) {
    if (kind != NodeKind::Mapping) return failure(rules.wrong_parent, &segment);
    // PERF: the first pair whose key is a Scalar with this text, through the
    // mapping's hash index once it is large; other keys only when there are.
    if (auto pos = find_loaded_key(t, parent, segment.key, schema)) {
      const tree::Pair pair = t.pairs(parent)[*pos];
      slot.kind = SlotKind::Pair;
      slot.position = *pos;
      slot.key = pair.key;
      slot.node = pair.value;
      return std::nullopt;
    }
    if (rules.missing_key) return failure(*rules.missing_key, &segment);
    slot.kind = SlotKind::NewPair;
    slot.position = t.size(parent);
    slot.node = kNoNode;
    slot.new_key = segment.key;
    return std::nullopt;
  }
  if (kind != NodeKind::Sequence || rules.keys_only) return failure(rules.wrong_parent, &segment);
  auto pos = item_position(segment.index, t.size(parent), false);
  if (!pos) return failure(rules.index_out_of_range, &segment);
  slot.kind = SlotKind::Item;
  slot.position = *pos;
  slot.node = t.items(parent)[*pos];
  return std::nullopt;
}

// Walks `path` as a reader does up to its last segment, which is placed under
// `rules`.
template <bool kKeepChain>
std::optional<EditError> resolve(const tree::Tree& t, std::span<const PathSegment> path,
                                 const SlotRules& rules, Slot& slot,
                                 const schema::SchemaHandle* schema) {
  slot.kind = SlotKind::Root;
  slot.parent = kNoNode;
  slot.position = 0;
  slot.key = kNoNode;
  slot.node = t.root();
  slot.new_key = {};
  slot.depth = 0;
  if constexpr (kKeepChain) slot.chain.clear();
  if (path.empty()) {
    if (rules.root) return failure(*rules.root, nullptr);
  } else {
    if (slot.node == kNoNode) return failure(rules.no_root, &path.front());
    if constexpr (kKeepChain) {
      slot.chain.reserve(path.size() + 1);
      slot.chain.push_back(slot.node);
    }
    const size_t parents = path.size() - 1;
    for (size_t j = 0; j < parents; ++j) {
      if (auto e = place(t, slot.node, path[j], kReadRules, slot, schema)) return e;
      if constexpr (kKeepChain) slot.chain.push_back(slot.node);
    }
    if (auto e = place(t, slot.node, path.back(), rules, slot, schema)) return e;
    slot.depth = parents;
    if (slot.node == kNoNode) return std::nullopt;  // a new pair: nothing there yet
  }
  if (slot.node == kNoNode) return std::nullopt;  // the root of an empty tree
  if constexpr (kKeepChain) slot.chain.push_back(slot.node);
  if (rules.alias_target && t.kind(slot.node) == NodeKind::Alias) {
    return failure(*rules.alias_target, path.empty() ? nullptr : &path.back());
  }
  return std::nullopt;
}

}  // namespace

std::optional<EditError> resolve_slot(const tree::Tree& tree, std::span<const PathSegment> path,
                                      const SlotRules& rules, Slot& slot, ChainUse chain,
                                      const schema::SchemaHandle* schema) {
  if (chain == ChainUse::Keep) return resolve<true>(tree, path, rules, slot, schema);
  return resolve<false>(tree, path, rules, slot, schema);
}

std::optional<EditError> resolve_insertion(const tree::Tree& tree,
                                           std::span<const PathSegment> path,
                                           std::optional<int64_t> index, const SlotRules& rules,
                                           Slot& slot, const schema::SchemaHandle* schema) {
  const PathSegment at = PathSegment::make_index(index.value_or(0));
  const PathSegment* segment = index ? &at : nullptr;
  if (tree.root() == kNoNode) return failure(rules.no_root, path.empty() ? segment : &path.front());
  if (auto e = resolve<true>(tree, path, kReadRules, slot, schema)) return e;
  const NodeId seq = slot.node;
  if (tree.kind(seq) == NodeKind::Alias) return failure(rules.alias_parent, segment);
  if (tree.kind(seq) != NodeKind::Sequence) return failure(rules.wrong_parent, segment);
  const uint32_t size = tree.size(seq);
  const std::optional<size_t> pos =
      index ? item_position(*index, size, true) : std::optional<size_t>(size);
  if (!pos) return failure(rules.index_out_of_range, segment);
  slot.kind = SlotKind::NewItem;
  slot.parent = seq;
  slot.position = *pos;
  slot.key = kNoNode;
  slot.node = kNoNode;
  slot.new_key = {};
  slot.depth = path.size();
  return std::nullopt;
}

}  // namespace korvel::edit
