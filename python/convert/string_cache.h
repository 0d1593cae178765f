// A cache of short Python strings: each distinct short text of a
// conversion becomes one `str`, shared by every place that uses it.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

#include "binding/compat.h"
#include "convert/strings.h"

namespace korvel::py {

// Keys and short values repeat across the records of a document: each
// distinct short text becomes one `str` (immutable, so sharing it is safe),
// shared by every place that uses it. PERF: a direct-mapped cache; a
// collision just makes a fresh string.
class StringCache {
 public:
  static constexpr size_t kMaxLength = 64;
  static constexpr size_t kSlots = 1024;

  /// Texts are looked up by their views into the tree being converted,
  /// which outlives the cache.
  StringCache() = default;
  /// A cache that outlives the trees it serves (documents converted one at
  /// a time) keeps a copy of each text it holds.
  enum class KeepCopies : uint8_t { Yes };
  explicit StringCache(KeepCopies) : copies_(std::make_unique<char[]>(kSlots * kMaxLength)) {}
  StringCache(const StringCache&) = delete;
  StringCache& operator=(const StringCache&) = delete;
  ~StringCache() {
    for (Slot& slot : slots_) Py_XDECREF(slot.str);
  }

  PyObject* get(std::string_view text) {
    if (text.size() > kMaxLength) return new_str(text);
    Slot& slot = slots_[slot_of(text)];
    if (slot.str != nullptr && slot.text == text) return Py_NewRef(slot.str);
    PyObject* str = new_str(text);
    Py_XSETREF(slot.str, Py_NewRef(str));
    if (copies_) [[unlikely]] {
      char* copy = copies_.get() + (&slot - slots_.data()) * kMaxLength;
      std::memcpy(copy, text.data(), text.size());
      text = std::string_view(copy, text.size());
    }
    slot.text = text;
    return str;
  }

 private:
  struct Slot {
    std::string_view text;
    PyObject* str = nullptr;
  };

  // PERF: eight bytes per step; a byte-at-a-time hash cost more than the
  // lookup it serves.
  static size_t slot_of(std::string_view text) {
    constexpr uint64_t kMul = 0x9E3779B97F4A7C15ull;
    const char* p = text.data();
    size_t n = text.size();
    uint64_t hash = n * kMul;
    for (; n >= 8; p += 8, n -= 8) {
      uint64_t word;
      std::memcpy(&word, p, 8);
      hash = (hash ^ word) * kMul;
      hash ^= hash >> 29;
    }
    uint64_t tail = 0;
    for (size_t i = 0; i < n; ++i) tail |= uint64_t{static_cast<unsigned char>(p[i])} << (8 * i);
    hash = (hash ^ tail) * kMul;
    return static_cast<size_t>(hash ^ (hash >> 32)) & (kSlots - 1);
  }
  std::array<Slot, kSlots> slots_{};
  std::unique_ptr<char[]> copies_;
};

}  // namespace korvel::py
