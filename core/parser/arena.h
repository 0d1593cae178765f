// Scratch storage for decoded scalar values and copied texts: one per parse.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

namespace korvel::parser::detail {

/// Bump allocator. Texts stored here stay put until `reset()`; blocks are kept
/// for reuse, so a parse that resets regularly allocates only while it warms up.
class Arena {
 public:
  std::string_view store(std::string_view text) {
    if (text.empty()) return {};
    char* p = allocate(text.size());
    std::memcpy(p, text.data(), text.size());
    return {p, text.size()};
  }

  void reset() {
    if (blocks_.size() > 1) {
      // Keep the largest block only: memory stays bounded by the largest
      // working set seen between two resets.
      size_t best = 0;
      for (size_t i = 1; i < blocks_.size(); ++i)
        if (blocks_[i].size > blocks_[best].size) best = i;
      Block keep = std::move(blocks_[best]);
      blocks_.clear();
      blocks_.push_back(std::move(keep));
    }
    used_ = 0;
  }

 private:
  struct Block {
    std::unique_ptr<char[]> data;
    size_t size;
  };

  char* allocate(size_t n) {
    if (blocks_.empty() || used_ + n > blocks_.back().size) {
      size_t size = blocks_.empty() ? 16384 : blocks_.back().size * 2;
      while (size < n) size *= 2;
      blocks_.push_back(Block{std::make_unique<char[]>(size), size});
      used_ = 0;
    }
    char* p = blocks_.back().data.get() + used_;
    used_ += n;
    return p;
  }

  std::vector<Block> blocks_;
  size_t used_ = 0;
};

}  // namespace korvel::parser::detail
