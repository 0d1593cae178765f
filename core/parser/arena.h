// Scratch storage for decoded scalar values and copied texts: one per parse.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <string_view>
#include <vector>

namespace korvel::parser::detail {

/// Bump allocator in blocks, freed in epochs. The parser closes an epoch
/// with the number of tokens produced so far; once that many tokens have
/// been consumed (and their events handed out) the epoch's blocks go back to
/// a spare list. Memory stays bounded by the texts of the few tokens the
/// scanner holds, however long the input.
class Arena {
 public:
  std::string_view store(std::string_view text) {
    if (text.empty()) return {};
    char* p = allocate(text.size());
    std::memcpy(p, text.data(), text.size());
    return {p, text.size()};
  }

  /// Ends the current epoch (if it has grown enough to be worth it): its
  /// blocks are needed until `token_count` tokens have been consumed.
  void close_epoch(uint64_t token_count) {
    if (blocks_.empty() || used_ < kMinEpochBytes) [[likely]]
      return;
    close_epoch_now(token_count);
  }

  /// Frees the epochs whose tokens have all been consumed.
  void release(uint64_t consumed) {
    if (epochs_.empty() || epochs_.front().token_count > consumed) [[likely]]
      return;
    release_now(consumed);
  }

  /// Whether nothing has been stored yet, so there is no epoch to close or
  /// release. PERF: the usual state when every value is a view of the text;
  /// one test instead of two per event.
  bool untouched() const { return !touched_; }

 private:
  // PERF: the rare work stays out of line, so the per-event caller stays small.
  [[gnu::noinline]] void close_epoch_now(uint64_t token_count) {
    epochs_.push_back({blocks_.size(), token_count});
    used_ = SIZE_MAX;  // the next allocation opens a fresh block
  }

  [[gnu::noinline]] void release_now(uint64_t consumed) {
    while (!epochs_.empty() && epochs_.front().token_count <= consumed) {
      size_t n = epochs_.front().block_count;
      for (size_t i = 0; i < n; ++i) {
        if (spare_.size() < 4 && blocks_[i].size == kBlock) spare_.push_back(std::move(blocks_[i]));
      }
      blocks_.erase(blocks_.begin(), blocks_.begin() + static_cast<std::ptrdiff_t>(n));
      epochs_.pop_front();
      for (Epoch& e : epochs_) e.block_count -= n;
    }
  }

  static constexpr size_t kBlock = 16384;
  static constexpr size_t kMinEpochBytes = kBlock / 2;

  struct Block {
    std::unique_ptr<char[]> data;
    size_t size = 0;
  };
  struct Epoch {
    size_t block_count;  // blocks_[0, block_count) belong to closed epochs up to this one
    uint64_t token_count;
  };

  char* allocate(size_t n) {
    touched_ = true;
    if (blocks_.empty() || used_ == SIZE_MAX || used_ + n > blocks_.back().size) {
      if (n <= kBlock && !spare_.empty()) {
        blocks_.push_back(std::move(spare_.back()));
        spare_.pop_back();
      } else {
        size_t size = n <= kBlock ? kBlock : n;
        blocks_.push_back(Block{std::make_unique<char[]>(size), size});
      }
      used_ = 0;
    }
    char* p = blocks_.back().data.get() + used_;
    used_ += n;
    return p;
  }

  std::vector<Block> blocks_;
  std::vector<Block> spare_;  // only blocks of the standard size
  std::deque<Epoch> epochs_;
  size_t used_ = 0;
  bool touched_ = false;
};

}  // namespace korvel::parser::detail
