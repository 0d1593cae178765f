/*
 * Resolves scalar text to null, bool, int, big int, float or string under the failsafe, JSON, core
 * or YAML 1.1 schema, or passes it to a custom schema. resolve_builtin trims outer white space
 * only when an end byte could be space, then dispatches. The yaml11 resolver checks its extra
 * short words and falls back to core. Core filters by first byte, then tries words, prefixed
 * integers, floats and decimal integers. Text that matches nothing becomes a string.
 */
#include "korvel/schema/resolve.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>

#include "common/unicode_space.h"

namespace korvel::schema {

namespace {

// ===========================================================================
// Words
// ===========================================================================

enum class Word : uint8_t { None, Null, True, False, PosInf, NegInf, NaN };

// The three spellings of `lower` accepted by YAML: lower, Capitalised, UPPER.
bool is_word(std::string_view t, std::string_view lower) {
  // Lengths must match, so "nulls" never matches. "Null" and "NULL" pass, but "NuLL" fails both
  // the capitalised and upper tests.
  if (t.size() != lower.size()) return false;
  if (t == lower) return true;
  // Capitalised: first letter upper, rest lower. UPPER: all upper.
  bool capital = true;
  bool upper = true;
  for (size_t i = 0; i < t.size(); ++i) {
    char l = lower[i];
    // Subtracting 32 uppercases an ASCII letter; a non-letter such as '.' is compared unchanged in
    // both spellings.
    char u = (l >= 'a' && l <= 'z') ? static_cast<char>(l - 32) : l;
    if (t[i] != u) upper = false;
    if (t[i] != (i == 0 ? u : l)) capital = false;
  }
  return capital || upper;
}

// Core words of the rules "null/true/false/.inf/.nan".
Word core_word(std::string_view t) {
  // Callers ensure t is non-empty. NaN and inf accept only three exact spellings, so "Nan" stays a
  // string, and a '+' needs the dot: "+inf" is no word, though "inf" and "-inf" are.
  switch (t[0]) {
    case 'n':
    case 'N':
      if (is_word(t, "null")) return Word::Null;
      if (t == "nan" || t == "NaN" || t == "NAN") return Word::NaN;
      return Word::None;
    case 't':
    case 'T':
      return is_word(t, "true") ? Word::True : Word::None;
    case 'f':
    case 'F':
      return is_word(t, "false") ? Word::False : Word::None;
    case 'i':
    case 'I':
      return (t == "inf" || t == "Inf" || t == "INF") ? Word::PosInf : Word::None;
    case '.':
      if (t == ".inf" || t == ".Inf" || t == ".INF") return Word::PosInf;
      if (t == ".nan" || t == ".NaN" || t == ".NAN") return Word::NaN;
      return Word::None;
    case '+':
      return (t == "+.inf" || t == "+.Inf" || t == "+.INF") ? Word::PosInf : Word::None;
    case '-':
      if (t == "-.inf" || t == "-.Inf" || t == "-.INF" || t == "-inf" || t == "-Inf" ||
          t == "-INF") {
        return Word::NegInf;
      }
      return Word::None;
    default:
      return Word::None;
  }
}

ScalarValue word_value(Word w) {
  switch (w) {
    case Word::Null:
      return ScalarValue::null();
    case Word::True:
      return ScalarValue::of_bool(true);
    case Word::False:
      return ScalarValue::of_bool(false);
    case Word::PosInf:
      return ScalarValue::of_float(std::numeric_limits<double>::infinity());
    case Word::NegInf:
      return ScalarValue::of_float(-std::numeric_limits<double>::infinity());
    case Word::NaN:
      return ScalarValue::of_float(std::numeric_limits<double>::quiet_NaN());
    case Word::None:
      break;
  }
  return ScalarValue::str();
}

// ===========================================================================
// Numbers
// ===========================================================================

int digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  // 99 exceeds every base, so any non-digit byte, including a sign after the first byte, fails the
  // d >= base test.
  return 99;
}

// An optional sign then one or more digits of `base`. Fits in int64: Int;
// larger: BigInt with its digits as written; bad syntax: nullopt.
std::optional<ScalarValue> parse_integer(std::string_view s, int base) {
  bool negative = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return std::nullopt;
  uint64_t magnitude = 0;
  bool overflow = false;
  const uint64_t limit = std::numeric_limits<uint64_t>::max();
  for (char c : s) {
    int d = digit_value(c);
    if (d >= base) return std::nullopt;
    if (!overflow) {
      // Checks that magnitude * base + d cannot pass UINT64_MAX before computing it. After an
      // overflow the loop still validates the remaining digits but stops accumulating.
      if (magnitude > (limit - static_cast<uint64_t>(d)) / static_cast<uint64_t>(base)) {
        overflow = true;
      } else {
        magnitude = magnitude * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
      }
    }
  }
  constexpr uint64_t kMaxPositive = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
  if (!overflow) {
    if (!negative && magnitude <= kMaxPositive) {
      return ScalarValue::of_int(static_cast<int64_t>(magnitude));
    }
    // A negative magnitude may be one more than INT64_MAX: "-9223372036854775808" maps straight to
    // INT64_MIN, since negating 2^63 as int64 would overflow.
    if (negative && magnitude <= kMaxPositive + 1) {
      return ScalarValue::of_int(magnitude == kMaxPositive + 1 ? std::numeric_limits<int64_t>::min()
                                                               : -static_cast<int64_t>(magnitude));
    }
  }
  // Reached for magnitudes beyond the int64 range. The kept digits stay in their original base,
  // with a leading '-' when negative.
  s.remove_prefix(s.find_first_not_of('0'));  // not all zeros: zero fits in int64
  std::string digits;
  digits.reserve(s.size() + 1);
  if (negative) digits.push_back('-');
  digits.append(s);
  return ScalarValue::of_big_int(std::move(digits), static_cast<uint8_t>(base));
}

// Float syntax: [sign] (digits [. digits*] | . digits) [(e|E) [sign] digits].
bool is_float_syntax(std::string_view t) {
  size_t i = 0;
  size_t n = t.size();
  if (i < n && (t[i] == '+' || t[i] == '-')) ++i;
  size_t int_digits = 0;
  while (i < n && t[i] >= '0' && t[i] <= '9') ++i, ++int_digits;
  size_t frac_digits = 0;
  if (i < n && t[i] == '.') {
    ++i;
    while (i < n && t[i] >= '0' && t[i] <= '9') ++i, ++frac_digits;
  }
  // A lone sign or a bare "." has no digits and is rejected, while "1." and ".5" are accepted.
  if (int_digits == 0 && frac_digits == 0) return false;
  if (i < n && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < n && (t[i] == '+' || t[i] == '-')) ++i;
    size_t exp_digits = 0;
    while (i < n && t[i] >= '0' && t[i] <= '9') ++i, ++exp_digits;
    // An exponent marker needs digits after its optional sign: "1e" and "1e+" are not floats.
    if (exp_digits == 0) return false;
  }
  // Any leftover byte, such as a second '.', rejects the whole text.
  return i == n;
}

