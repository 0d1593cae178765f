// Byte classification for the scanner: one table load answers the questions
// the hot loops ask ("does this byte end a plain scalar here?").
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

namespace korvel::parser::detail {

enum : uint8_t {
  kBlank = 1 << 0,           // space, tab
  kBreak = 1 << 1,           // \n, \r
  kNul = 1 << 2,             // 0: end of the available input
  kFlowInd = 1 << 3,         // , [ ] { }
  kPlainStopBlock = 1 << 4,  // bytes a block plain scalar run must look at
  kPlainStopFlow = 1 << 5,   // bytes a flow plain scalar run must look at
  kWord = 1 << 6,            // [0-9A-Za-z-]: tag handle characters
  kUri = 1 << 7,             // URI characters allowed in tags
};

constexpr std::array<uint8_t, 256> make_class_table() {
  std::array<uint8_t, 256> t{};
  t[' '] |= kBlank;
  t['\t'] |= kBlank;
  t['\n'] |= kBreak;
  t['\r'] |= kBreak;
  t[0] |= kNul;
  for (char c : {',', '[', ']', '{', '}'}) t[static_cast<uint8_t>(c)] |= kFlowInd;
  for (int c = '0'; c <= '9'; ++c) t[c] |= kWord | kUri;
  for (int c = 'a'; c <= 'z'; ++c) t[c] |= kWord | kUri;
  for (int c = 'A'; c <= 'Z'; ++c) t[c] |= kWord | kUri;
  t['-'] |= kWord | kUri;
  for (char c : {';', '/', '?', ':',  '@', '&', '=', '+', '$', ',', '.',
                 '!', '~', '*', '\'', '(', ')', '[', ']', '#', '%', '_'})
    t[static_cast<uint8_t>(c)] |= kUri;
  // PERF: 0xEF is the lead byte of a byte-order mark, which is forbidden in
  // content; stopping on it keeps the check out of the common path.
  for (int c : {int{' '}, int{'\t'}, int{'\n'}, int{'\r'}, 0, int{':'}, 0xEF}) {
    t[c] |= kPlainStopBlock | kPlainStopFlow;
  }
  for (char c : {',', '[', ']', '{', '}'}) t[static_cast<uint8_t>(c)] |= kPlainStopFlow;
  return t;
}

inline constexpr std::array<uint8_t, 256> kClass = make_class_table();

// The first byte in [p, e) that is not a space. PERF: indentation is long
// runs of spaces; they are taken eight bytes at a time.
inline const char* skip_spaces(const char* p, const char* e) {
  constexpr uint64_t kSpaces = 0x2020202020202020ull;
  while (e - p >= 8) {
    uint64_t word;
    std::memcpy(&word, p, 8);
    uint64_t diff = word ^ kSpaces;
    if (diff != 0) {
      int bits = std::endian::native == std::endian::little ? std::countr_zero(diff)
                                                            : std::countl_zero(diff);
      return p + (bits >> 3);
    }
    p += 8;
  }
  while (p < e && *p == ' ') ++p;
  return p;
}

inline bool is_blank(char c) {
  return kClass[static_cast<uint8_t>(c)] & kBlank;
}
inline bool is_break(char c) {
  return kClass[static_cast<uint8_t>(c)] & kBreak;
}
inline bool is_blankz(char c) {
  return kClass[static_cast<uint8_t>(c)] & (kBlank | kBreak | kNul);
}
inline bool is_breakz(char c) {
  return kClass[static_cast<uint8_t>(c)] & (kBreak | kNul);
}
inline bool is_flow_ind(char c) {
  return kClass[static_cast<uint8_t>(c)] & kFlowInd;
}
inline bool is_word(char c) {
  return kClass[static_cast<uint8_t>(c)] & kWord;
}
inline bool is_uri(char c) {
  return (kClass[static_cast<uint8_t>(c)] & kUri) || static_cast<uint8_t>(c) >= 0x80;
}
inline bool is_hex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
inline int hex_value(char c) {
  return c <= '9' ? c - '0' : (c <= 'F' ? c - 'A' + 10 : c - 'a' + 10);
}
inline bool is_continuation(char c) {
  return (static_cast<uint8_t>(c) & 0xC0) == 0x80;
}

/// Number of bytes of the UTF-8 sequence led by `c` (1 for continuation bytes,
/// which only occur in validated input as part of a sequence).
inline int utf8_width(char c) {
  uint8_t b = static_cast<uint8_t>(c);
  return b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
}

/// Characters in `n` bytes of valid UTF-8: the bytes that are not continuations.
inline uint64_t count_chars(const char* p, size_t n) {
  uint64_t count = n;
  size_t i = 0;
  // PERF: eight bytes at a time; a continuation byte has bit 7 set and bit 6 clear.
  for (; i + 8 <= n; i += 8) {
    uint64_t w;
    std::memcpy(&w, p + i, 8);
    uint64_t cont = w & ~(w << 1) & 0x8080808080808080ULL;
    count -= ((cont >> 7) * 0x0101010101010101ULL) >> 56;
  }
  for (; i < n; ++i) count -= is_continuation(p[i]);
  return count;
}

}  // namespace korvel::parser::detail
