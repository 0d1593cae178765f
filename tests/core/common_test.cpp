// The rules every reader and writer shares: UTF-8 decoding, Unicode white
// space, the float text and positions in a text.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <string_view>

#include "common/unicode_space.h"
#include "common/utf8_decode.h"
#include "common/utf8_encode.h"
#include "korvel/common/float_text.h"
#include "korvel/common/text_position.h"
#include "korvel/schema/resolve.h"

namespace korvel::detail {
namespace {

using namespace std::string_view_literals;

// The gtest printer escapes non-printable bytes, so failure messages show ill-formed input
// readably.
std::string shown(std::string_view text) {
  return testing::PrintToString(std::string(text));
}

// ===========================================================================
// UTF-8
// ===========================================================================

TEST(Utf8Decode, StatusCodePointAndLength) {
  using enum Utf8Status;
  struct Case {
    std::string_view bytes;
    Utf8Status status;
    uint32_t cp;  // checked when Ok
    uint8_t length;
  };
  // For every failing status, the expected length is 1 and the code point is not checked here; the
  // loop requires U+FFFD instead. In "\xe4\x41", the bad second byte is reported before the
  // missing third.
  const Case cases[] = {
      {"a", Ok, 'a', 1},
      {"\0"sv, Ok, 0, 1},
      {"\x7f", Ok, 0x7F, 1},
      {"\xc2\x80", Ok, 0x80, 2},
      {"\xdf\xbf", Ok, 0x7FF, 2},
      {"\xe0\xa0\x80", Ok, 0x800, 3},
      {"\xe4\xb8\xad", Ok, 0x4E2D, 3},
      {"\xed\x9f\xbf", Ok, 0xD7FF, 3},  // just below the surrogates
      {"\xee\x80\x80", Ok, 0xE000, 3},  // just above them
      {"\xef\xbf\xbf", Ok, 0xFFFF, 3},
      {"\xf0\x90\x80\x80", Ok, 0x10000, 4},
      {"\xf4\x8f\xbf\xbf", Ok, 0x10FFFF, 4},
      {"\xc3\xa9tail", Ok, 0xE9, 2},  // only the first character is read
      {"\x80", BadLead, 0, 1},        // stray continuation
      {"\xbf", BadLead, 0, 1},
      {"\xf8\x88\x80\x80\x80", BadLead, 0, 1},  // five-byte form
      {"\xff", BadLead, 0, 1},
      {"\xc3\x28", BadContinuation, 0, 1},
      {"\xe4\x41\xad", BadContinuation, 0, 1},
      {"\xf0\x9f\x98\x41", BadContinuation, 0, 1},
      {"\xe4\x41", BadContinuation, 0, 1},  // cut short too: the bad byte comes first
      {"\xc3", Truncated, 0, 1},
      {"\xe4\xb8", Truncated, 0, 1},
      {"\xf0\x9f\x98", Truncated, 0, 1},
      {"\xc0\x80", Overlong, 0, 1},  // NUL
      {"\xc1\xbf", Overlong, 0, 1},
      {"\xe0\x9f\xbf", Overlong, 0, 1},
      {"\xf0\x8f\xbf\xbf", Overlong, 0, 1},
      {"\xed\xa0\x80", Surrogate, 0, 1},
      {"\xed\xbf\xbf", Surrogate, 0, 1},
      {"\xf4\x90\x80\x80", TooLarge, 0, 1},
      {"\xf5\x80\x80\x80", TooLarge, 0, 1},
      {"\xf7\xbf\xbf\xbf", TooLarge, 0, 1},
  };
  for (const Case& c : cases) {
    const Utf8Char got = decode_utf8(c.bytes, 0);
    EXPECT_EQ(got.status, c.status) << shown(c.bytes);
    EXPECT_EQ(got.length, c.length) << shown(c.bytes);
    // A failed decode always reports U+FFFD with length 1, whatever its status.
    EXPECT_EQ(got.cp, c.status == Ok ? c.cp : 0xFFFD) << shown(c.bytes);
  }
}

// Well-formed sequences as the Unicode standard tabulates them: the lead
// byte fixes the range of the second byte, later bytes are 80..BF. An
// oracle written apart from the decoder.
size_t well_formed_length(const unsigned char* p, size_t n) {
  const unsigned char lead = p[0];
  if (lead < 0x80) return 1;
  size_t width = 0;
  unsigned char low = 0x80, high = 0xBF;
  // C0 and C1 can only start overlong forms, and F5 and above lie beyond U+10FFFF, so those leads
  // fall to the final else and return 0.
  if (lead >= 0xC2 && lead <= 0xDF) {
    width = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    width = 3;
    // E0 needs a second byte of at least A0 to avoid overlong forms; ED stops at 9F to keep out
    // the surrogates D800..DFFF.
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    width = 4;
    // F0 needs at least 90 to avoid overlong forms; F4 stops at 8F to stay at or below U+10FFFF.
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  // Too few bytes counts as ill-formed, so truncation and a bad second byte both return 0.
  if (n < width || p[1] < low || p[1] > high) return 0;
  for (size_t k = 2; k < width; ++k) {
    if (p[k] < 0x80 || p[k] > 0xBF) return 0;
  }
  return width;
}

// Every sequence of up to three bytes, and four-byte sequences over every
// lead and second byte, decode exactly when the table says they are
// well-formed.
TEST(Utf8Decode, AgreesWithTheTableOfWellFormedSequences) {
  // Fourth bytes are sampled only at the edges of the continuation range 80..BF and just outside
  // it. This keeps the four-byte sweep to 16 × 256 × 256 × 9 cases instead of all 2^32.
  const unsigned char tails[] = {0x00, 0x41, 0x7F, 0x80, 0x9F, 0xA0, 0xBF, 0xC0, 0xFF};
  unsigned char p[4];
  auto agrees = [&](size_t n) {
    const Utf8Char got = decode_utf8(p, n);
    const size_t expected = well_formed_length(p, n);
    // A successful decode must match the table's width; a failed one is right only when the table
    // also says ill-formed.
    return got.ok() ? got.length == expected : expected == 0;
  };
  auto bytes = [&](size_t n) { return shown(std::string_view(reinterpret_cast<char*>(p), n)); };
  for (unsigned a = 0; a < 256; ++a) {
    p[0] = static_cast<unsigned char>(a);
    if (!agrees(1)) FAIL() << bytes(1);
    for (unsigned b = 0; b < 256; ++b) {
      p[1] = static_cast<unsigned char>(b);
      if (!agrees(2)) FAIL() << bytes(2);
      // Leads below E0 never need a third byte, so the deeper loops run only for three- and
      // four-byte leads.
      if (a < 0xE0) continue;
      for (unsigned c = 0; c < 256; ++c) {
        p[2] = static_cast<unsigned char>(c);
        if (!agrees(3)) FAIL() << bytes(3);
        if (a < 0xF0) continue;
        for (unsigned char d : tails) {
          p[3] = d;
          if (!agrees(4)) FAIL() << bytes(4);
        }
      }
    }
  }
}

// Every scalar value except the surrogates is encoded and read back. Because the buffer holds
// exactly one character, the character start found before its end must be offset 0.
TEST(Utf8Decode, EveryCodePointReadsBackFromItsEncoding) {
  std::string bytes;
  for (uint32_t cp = 0; cp <= 0x10FFFF; ++cp) {
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    bytes.clear();
    append_utf8(bytes, cp);
    const Utf8Char got = decode_utf8(bytes, 0);
    ASSERT_TRUE(got.ok()) << cp;
    ASSERT_EQ(got.cp, cp);
    ASSERT_EQ(got.length, bytes.size()) << cp;
    ASSERT_EQ(utf8_start_before(bytes, bytes.size()), 0u) << cp;
  }
}

// A NUL byte is well-formed. A single fault anywhere, including one after valid text, makes the
// whole text invalid.
TEST(Utf8Validation, WholeTexts) {
  struct Case {
    std::string_view text;
    bool valid;
  };
  const Case cases[] = {
      {"", true},
      {"ja_JP.UTF-8", true},
      {"\xc3\xa9\xe4\xb8\xad\xf0\x9f\x98\x80", true},  // é 中 😀
      {"\xef\xbf\xbf", true},                          // U+FFFF
      {"\xf4\x8f\xbf\xbf", true},                      // U+10FFFF
      {"a\0b"sv, true},
      {"\xc0\x80", false},          // overlong NUL
      {"\xc1\xbf", false},          // overlong
      {"\xe0\x9f\xbf", false},      // overlong 3-byte
      {"\xf0\x8f\xbf\xbf", false},  // overlong 4-byte
      {"\xed\xa0\x80", false},      // surrogate U+D800
      {"\xed\xbf\xbf", false},      // surrogate U+DFFF
      {"\xf4\x90\x80\x80", false},  // above U+10FFFF
      {"\xf5\x80\x80\x80", false},
      {"\x80", false},      // stray continuation
      {"\xe4\xb8", false},  // truncated at the end
      {"\xe4\xb8"
       "a",
       false},  // truncated before ASCII
      {"\xff", false},
      {"ok \xc3\xa9 then \xc3", false},  // a fault after valid text
  };
  for (const Case& c : cases) EXPECT_EQ(is_valid_utf8(c.text), c.valid) << shown(c.text);
}

// ===========================================================================
// White space
// ===========================================================================

TEST(UnicodeSpace, CodePointsInAndOut) {
  // The out list includes values next to each member of the in list, such as 0x08, 0x0E, 0x84,
  // 0x86 and 0x1FFF, so an off-by-one range is caught.
  const uint32_t in[] = {0x09,   0x0A,   0x0B,   0x0C,   0x0D,   0x20,   0x85,   0xA0,  0x1680,
                         0x2000, 0x2005, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};
  const uint32_t out[] = {0x00,   0x08,   0x0E,   0x1C,   0x1F,   0x21,   0x7F,    0x84,
                          0x86,   0x9F,   0xA1,   0x180E, 0x1FFF, 0x200B, 0x200C,  0x2027,
                          0x202A, 0x2060, 0x2FFF, 0x3001, 0xFEFF, 0xFFFD, 0x10FFFF};
  std::string text;
  for (uint32_t cp : in) {
    EXPECT_TRUE(is_unicode_space(cp)) << std::hex << cp;
    text.clear();
    append_utf8(text, cp);
    // unicode_space_at gives the byte length of a space starting at the offset, and
    // unicode_space_before the length of one ending there. Both give 0 when there is none, so a
    // one-character text yields either its full size or 0.
    EXPECT_EQ(unicode_space_at(text, 0), text.size()) << std::hex << cp;
    EXPECT_EQ(unicode_space_before(text, text.size()), text.size()) << std::hex << cp;
  }
  for (uint32_t cp : out) {
    EXPECT_FALSE(is_unicode_space(cp)) << std::hex << cp;
    text.clear();
    append_utf8(text, cp);
    EXPECT_EQ(unicode_space_at(text, 0), 0u) << std::hex << cp;
    EXPECT_EQ(unicode_space_before(text, text.size()), 0u) << std::hex << cp;
  }
}

TEST(UnicodeSpace, Trimming) {
  struct Case {
    std::string_view text;
    std::string_view trimmed;
  };
  const Case cases[] = {
      {"", ""},
      {" \t\n\v\f\r", ""},
      {"  ja  ", "ja"},
      {"\xe3\x80\x80ko\xe3\x80\x80", "ko"},                  // U+3000
      {"\xc2\x85\xc2\xa0zh\xe2\x80\xaf\xe2\x80\xa8", "zh"},  // U+0085 U+00A0 / U+202F U+2028
      {"\xe2\x80\x8a"
       "en\xe1\x9a\x80",
       "en"},          // U+200A / U+1680
      {"a b", "a b"},  // inner space kept
      {"\xe2\x80\x8b"
       "en",
       "\xe2\x80\x8b"
       "en"},  // U+200B is not white space
      {"\x1c"
       "en",
       "\x1c"
       "en"},  // nor is an information separator
      // Ill-formed bytes are never white space, and trimming stops there.
      {" \xc2", "\xc2"},
      {"\xa0 x", "\xa0 x"},  // NBSP's last byte alone
      {"x \x80\xa0", "x \x80\xa0"},
      {"\xc0\xa0x\xc0\xa0", "\xc0\xa0x\xc0\xa0"},  // overlong spaces
      {"\xe3\x80 x", "\xe3\x80 x"},                // U+3000 cut short
      {"x\xe2\x80\x80\xe2\x80\x80\x80", "x\xe2\x80\x80\xe2\x80\x80\x80"},
  };
  // Trimming works by whole well-formed characters and stops at the first ill-formed byte from
  // each side. "\xa0 x" stays whole because a lone A0 is a stray continuation, not NBSP. In the
  // last case, the final lone 80 blocks trimming before the two U+2000 spaces are reached.
  for (const Case& c : cases) {
    EXPECT_EQ(trim_unicode_space(c.text), c.trimmed) << shown(c.text);
    // The schema layer's public trim is the same rule.
    EXPECT_EQ(schema::trim_unicode_space(c.text), c.trimmed) << shown(c.text);
  }
}

// ===========================================================================
// Float text
// ===========================================================================

TEST(FloatText, Table) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    double value;
    std::string digits;  // default spelling
    std::string yaml;    // point and dotted non-finite values
  };
  // The default spelling is the shortest digits that read back, written with no exponent and no
  // forced point. The yaml spelling adds ".0" to integral values and dots the non-finite names.
  const Case cases[] = {
      {1.0, "1", "1.0"},
      {1.5, "1.5", "1.5"},
      {100.0, "100", "100.0"},
      {-0.0, "-0", "-0.0"},
      {0.0, "0", "0.0"},
      {0.1, "0.1", "0.1"},
      {0.30000000000000004, "0.30000000000000004", "0.30000000000000004"},
      {1e-7, "0.0000001", "0.0000001"},
      {-2.5e-3, "-0.0025", "-0.0025"},
      {123.456e1, "1234.56", "1234.56"},
      {1e16, "10000000000000000", "10000000000000000.0"},
      {1e22, "10000000000000000000000", "10000000000000000000000.0"},
      // Shortest digits, not the exact binary value 99999999999999991611392.
      {1e23, "1" + std::string(23, '0'), "1" + std::string(23, '0') + ".0"},
      {9223372036854775808.0, "9223372036854776000", "9223372036854776000.0"},
      {1e300, "1" + std::string(300, '0'), "1" + std::string(300, '0') + ".0"},
      {1.7976931348623157e308, "17976931348623157" + std::string(292, '0'),
       "17976931348623157" + std::string(292, '0') + ".0"},
      {5e-324, "0." + std::string(323, '0') + "5", "0." + std::string(323, '0') + "5"},
      {inf, "inf", ".inf"},
      {-inf, "-inf", "-.inf"},
      {nan, "NaN", ".nan"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(float_text(c.value), c.digits) << c.value;
    EXPECT_EQ(float_text(c.value, {.point = true, .dotted_non_finite = true}), c.yaml) << c.value;
    std::string appended = "x";
    // It appends rather than replaces. With only point set, finite values take the yaml spelling
    // and non-finite ones keep the default names.
    append_float_text(appended, c.value, {.point = true});
    EXPECT_EQ(appended, "x" + (std::isfinite(c.value) ? c.yaml : c.digits)) << c.value;
  }
}

// The fewest significant digits that read back as `value`, found by asking
// printf for 1 to 17 of them: an oracle apart from std::to_chars.
int fewest_digits(double value) {
  char buffer[64];
  // "%.*e" with digits - 1 decimals prints exactly `digits` significant digits. The loop stops
  // below 17 because 17 always read back for a double.
  for (int digits = 1; digits < 17; ++digits) {
    std::snprintf(buffer, sizeof buffer, "%.*e", digits - 1, value);
    if (std::strtod(buffer, nullptr) == value) return digits;
  }
  return 17;
}

// Leading and trailing zeros and all non-digits are dropped. For example, "-0.0025" keeps "00025",
// whose nonzero span covers 2 digits. A value with no nonzero digit, such as "0" or "-0", counts
// as 1.
int significant_digits(std::string_view text) {
  std::string digits;
  for (char c : text) {
    if (c >= '0' && c <= '9') digits += c;
  }
  const size_t first = digits.find_first_not_of('0');
  if (first == std::string::npos) return 1;
  return static_cast<int>(digits.find_last_not_of('0') - first + 1);
}

TEST(FloatText, RandomValuesReadBackShortestWithoutExponent) {
  // The seed is put in the trace so a failing run can be repeated with the same values.
  const uint64_t seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937_64 rng(seed);
  for (int i = 0; i < 20000; ++i) {
    // Random bit patterns reach subnormals and every exponent; infinities and NaNs are skipped
    // since they have no digit form.
    uint64_t bits = rng();
    double value;
    std::memcpy(&value, &bits, sizeof value);
    if (!std::isfinite(value)) continue;
    const std::string text = float_text(value);
    ASSERT_EQ(text.find_first_not_of("-0123456789."), std::string::npos) << text;
    double back = 0;
    const auto res = std::from_chars(text.data(), text.data() + text.size(), back);
    ASSERT_EQ(res.ec, std::errc()) << text;
    // Comparing the bits makes -0.0 and 0.0 count as different values.
    ASSERT_EQ(std::memcmp(&back, &value, sizeof value), 0) << text;
    ASSERT_EQ(significant_digits(text), fewest_digits(value)) << text;
    // A trailing zero is allowed only in an integral text without a point, such as "100".
    if (text.find('.') != std::string::npos) {
      ASSERT_NE(text.back(), '0') << text;
    }
    ASSERT_NE(text.back(), '.') << text;
    // With the point, the core schema reads the same double back as a float.
    const std::string yaml = float_text(value, {.point = true});
    const schema::ScalarValue resolved = schema::resolve_builtin(schema::BuiltinSchema::Core, yaml);
    ASSERT_EQ(resolved.kind, schema::ScalarValue::Kind::Float) << yaml;
    ASSERT_EQ(std::memcmp(&resolved.real, &value, sizeof value), 0) << yaml;
  }
}

TEST(TextPosition, CountsCharactersLinesAndColumnsAsTheParser) {
  struct Case {
    std::string_view text;
    uint64_t offset;
    const char* shown;
  };
  const Case cases[] = {
      {"abc", 0, "at char 0 line 1 column 0"},
      {"a: x\nb: y", 8, "at char 8 line 2 column 3"},
      {"a\r\nb", 3, "at char 3 line 2 column 0"},
      {"a\rb", 2, "at char 2 line 2 column 0"},
      {"\xc3\xa9\xc3\xa9: x", 6, "at char 4 line 1 column 4"},
      {"ab", 99, "at char 2 line 1 column 2"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(position_at(c.text, c.offset).describe(), c.shown) << shown(c.text);
  }
}

}  // namespace
}  // namespace korvel::detail
