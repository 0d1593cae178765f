// The scanner's queue of tokens not yet consumed by the parser.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>

#include "parser/token.h"

namespace korvel::parser::detail {

/// A vector of tokens with just the operations the scanner needs. Unlike
/// std::vector its growth stays out of line: pushing a token, done for every
/// token, is then small enough to inline and needs no spilled registers.
class TokenQueue {
 public:
  static_assert(std::is_trivially_copyable_v<Token>);

  TokenQueue() = default;
  TokenQueue(const TokenQueue&) = delete;
  TokenQueue& operator=(const TokenQueue&) = delete;
  ~TokenQueue() { std::free(data_); }

  size_t size() const { return static_cast<size_t>(end_ - data_); }
  Token& operator[](size_t i) { return data_[i]; }
  Token& back() { return end_[-1]; }
  const Token* begin() const { return data_; }
  const Token* end() const { return end_; }

  Token& push(TokenType type, const Mark& start, const Mark& end) {
    if (end_ == capacity_end_) [[unlikely]]
      grow();
    Token* t = ::new (static_cast<void*>(end_)) Token(type, start, end);
    ++end_;
    return *t;
  }
  /// Inserts `token` before position `index` (at most size()).
  void insert(size_t index, const Token& token) {
    if (end_ == capacity_end_) grow();
    std::memmove(data_ + index + 1, data_ + index, (size() - index) * sizeof(Token));
    std::memcpy(static_cast<void*>(data_ + index), &token, sizeof(Token));
    ++end_;
  }
  /// Drops the first `n` tokens.
  void erase_front(size_t n) {
    std::memmove(static_cast<void*>(data_), data_ + n, (size() - n) * sizeof(Token));
    end_ -= n;
  }
  void clear() { end_ = data_; }

 private:
  [[gnu::noinline]] void grow() {
    const size_t n = size();
    const size_t capacity = n == 0 ? 64 : 2 * n;
    void* p = std::realloc(data_, capacity * sizeof(Token));
    if (p == nullptr) throw std::bad_alloc();
    data_ = static_cast<Token*>(p);
    end_ = data_ + n;
    capacity_end_ = data_ + capacity;
  }

  Token* data_ = nullptr;
  Token* end_ = nullptr;
  Token* capacity_end_ = nullptr;
};

}  // namespace korvel::parser::detail
