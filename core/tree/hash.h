// Hash helpers shared by node hashing and the key indexes.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

namespace korvel::tree::detail {

inline uint64_t mix64(uint64_t x) {
  x ^= x >> 30;
  x *= 0xbf58476d1ce4e5b9ull;
  x ^= x >> 27;
  x *= 0x94d049bb133111ebull;
  x ^= x >> 31;
  return x;
}

inline uint64_t hash_combine(uint64_t seed, uint64_t value) {
  return mix64(seed ^ (value + 0x9e3779b97f4a7c15ull + (seed << 6) + (seed >> 2)));
}

/// PERF: eight bytes per step; keys are short, so no SIMD here.
inline uint64_t hash_bytes(std::string_view text) {
  uint64_t h = 0x84222325cbf29ce4ull ^ (text.size() * 0x9e3779b97f4a7c15ull);
  const char* p = text.data();
  size_t n = text.size();
  while (n >= 8) {
    uint64_t word;
    std::memcpy(&word, p, 8);
    h = mix64(h ^ word) * 0x9e3779b97f4a7c15ull;
    p += 8;
    n -= 8;
  }
  uint64_t tail = 0;
  std::memcpy(&tail, p, n);
  return mix64(h ^ tail ^ (n << 56));
}

}  // namespace korvel::tree::detail
