#include "parser/utf8.h"

#include <cstring>

#include "common/utf8_decode.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace korvel::parser::detail {

namespace {

// ASCII bytes allowed in YAML text: tab, LF, CR and 0x20..0x7E.
constexpr bool ascii_ok(uint8_t b) {
  return b == 0x09 || b == 0x0A || b == 0x0D || (b >= 0x20 && b < 0x7F);
}

// PERF: eight bytes checked with a few word operations: all must be
// printable ASCII, tab, LF or CR. Every per-byte sum below stays under 0x100,
// so no carry crosses into the next byte and the flags are exact.
inline bool eight_plain_ascii(const unsigned char* p) {
  uint64_t w;
  std::memcpy(&w, p, 8);
  constexpr uint64_t kOnes = 0x0101010101010101ULL;
  constexpr uint64_t kHigh = 0x8080808080808080ULL;
  constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;
  if (w & kHigh) return false;
  uint64_t ge20 = (w + kOnes * 0x60) & kHigh;  // byte >= 0x20
  uint64_t del = (w + kOnes) & kHigh;          // byte == 0x7F
  auto equals = [&](uint8_t c) {
    uint64_t t = w ^ (kOnes * c);
    return ~((t + kLow7) | t) & kHigh;  // byte == c
  };
  uint64_t control = ~ge20 & kHigh & ~(equals('\n') | equals('\t') | equals('\r'));
  return (control | del) == 0;
}

#if defined(__SSE2__)
// PERF: sixteen bytes per step with SSE2 (part of every x86-64), the same
// test as eight_plain_ascii. A byte is printable ASCII exactly when one more
// than it, as a signed byte, exceeds 0x20: 0x7F and every byte from 0x80
// wrap to negative values.
inline __m128i sixteen_printable(__m128i v) {
  return _mm_cmpgt_epi8(_mm_add_epi8(v, _mm_set1_epi8(1)), _mm_set1_epi8(0x20));
}

/// All ones in the lanes of bytes that are allowed: printable, tab, LF, CR.
inline __m128i sixteen_allowed(const unsigned char* p) {
  __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  __m128i breaks =
      _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\n')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\r')));
  return _mm_or_si128(_mm_or_si128(sixteen_printable(v), breaks),
                      _mm_cmpeq_epi8(v, _mm_set1_epi8('\t')));
}

/// The same allowing only LF among the control characters: fewer vector
/// operations, and tabs and CRs are rare (a block that has them takes the
/// full test).
inline __m128i sixteen_allowed_lf(const unsigned char* p) {
  __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  return _mm_or_si128(sixteen_printable(v), _mm_cmpeq_epi8(v, _mm_set1_epi8('\n')));
}

inline bool sixteen_plain_ascii(const unsigned char* p) {
  return _mm_movemask_epi8(sixteen_allowed(p)) == 0xFFFF;
}

[[gnu::noinline]] bool sixty_four_plain_ascii_full(const unsigned char* p) {
  __m128i ok = _mm_and_si128(_mm_and_si128(sixteen_allowed(p), sixteen_allowed(p + 16)),
                             _mm_and_si128(sixteen_allowed(p + 32), sixteen_allowed(p + 48)));
  return _mm_movemask_epi8(ok) == 0xFFFF;
}

// PERF: long runs of plain ASCII are the common case; four vectors share one
// mask extraction and one branch.
inline bool sixty_four_plain_ascii(const unsigned char* p) {
  __m128i ok = _mm_and_si128(_mm_and_si128(sixteen_allowed_lf(p), sixteen_allowed_lf(p + 16)),
                             _mm_and_si128(sixteen_allowed_lf(p + 32), sixteen_allowed_lf(p + 48)));
  if (_mm_movemask_epi8(ok) == 0xFFFF) [[likely]]
    return true;
  return sixty_four_plain_ascii_full(p);
}
#endif

}  // namespace

Utf8Check check_utf8(const char* text, size_t n, bool at_end) {
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  size_t i = 0;
  bool ascii = true;
  while (i < n) {
#if defined(__SSE2__)
    while (i + 64 <= n && sixty_four_plain_ascii(p + i)) i += 64;
    while (i + 16 <= n && sixteen_plain_ascii(p + i)) i += 16;
    if (i == n) break;
#endif
    if (i + 8 <= n && eight_plain_ascii(p + i)) {
      i += 8;
      continue;
    }
    uint8_t b = p[i];
    if (b < 0x80) {
      if (!ascii_ok(b)) return {i, ErrorCode::CONTROL_CHARACTER, ascii};
      ++i;
      continue;
    }
    ascii = false;
    const korvel::detail::Utf8Char c = korvel::detail::decode_utf8(p + i, n - i);
    using enum korvel::detail::Utf8Status;
    switch (c.status) {
      case Ok:
        break;
      case BadLead:
        return {i, ErrorCode::INVALID_LEADING_UTF8_OCTET, ascii};
      case BadContinuation:
        return {i, ErrorCode::INVALID_TRAILING_UTF8_OCTET, ascii};
      case Truncated:
        // The next chunk may complete the sequence.
        if (at_end) return {i, ErrorCode::INCOMPLETE_UTF8_SEQUENCE, ascii};
        return {i, std::nullopt, ascii};
      case Overlong:
        return {i, ErrorCode::OVERLONG_UTF8_SEQUENCE, ascii};
      case Surrogate:
      case TooLarge:
        return {i, ErrorCode::INVALID_UNICODE_CHARACTER, ascii};
    }
    if ((c.cp < 0xA0 && c.cp != 0x85) || c.cp == 0xFFFE || c.cp == 0xFFFF)
      return {i, ErrorCode::CONTROL_CHARACTER, ascii};
    i += c.length;
  }
  return {n, std::nullopt, ascii};
}

}  // namespace korvel::parser::detail
