#include "korvel/splice/range_remap.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace korvel::splice {

namespace {

// One piece with its place in the new text.
struct Placed {
  uint64_t base_start;
  uint64_t base_end;
  uint64_t out_start;
  uint64_t out_end;
  bool kept;  // a base range, not a text
};

class OffsetMap {
 public:
  explicit OffsetMap(const SpliceState& splice) {
    uint64_t out = 0;
    placed_.reserve(splice.pieces.size());
    for (const Piece& piece : splice.pieces) {
      const bool kept = piece.kind == Piece::Kind::BaseRange;
      const uint64_t size = kept ? piece.end - piece.start : piece.text.size();
      placed_.push_back(Placed{piece.start, piece.end, out, out + size, kept});
      out += size;
    }
    total_ = out;
    base_size_ = splice.base.size();
    for (const Placed& p : placed_) {
      if (p.kept) continue;
      if (!changed_) first_change_ = p.base_start;
      changed_ = true;
      last_change_ = p.base_end;
    }
  }

  // PERF: ranges wholly before the first edit stay, and those wholly after
  // the last one move by the same shift; only the few between need a search.
  bool changed() const { return changed_; }
  bool before_changes(const tree::SourceRange& r) const {
    return r.start < first_change_ && r.end <= first_change_;
  }
  bool after_changes(const tree::SourceRange& r) const {
    return r.start > last_change_ || (r.start == last_change_ && r.end > last_change_);
  }
  tree::SourceRange shifted(const tree::SourceRange& r) const {
    const uint64_t shift = total_ - base_size_;  // wraps for a shrinking text
    return tree::SourceRange{r.start + shift, r.end + shift};
  }

  // Where a range starting at base offset `o` starts in the new text.
  std::optional<uint64_t> start(uint64_t o) const {
    if (o == base_size_) return total_;
    // Pieces are in base order; the last one starting at or before `o` is
    // the kept range holding it, or a replacement starting there (an
    // insertion at `o` has an empty base range and comes before it).
    auto it = std::upper_bound(placed_.begin(), placed_.end(), o,
                               [](uint64_t v, const Placed& p) { return v < p.base_start; });
    while (it != placed_.begin()) {
      const Placed& p = *--it;
      if (p.kept) {
        if (p.base_start <= o && o < p.base_end) return p.out_start + (o - p.base_start);
        return std::nullopt;
      }
      if (p.base_start < p.base_end) {
        if (p.base_start == o) return p.out_start;
        return std::nullopt;
      }
      // An insertion: the range starts after it.
    }
    return std::nullopt;
  }

  // Where a range ending at base offset `o` ends in the new text.
  std::optional<uint64_t> end(uint64_t o) const {
    // The pieces cover the base in order, so the first one ending at or
    // after `o` holds the byte before `o`: a kept range, or a replacement
    // ending there (an insertion at `o` comes after it, and after the range).
    auto it = std::lower_bound(placed_.begin(), placed_.end(), o,
                               [](const Placed& p, uint64_t v) { return p.base_end < v; });
    if (it == placed_.end()) return std::nullopt;
    const Placed& p = *it;
    if (p.kept) {
      if (p.base_start < o) return p.out_start + (o - p.base_start);
      return std::nullopt;
    }
    if (p.base_start < p.base_end && p.base_end == o) return p.out_end;
    return std::nullopt;
  }

  // Where a block collection ending at base offset `o` ends: as any range,
  // or, when a replacement took the bytes around `o`, where that
  // replacement's text ends (before its last line break: the collection's
  // last entry was rewritten there).
  std::optional<uint64_t> collection_end(uint64_t o) const {
    if (auto e = end(o)) return e;
    auto it = std::upper_bound(placed_.begin(), placed_.end(), o,
                               [](uint64_t v, const Placed& p) { return v < p.base_start; });
    if (it == placed_.begin()) return std::nullopt;
    const Placed& p = *--it;
    if (p.kept || !(p.base_start < o && o < p.base_end)) return std::nullopt;
    return p.out_end;
  }

  // Where a block collection starting at base offset `o` starts: as any
  // range, or, when a replacement took the bytes around `o` (its first entry
  // was rewritten), at the same place in the replacement's text when that
  // begins as the base did, else where that text begins.
  std::optional<uint64_t> collection_start(uint64_t o, const SpliceState& splice) const {
    if (auto s = start(o)) return s;
    auto it = std::upper_bound(placed_.begin(), placed_.end(), o,
                               [](uint64_t v, const Placed& p) { return v < p.base_start; });
    if (it == placed_.begin()) return std::nullopt;
    const size_t i = static_cast<size_t>(it - placed_.begin()) - 1;
    const Placed& p = placed_[i];
    if (p.kept || !(p.base_start < o && o < p.base_end)) return std::nullopt;
    const std::string_view written = splice.pieces[i].text;
    const std::string_view before = splice.base.view().substr(p.base_start, o - p.base_start);
    if (written.starts_with(before)) return p.out_start + before.size();
    return p.out_start;
  }

