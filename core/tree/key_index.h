// Open-addressing index from a key hash to pair positions. Used by the tree
// for key lookup on large mappings and by the builder for the duplicate-key
// check. Several positions may share a hash (or a key); lookups give the
// smallest matching position, i.e. the first pair in document order.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace korvel::tree::detail {

class KeyIndex {
 public:
  static constexpr uint32_t kEmpty = 0xFFFFFFFFu;

  KeyIndex() = default;
  explicit KeyIndex(size_t expected) { rehash(capacity_for(expected)); }

  size_t size() const { return count_; }

  void insert(uint64_t hash, uint32_t pos) {
    if ((count_ + 1) * 4 > slots_.size() * 3) rehash(capacity_for(count_ + 1));
    size_t mask = slots_.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
      if (slots_[i].pos == kEmpty) {
        slots_[i] = {hash, pos};
        ++count_;
        return;
      }
    }
  }

  /// Smallest position with this hash for which `match(pos)` holds.
  template <class Match>
  std::optional<uint32_t> find_first(uint64_t hash, Match&& match) const {
    if (slots_.empty()) return std::nullopt;
    size_t mask = slots_.size() - 1;
    std::optional<uint32_t> best;
    for (size_t i = hash & mask; slots_[i].pos != kEmpty; i = (i + 1) & mask) {
      if (slots_[i].hash == hash && (!best || slots_[i].pos < *best) && match(slots_[i].pos)) {
        best = slots_[i].pos;
      }
    }
    return best;
  }

  /// Removes the entry (hash, pos); backward-shift deletion keeps probe chains intact.
  bool erase(uint64_t hash, uint32_t pos) {
    if (slots_.empty()) return false;
    size_t mask = slots_.size() - 1;
    size_t i = hash & mask;
    for (;; i = (i + 1) & mask) {
      if (slots_[i].pos == kEmpty) return false;
      if (slots_[i].hash == hash && slots_[i].pos == pos) break;
    }
    size_t hole = i;
    for (size_t j = (hole + 1) & mask; slots_[j].pos != kEmpty; j = (j + 1) & mask) {
      size_t home = slots_[j].hash & mask;
      // Move j into the hole when its home is not in (hole, j] cyclically.
      bool between = hole <= j ? (home > hole && home <= j) : (home > hole || home <= j);
      if (!between) {
        slots_[hole] = slots_[j];
        hole = j;
      }
    }
    slots_[hole] = {0, kEmpty};
    --count_;
    return true;
  }

  /// Adds `delta` to every position >= `from` (after an insert or removal in
  /// the middle of the mapping).
  void shift_from(uint32_t from, int delta) {
    for (Slot& s : slots_) {
      if (s.pos != kEmpty && s.pos >= from)
        s.pos = static_cast<uint32_t>(static_cast<int64_t>(s.pos) + delta);
    }
  }

 private:
  struct Slot {
    uint64_t hash = 0;
    uint32_t pos = kEmpty;
  };

  static size_t capacity_for(size_t n) {
    size_t cap = 16;
    while (cap * 3 < n * 4 + 4) cap *= 2;
    return cap;
  }

  void rehash(size_t capacity) {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(capacity, Slot{});
    count_ = 0;
    for (const Slot& s : old) {
      if (s.pos != kEmpty) insert(s.hash, s.pos);
    }
  }

  std::vector<Slot> slots_;
  size_t count_ = 0;
};

}  // namespace korvel::tree::detail