std::optional<ScalarValue> parse_float(std::string_view t) {
  if (!is_float_syntax(t)) return std::nullopt;
  std::string_view body = t;
  // from_chars takes a leading '-' but not '+', so only '+' is stripped. The syntax check
  // guarantees body is not empty.
  if (body[0] == '+') body.remove_prefix(1);
  double value = 0.0;
  auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), value);
  // from_chars leaves value unmodified when out of range, so strtod, which needs a NUL-terminated
  // string, is run on a copy.
  if (ec == std::errc::result_out_of_range) {
    // Underflow gives ±0, overflow ±infinity: the nearest doubles.
    std::string copy(body);
    value = std::strtod(copy.c_str(), nullptr);
  } else if (ec != std::errc() || end != body.data() + body.size()) {
    return std::nullopt;
  }
  return ScalarValue::of_float(value);
}

bool has_float_marker(std::string_view t) {
  return t.find_first_of(".eE") != std::string_view::npos;
}

// Core rules 4 to 8 (json uses 6 to 8).
ScalarValue resolve_number(std::string_view t, bool prefixed_ints) {
  // With prefixed_ints, "0o17" is 15 and "0x1F" is 31. A bad prefix such as "0x" or "0xG" falls
  // through, fails both later parses and becomes a string.
  if (prefixed_ints && t.size() >= 2 && t[0] == '0') {
    if (t[1] == 'o' || t[1] == 'O') {
      if (auto v = parse_integer(t.substr(2), 8)) return *v;
    } else if (t[1] == 'x' || t[1] == 'X') {
      if (auto v = parse_integer(t.substr(2), 16)) return *v;
    }
  }
  // Any '.', 'e' or 'E' goes to the float parser first, so "1e3" is the float 1000.0. If the float
  // parse fails, base-10 integer parsing also rejects those bytes.
  if (has_float_marker(t)) {
    if (auto v = parse_float(t)) return *v;
  }
  if (auto v = parse_integer(t, 10)) return *v;
  return ScalarValue::str();
}

// First bytes that can start anything but a string under core.
constexpr std::array<bool, 256> make_core_start() {
  std::array<bool, 256> table{};
  // Sign, dot, digits, '~', and the first letters of null/nan, inf, true and false in both cases.
  for (char c : std::string_view("+-.0123456789FINTfint~"))
    table[static_cast<unsigned char>(c)] = true;
  return table;
}
constexpr std::array<bool, 256> kCoreStart = make_core_start();

