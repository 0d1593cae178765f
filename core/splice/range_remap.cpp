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
};

}  // namespace

void remap_ranges(tree::Tree& tree, const SpliceState& splice) {
  const OffsetMap map(splice);
  for (tree::NodeId id = 0; id < tree.node_count(); ++id) {
    if (auto range = tree.source_range(id)) tree.set_source_range(id, map.range(*range));
  }
  for (tree::OverriddenPair& pair : tree.mutable_overridden_pairs()) {
    if (pair.range) pair.range = map.range(*pair.range);
  }
}

}  // namespace korvel::splice
