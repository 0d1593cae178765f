// Full Unicode lower-casing. See unicode_lower.h.
#include "korvel/common/unicode_lower.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "common/utf8_decode.h"
#include "common/utf8_encode.h"

namespace korvel::detail {
namespace {

using korvel::detail::append_utf8;
using korvel::detail::decode_utf8;
using korvel::detail::utf8_start_before;
using korvel::detail::Utf8Char;

// ---------------------------------------------------------------------------
// Lower-case mapping table
// ---------------------------------------------------------------------------

enum class Parity : uint8_t { All, Even, Odd };

// Code points first..last (restricted to one parity) map to cp + delta.
struct CaseRange {
  char32_t first;
  char32_t last;
  // Added to each code point of the range that matches `parity`; negative where the small letters
  // lie below the capitals, as in Greek Extended.
  int32_t delta;
  // Even and Odd serve blocks where capitals and small letters alternate: in {0x0100, 0x012F, 1,
  // E} U+0100 maps to U+0101, and U+0101 itself, being odd, is left as it is.
  Parity parity;
};

// The delta from a capital to its small letter, so a row shows both code points: to(0x00FF,
// 0x0178) is 255 - 376 = -121.
constexpr int32_t to(char32_t lower, char32_t upper) {
  return static_cast<int32_t>(lower) - static_cast<int32_t>(upper);
}

// Short names keep the table rows on one line.
constexpr Parity A = Parity::All;
constexpr Parity E = Parity::Even;
constexpr Parity O = Parity::Odd;

// Sorted by `first`, non-overlapping. U+0130 is handled separately (it maps
// to two code points) and U+03A3 is adjusted for the final form of sigma.
constexpr CaseRange kLowerRanges[] = {
    // Basic Latin, Latin-1
    {0x0041, 0x005A, 32, A},
    {0x00C0, 0x00D6, 32, A},
    {0x00D8, 0x00DE, 32, A},
    // Latin Extended-A
    {0x0100, 0x012F, 1, E},
    {0x0132, 0x0137, 1, E},
    {0x0139, 0x0148, 1, O},
    {0x014A, 0x0177, 1, E},
    {0x0178, 0x0178, to(0x00FF, 0x0178), A},
    {0x0179, 0x017E, 1, O},
    // Latin Extended-B
    {0x0181, 0x0181, to(0x0253, 0x0181), A},
    {0x0182, 0x0185, 1, E},
    {0x0186, 0x0186, to(0x0254, 0x0186), A},
    {0x0187, 0x0187, 1, A},
    {0x0189, 0x018A, to(0x0256, 0x0189), A},
    {0x018B, 0x018B, 1, A},
    {0x018E, 0x018E, to(0x01DD, 0x018E), A},
    {0x018F, 0x018F, to(0x0259, 0x018F), A},
    {0x0190, 0x0190, to(0x025B, 0x0190), A},
    {0x0191, 0x0191, 1, A},
    {0x0193, 0x0193, to(0x0260, 0x0193), A},
    {0x0194, 0x0194, to(0x0263, 0x0194), A},
    {0x0196, 0x0196, to(0x0269, 0x0196), A},
    {0x0197, 0x0197, to(0x0268, 0x0197), A},
    {0x0198, 0x0198, 1, A},
    {0x019C, 0x019C, to(0x026F, 0x019C), A},
    {0x019D, 0x019D, to(0x0272, 0x019D), A},
    {0x019F, 0x019F, to(0x0275, 0x019F), A},
    {0x01A0, 0x01A5, 1, E},
    {0x01A6, 0x01A6, to(0x0280, 0x01A6), A},
    {0x01A7, 0x01A7, 1, A},
    {0x01A9, 0x01A9, to(0x0283, 0x01A9), A},
    {0x01AC, 0x01AC, 1, A},
    {0x01AE, 0x01AE, to(0x0288, 0x01AE), A},
    {0x01AF, 0x01AF, 1, A},
    {0x01B1, 0x01B2, to(0x028A, 0x01B1), A},
    {0x01B3, 0x01B5, 1, O},
    {0x01B7, 0x01B7, to(0x0292, 0x01B7), A},
    {0x01B8, 0x01B8, 1, A},
    {0x01BC, 0x01BC, 1, A},
    {0x01C4, 0x01C4, 2, A},
    {0x01C5, 0x01C5, 1, A},
    {0x01C7, 0x01C7, 2, A},
    {0x01C8, 0x01C8, 1, A},
    {0x01CA, 0x01CA, 2, A},
    {0x01CB, 0x01DC, 1, O},
    {0x01DE, 0x01EF, 1, E},
    {0x01F1, 0x01F1, 2, A},
    {0x01F2, 0x01F4, 1, E},
    {0x01F6, 0x01F6, to(0x0195, 0x01F6), A},
    {0x01F7, 0x01F7, to(0x01BF, 0x01F7), A},
    {0x01F8, 0x021F, 1, E},
    {0x0220, 0x0220, to(0x019E, 0x0220), A},
    {0x0222, 0x0233, 1, E},
    {0x023A, 0x023A, to(0x2C65, 0x023A), A},
    {0x023B, 0x023B, 1, A},
    {0x023D, 0x023D, to(0x019A, 0x023D), A},
    {0x023E, 0x023E, to(0x2C66, 0x023E), A},
    {0x0241, 0x0241, 1, A},
    {0x0243, 0x0243, to(0x0180, 0x0243), A},
    {0x0244, 0x0244, to(0x0289, 0x0244), A},
    {0x0245, 0x0245, to(0x028C, 0x0245), A},
    {0x0246, 0x024F, 1, E},
    // Greek and Coptic
    {0x0370, 0x0373, 1, E},
    {0x0376, 0x0376, 1, A},
    {0x037F, 0x037F, to(0x03F3, 0x037F), A},
    {0x0386, 0x0386, to(0x03AC, 0x0386), A},
    {0x0388, 0x038A, 37, A},
    {0x038C, 0x038C, 64, A},
    {0x038E, 0x038F, 63, A},
    {0x0391, 0x03A1, 32, A},
    {0x03A3, 0x03AB, 32, A},
    {0x03CF, 0x03CF, to(0x03D7, 0x03CF), A},
    {0x03D8, 0x03EF, 1, E},
    {0x03F4, 0x03F4, to(0x03B8, 0x03F4), A},
    {0x03F7, 0x03F7, 1, A},
    {0x03F9, 0x03F9, to(0x03F2, 0x03F9), A},
    {0x03FA, 0x03FA, 1, A},
    {0x03FD, 0x03FF, to(0x037B, 0x03FD), A},
    // Cyrillic, Cyrillic Supplement
    {0x0400, 0x040F, 80, A},
    {0x0410, 0x042F, 32, A},
    {0x0460, 0x0481, 1, E},
    {0x048A, 0x04BF, 1, E},
    {0x04C0, 0x04C0, 15, A},
    {0x04C1, 0x04CE, 1, O},
    {0x04D0, 0x052F, 1, E},
    // Armenian
    {0x0531, 0x0556, 48, A},
    // Georgian
    {0x10A0, 0x10C5, to(0x2D00, 0x10A0), A},
    {0x10C7, 0x10C7, to(0x2D27, 0x10C7), A},
    {0x10CD, 0x10CD, to(0x2D2D, 0x10CD), A},
    // Cherokee
    {0x13A0, 0x13EF, to(0xAB70, 0x13A0), A},
    {0x13F0, 0x13F5, 8, A},
    // Georgian Mtavruli
    {0x1C90, 0x1CBA, to(0x10D0, 0x1C90), A},
    {0x1CBD, 0x1CBF, to(0x10FD, 0x1CBD), A},
    // Latin Extended Additional
    {0x1E00, 0x1E95, 1, E},
    {0x1E9E, 0x1E9E, to(0x00DF, 0x1E9E), A},
    {0x1EA0, 0x1EFF, 1, E},
    // Greek Extended
    {0x1F08, 0x1F0F, -8, A},
    {0x1F18, 0x1F1D, -8, A},
    {0x1F28, 0x1F2F, -8, A},
    {0x1F38, 0x1F3F, -8, A},
    {0x1F48, 0x1F4D, -8, A},
    {0x1F59, 0x1F5F, -8, O},
    {0x1F68, 0x1F6F, -8, A},
    {0x1F88, 0x1F8F, -8, A},
    {0x1F98, 0x1F9F, -8, A},
    {0x1FA8, 0x1FAF, -8, A},
    {0x1FB8, 0x1FB9, -8, A},
    {0x1FBA, 0x1FBB, to(0x1F70, 0x1FBA), A},
    {0x1FBC, 0x1FBC, -9, A},
    {0x1FC8, 0x1FCB, to(0x1F72, 0x1FC8), A},
    {0x1FCC, 0x1FCC, -9, A},
    {0x1FD8, 0x1FD9, -8, A},
    {0x1FDA, 0x1FDB, to(0x1F76, 0x1FDA), A},
    {0x1FE8, 0x1FE9, -8, A},
    {0x1FEA, 0x1FEB, to(0x1F7A, 0x1FEA), A},
    {0x1FEC, 0x1FEC, -7, A},
    {0x1FF8, 0x1FF9, to(0x1F78, 0x1FF8), A},
    {0x1FFA, 0x1FFB, to(0x1F7C, 0x1FFA), A},
    {0x1FFC, 0x1FFC, -9, A},
    // Letter-like symbols, number forms, enclosed letters
    {0x2126, 0x2126, to(0x03C9, 0x2126), A},
    {0x212A, 0x212A, to(0x006B, 0x212A), A},
    {0x212B, 0x212B, to(0x00E5, 0x212B), A},
    {0x2132, 0x2132, to(0x214E, 0x2132), A},
    {0x2160, 0x216F, 16, A},
    {0x2183, 0x2183, 1, A},
    {0x24B6, 0x24CF, 26, A},
    // Full-width Latin
    {0xFF21, 0xFF3A, 32, A},
    // Deseret
    {0x10400, 0x10427, 40, A},
};

// Checked at compile time: ranges ascend without overlap, which the binary search in simple_lower
// relies on, and none is empty.
constexpr bool ranges_sorted() {
  for (std::size_t i = 1; i < std::size(kLowerRanges); ++i) {
    if (kLowerRanges[i - 1].last >= kLowerRanges[i].first) return false;
  }
  for (const CaseRange& r : kLowerRanges) {
    if (r.first > r.last) return false;
  }
  return true;
}
static_assert(ranges_sorted(), "lower-case ranges must be sorted and disjoint");

// One code point to one code point, from the table alone and without context; case forms that need
// more are handled in to_lower.
char32_t simple_lower(char32_t cp) noexcept {
  if (cp < 0x80) return (cp >= 'A' && cp <= 'Z') ? cp + 32 : cp;  // PERF: ASCII fast path
  const auto* end = std::end(kLowerRanges);
  // upper_bound gives the first range that starts after cp, so only the range just before it can
  // hold cp. Example: 0x0133 lands after {0x0132, 0x0137, 1, E}, is odd, and comes back unchanged.
  const auto* it = std::upper_bound(std::begin(kLowerRanges), end, cp,
                                    [](char32_t c, const CaseRange& r) { return c < r.first; });
  // cp lies below the first range.
  if (it == std::begin(kLowerRanges)) return cp;
  const CaseRange& r = *(it - 1);
  // cp falls in a gap after the range.
  if (cp > r.last) return cp;
  if (r.parity == Parity::Even && (cp & 1) != 0) return cp;
  if (r.parity == Parity::Odd && (cp & 1) == 0) return cp;
  // Example: U+0391 in {0x0391, 0x03A1, 32, A} becomes U+03B1.
  return static_cast<char32_t>(static_cast<int32_t>(cp) + r.delta);
}

// ---------------------------------------------------------------------------
// Final sigma
// ---------------------------------------------------------------------------

// Approximations of the Cased and Case_Ignorable properties, good enough to
// tell whether a capital sigma ends a word in the scripts the table covers.
bool is_cased(char32_t cp) noexcept {
  // Anything the table lowers is a capital and so cased, and U+0130, absent from the table, is
  // added by hand; small letters and modifier letters come from the spans below.
  if (simple_lower(cp) != cp || cp == 0x0130) return true;
  struct Span {
    char32_t first, last;
  };
  static constexpr Span kLowerLetters[] = {
      {0x0061, 0x007A}, {0x00AA, 0x00AA}, {0x00B5, 0x00B5}, {0x00BA, 0x00BA},   {0x00DF, 0x00F6},
      {0x00F8, 0x024F}, {0x0250, 0x02B8}, {0x02C0, 0x02C1}, {0x02E0, 0x02E4},   {0x0371, 0x0373},
      {0x0377, 0x0377}, {0x037A, 0x037D}, {0x0390, 0x0390}, {0x03AC, 0x03CE},   {0x03D0, 0x03F5},
      {0x03F8, 0x03FC}, {0x0430, 0x045F}, {0x0461, 0x052F}, {0x0560, 0x0588},   {0x10D0, 0x10FF},
      {0x13F8, 0x13FD}, {0x1D00, 0x1DBF}, {0x1E01, 0x1FFC}, {0x2170, 0x217F},   {0x24D0, 0x24E9},
      {0x2D00, 0x2D2D}, {0xAB70, 0xABBF}, {0xFF41, 0xFF5A}, {0x10428, 0x1044F},
  };
  // A linear scan over a short list, reached only when a capital sigma is tested.
  return std::any_of(std::begin(kLowerLetters), std::end(kLowerLetters),
                     [cp](const Span& s) { return cp >= s.first && cp <= s.last; });
}

bool is_case_ignorable(char32_t cp) noexcept {
  // Apostrophe, full stop, colon, spacing accents, soft hyphen, middle dot, the combining marks
  // U+0300..U+036F, single quotation marks and two dot punctuation marks: these are skipped when
  // looking for the letters around a sigma.
  return cp == 0x0027 || cp == 0x002E || cp == 0x003A || cp == 0x005E || cp == 0x0060 ||
         cp == 0x00A8 || cp == 0x00AD || cp == 0x00AF || cp == 0x00B4 || cp == 0x00B7 ||
         cp == 0x00B8 || (cp >= 0x0300 && cp <= 0x036F) || cp == 0x2018 || cp == 0x2019 ||
         cp == 0x2024 || cp == 0x2027;
}

// A capital sigma at byte `i` (2 bytes long) takes its final form when a
// cased letter precedes it and none follows, skipping case-ignorable marks
// in both directions.
bool is_final_sigma(std::string_view s, std::size_t i) noexcept {
  // Walks back one character at a time; the nearest character that is not case-ignorable decides,
  // and reaching the start of the text without one leaves cased_before false.
  bool cased_before = false;
  for (std::size_t p = i; p > 0;) {
    p = utf8_start_before(s, p);
    const char32_t cp = decode_utf8(s, p).cp;
    if (is_case_ignorable(cp)) continue;
    cased_before = is_cased(cp);
    break;
  }
  // A sigma with no cased letter before it, such as one starting a word, keeps the ordinary small
  // form.
  if (!cased_before) return false;
  // Starts after the two bytes of U+03A3 (CE A3); the first character that is not case-ignorable
  // must not be cased for the form to be final.
  for (std::size_t p = i + 2; p < s.size();) {
    const Utf8Char d = decode_utf8(s, p);
    p += d.length;
    if (is_case_ignorable(d.cp)) continue;
    return !is_cased(d.cp);
  }
  // Only ignorable marks, or nothing, follow the sigma.
  return true;
}

}  // namespace

// Decodes one character at a time and appends its lower case as UTF-8, so the output length can
// differ from the input: U+0130, two bytes, becomes three.
std::string to_lower(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 1);
  for (std::size_t i = 0; i < text.size();) {
    const Utf8Char d = decode_utf8(text, i);
    // decode_utf8 gives such a byte length 1, so the loop copies it alone and tries the next byte
    // as a fresh start.
    if (!d.ok()) {
      out += text[i];  // not UTF-8: kept as it is
    } else if (d.cp == 0x0130) {
      // U+0130 lowers to two code points, which the one-to-one table cannot express.
      out += 'i';
      append_utf8(out, 0x0307);  // combining dot above keeps the dot of the capital
    } else if (d.cp == 0x03A3 && is_final_sigma(text, i)) {
      append_utf8(out, 0x03C2);
    } else {
      append_utf8(out, simple_lower(d.cp));
    }
    i += d.length;
  }
  return out;
}

}  // namespace korvel::detail