ScalarValue resolve_core(std::string_view t) {
  if (t.empty()) return ScalarValue::null();
  if (!kCoreStart[static_cast<unsigned char>(t[0])]) [[likely]] {
    return ScalarValue::str();
  }
  if (t.size() == 1 && t[0] == '~') return ScalarValue::null();
  Word w = core_word(t);
  if (w != Word::None) return word_value(w);
  unsigned char c = static_cast<unsigned char>(t[0]);
  // Every letter in the table is at or above 'A', and so is '~' (0x7E). No number starts with one,
  // so "Nope" and "~x" end here as strings.
  if (c >= 'A') return ScalarValue::str();  // letters that matched no word
  return resolve_number(t, /*prefixed_ints=*/true);
}

ScalarValue resolve_json(std::string_view t) {
  // Empty text, "~" and all three spellings of null, true and false are accepted here, not only
  // lowercase.
  if (t.empty() || t == "~") return ScalarValue::null();
  if (is_word(t, "null")) return ScalarValue::null();
  if (is_word(t, "true")) return ScalarValue::of_bool(true);
  if (is_word(t, "false")) return ScalarValue::of_bool(false);
  unsigned char c = static_cast<unsigned char>(t[0]);
  bool numeric_start = (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
  if (!numeric_start) return ScalarValue::str();  // includes inf/nan words
  Word w = core_word(t);
  // Sign- or dot-led spellings such as "-.inf" and ".nan" start like numbers but become strings.
  if (w == Word::PosInf || w == Word::NegInf || w == Word::NaN) return ScalarValue::str();
  if (t.size() >= 2 && t[0] == '0' && (t[1] == 'o' || t[1] == 'O' || t[1] == 'x' || t[1] == 'X')) {
    return ScalarValue::str();
  }
  return resolve_number(t, /*prefixed_ints=*/false);
}

ScalarValue resolve_yaml11(std::string_view t) {
  // No YAML 1.1 word here is longer than five bytes ("false"), so longer text goes straight to
  // core.
  if (t.size() > 5) return resolve_core(t);
  if (t.empty() || t == "~") return ScalarValue::null();
  switch (t[0]) {
    case 'n':
    case 'N':
      if (is_word(t, "null")) return ScalarValue::null();
      // Single letters y/Y/n/N and yes, no, on, off in the three spellings are booleans. Anything
      // unmatched, such as "Off!" or "12", falls back to core.
      if (t == "n" || t == "N" || is_word(t, "no")) return ScalarValue::of_bool(false);
      break;
    case 'y':
    case 'Y':
      if (t == "y" || t == "Y" || is_word(t, "yes")) return ScalarValue::of_bool(true);
      break;
    case 'o':
    case 'O':
      if (is_word(t, "on")) return ScalarValue::of_bool(true);
      if (is_word(t, "off")) return ScalarValue::of_bool(false);
      break;
    case 't':
    case 'T':
      if (is_word(t, "true")) return ScalarValue::of_bool(true);
      break;
    case 'f':
    case 'F':
      if (is_word(t, "false")) return ScalarValue::of_bool(false);
      break;
    default:
      break;
  }
  return resolve_core(t);
}

}  // namespace

std::string_view trim_unicode_space(std::string_view text) {
  return korvel::detail::trim_unicode_space(text);
}

ScalarValue resolve_builtin(BuiltinSchema schema, std::string_view text) {
  std::string_view t = text;
  // PERF: plain scalars from the parser never carry outer white space; the
  // full trim runs only when an end byte could be one.
  if (!t.empty()) {
    unsigned char first = static_cast<unsigned char>(t.front());
    unsigned char last = static_cast<unsigned char>(t.back());
    // " abc" is trimmed while "abc" skips the call. Text that trims to empty is null under json,
    // core and yaml11, but a string under failsafe.
    if (first <= ' ' || first >= 0x80 || last <= ' ' || last >= 0x80) t = trim_unicode_space(t);
  }
  switch (schema) {
    case BuiltinSchema::Failsafe:
      return ScalarValue::str();
    case BuiltinSchema::Json:
      return resolve_json(t);
    case BuiltinSchema::Core:
      return resolve_core(t);
    case BuiltinSchema::Yaml11:
      return resolve_yaml11(t);
  }
  // Reached only for a schema value outside the four enumerators, which then resolves as a string.
  return ScalarValue::str();
}

ScalarValue resolve_scalar(const SchemaHandle& schema, std::string_view text) {
  // A custom schema gets the untrimmed text; only builtin resolution trims.
  if (const CustomSchema* custom = schema.custom()) return custom->resolve(text);
  return resolve_builtin(schema.builtin(), text);
}

}  // namespace korvel::schema