  std::optional<tree::SourceRange> collection_range(const tree::SourceRange& r,
                                                    const SpliceState& splice) const {
    // A collection both of whose ends lie inside one replacement was
    // rewritten with it: nothing in that text marks where it is now.
    const Placed* first = replacement_around(r.start);
    if (first != nullptr && first == replacement_around(r.end)) return std::nullopt;
    auto s = collection_start(r.start, splice);
    if (!s) return std::nullopt;
    auto e = r.end == r.start ? s : collection_end(r.end);
    if (!e || *e < *s) return std::nullopt;
    return tree::SourceRange{*s, *e};
  }

  const std::vector<Placed>& placed() const { return placed_; }

  // The replacement whose base bytes surround offset `o` (not at its edges).
  const Placed* replacement_around(uint64_t o) const {
    auto it = std::upper_bound(placed_.begin(), placed_.end(), o,
                               [](uint64_t v, const Placed& p) { return v < p.base_start; });
    if (it == placed_.begin()) return nullptr;
    const Placed& p = *--it;
    return !p.kept && p.base_start < o && o < p.base_end ? &p : nullptr;
  }

  std::optional<tree::SourceRange> range(const tree::SourceRange& r) const {
    auto s = start(r.start);
    if (!s) return std::nullopt;
    if (r.end == r.start) return tree::SourceRange{*s, *s};
    auto e = end(r.end);
    if (!e || *e < *s) return std::nullopt;
    return tree::SourceRange{*s, *e};
  }

 private:
  std::vector<Placed> placed_;
  uint64_t total_ = 0;
  uint64_t base_size_ = 0;
  bool changed_ = false;
  uint64_t first_change_ = 0;  // base offsets of the first and last edit
  uint64_t last_change_ = 0;
};

// The end of `text` before its last line break.
uint64_t before_last_break(uint64_t end, std::string_view text) {
  if (text.ends_with("\r\n")) return end - 2;
  if (text.ends_with("\n")) return end - 1;
  return end;
}

bool is_block_collection(const tree::Tree& tree, tree::NodeId id) {
  return tree.is_collection(id) && !tree.flow_style(id);
}

// A collection's range reaches over all of its entries, those an edit
// inserted included: after a flush an insertion must go after all of them.
void extend_holders(tree::Tree& tree, const OffsetMap& map, const SpliceState& splice) {
  for (size_t i = 0; i < splice.pieces.size(); ++i) {
    const Piece& piece = splice.pieces[i];
    if (piece.holders.empty()) continue;
    const uint64_t end = before_last_break(map.placed()[i].out_end, piece.text);
    for (const uint32_t holder : piece.holders) {
      if (holder >= tree.node_count()) continue;
      auto range = tree.source_range(holder);
      if (!range || !is_block_collection(tree, holder) || range->end >= end) continue;
      tree.set_source_range(holder, tree::SourceRange{range->start, end});
    }
  }
}

}  // namespace

void remap_ranges(tree::Tree& tree, const SpliceState& splice) {
  const OffsetMap map(splice);
  if (!map.changed()) return;
  for (tree::NodeId id = 0; id < tree.node_count(); ++id) {
    auto range = tree.source_range(id);
    if (!range || map.before_changes(*range)) continue;
    if (map.after_changes(*range)) {
      tree.set_source_range(id, map.shifted(*range));
      continue;
    }
    tree.set_source_range(id, is_block_collection(tree, id) ? map.collection_range(*range, splice)
                                                            : map.range(*range));
  }
  for (tree::OverriddenPair& pair : tree.mutable_overridden_pairs()) {
    if (pair.range) pair.range = map.range(*pair.range);
  }
  // Nodes an edit wrote whole take the place of their text.
  for (size_t i = 0; i < splice.pieces.size(); ++i) {
    for (const WrittenNode& written : splice.pieces[i].written) {
      if (written.node >= tree.node_count()) continue;
      const uint64_t start = map.placed()[i].out_start + written.offset;
      tree.set_source_range(written.node, tree::SourceRange{start, start + written.size});
    }
  }
  extend_holders(tree, map, splice);
}

}  // namespace korvel::splice
