/*
 * Turns a schema definition's text into a DefinedSchema and resolves scalars under it.
 * parse_schema_definition reads the definition and compiles every rule's pattern into one
 * PatternSet in rule order. It keeps the rules and the patterns side by side, so a match index is
 * also a rule index. resolve tries the patterns on the trimmed text and converts a match with
 * convert_scalar to the rule's type. Otherwise it defers to the base schema, or gives a string
 * when there is no base or the base is failsafe. The helpers are strict parsers for the int, float
 * and bool conversions, each falling back to a string when the text does not fit.
 */
#include "korvel/schema_language/defined_schema.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <utility>

#include "korvel/schema/resolve.h"
#include "schema_language/definition_reader.h"
#include "schema_language/pattern_set.h"

namespace korvel::schema_language {

namespace {

using schema::ScalarValue;

// The bool words are matched exactly, so only these three casings of each count: «yEs» is not a
// bool.
constexpr std::array<std::string_view, 11> kTrueWords = {"y",  "Y",  "yes",  "Yes",  "YES", "on",
                                                         "On", "ON", "true", "True", "TRUE"};
constexpr std::array<std::string_view, 11> kFalseWords = {
    "n", "N", "no", "No", "NO", "off", "Off", "OFF", "false", "False", "FALSE"};

bool one_of(std::string_view text, const std::array<std::string_view, 11>& words) {
  for (std::string_view word : words) {
    if (text == word) return true;
  }
  return false;
}

// Any non-digit gives 99, which is at least every base used here, so read_integer rejects it.
int digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 99;
}

// An optional sign, then one or more digits of `base`, nothing else, within
// the signed 64-bit range.
std::optional<int64_t> read_integer(std::string_view text, int base) {
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  // Accumulated as a negative number: its range holds the smallest int64.
  int64_t value = 0;
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  for (const char c : text) {
    const int digit = digit_value(c);
    if (digit >= base) return std::nullopt;
    // Rejects the digit when value * base - digit would fall below the smallest int64.
    if (value < (kMin + digit) / base) return std::nullopt;
    value = value * base - digit;
  }
  if (negative) return value;
  // Negating the smallest int64 would overflow, so «9223372036854775808» is rejected while
  // «-9223372036854775808» is read.
  if (value == kMin) return std::nullopt;
  return -value;
}

bool equals_ignoring_ascii_case(std::string_view text, std::string_view word) {
  if (text.size() != word.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != word[i]) return false;
  }
  return true;
}

// The power of ten of a decimal text's leading digit, plus one (digits,
// an optional «.» and fraction, an optional exponent; no sign): positive
// for a number of at least 1.
int64_t decimal_magnitude(std::string_view body) {
  // Example: «123.4e2» has exponent 2 and lead 3 (three digits before the point), giving 5, as
  // 12340 is 1.234e4; «0.005» has lead -2, as it is 5e-3.
  const size_t mark = body.find_first_of("eE");
  const std::string_view mantissa = body.substr(0, mark);
  int64_t exponent = 0;
  if (mark != std::string_view::npos) {
    std::string_view digits = body.substr(mark + 1);
    const bool negative = !digits.empty() && digits[0] == '-';
    if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) digits.remove_prefix(1);
    for (const char c : digits) {
      // Clamped at 2^40 so a long exponent cannot overflow; past that point only its sign matters.
      exponent = std::min<int64_t>(exponent * 10 + (c - '0'), int64_t{1} << 40);
    }
    if (negative) exponent = -exponent;
  }
  const size_t point = std::min(mantissa.find('.'), mantissa.size());
  const size_t first = mantissa.find_first_of("123456789");
  // With no nonzero digit the value is zero, and this very low magnitude makes the caller round to
  // zero.
  if (first == std::string_view::npos) return std::numeric_limits<int32_t>::min();
  const int64_t lead = first < point ? static_cast<int64_t>(point - first)
                                     : -static_cast<int64_t>(first - point - 1);
  return lead + exponent;
}

// Decimal syntax: an optional sign, digits with an optional «.» and
// fraction (one side may be empty, not both), an optional exponent; or
// «inf», «infinity», «nan» in any letter case after an optional sign.
std::optional<double> read_float(std::string_view text) {
  std::string_view body = text;
  bool negative = false;
  if (!body.empty() && (body[0] == '+' || body[0] == '-')) {
    negative = body[0] == '-';
    body.remove_prefix(1);
  }
  // Special words are checked after the sign is taken off, so «-Inf» gives negative infinity;
  // «nan» drops any sign.
  if (equals_ignoring_ascii_case(body, "inf") || equals_ignoring_ascii_case(body, "infinity")) {
    return negative ? -std::numeric_limits<double>::infinity()
                    : std::numeric_limits<double>::infinity();
  }
  if (equals_ignoring_ascii_case(body, "nan")) return std::numeric_limits<double>::quiet_NaN();
  size_t at = 0;
  size_t digits = 0;
  while (at < body.size() && body[at] >= '0' && body[at] <= '9') ++at, ++digits;
  if (at < body.size() && body[at] == '.') {
    ++at;
    while (at < body.size() && body[at] >= '0' && body[at] <= '9') ++at, ++digits;
  }
  // Requires a digit on at least one side of the point: «.5» and «5.» pass, «.» does not.
  if (digits == 0) return std::nullopt;
  if (at < body.size() && (body[at] == 'e' || body[at] == 'E')) {
    ++at;
    if (at < body.size() && (body[at] == '+' || body[at] == '-')) ++at;
    size_t exponent_digits = 0;
    while (at < body.size() && body[at] >= '0' && body[at] <= '9') ++at, ++exponent_digits;
    if (exponent_digits == 0) return std::nullopt;
  }
  // Trailing text, such as «1.5x» or «1e», is rejected before from_chars runs.
  if (at != body.size()) return std::nullopt;
  double value = 0.0;
  const auto [end, error] = std::from_chars(body.data(), body.data() + body.size(), value);
  // from_chars reports out-of-range for texts such as «1e999» or «1e-999»; decimal_magnitude tells
  // which way: positive gives infinity, otherwise zero.
  if (error == std::errc::result_out_of_range) {
    // Rounded to the nearest double: an infinity or zero.
    value = decimal_magnitude(body) > 0 ? std::numeric_limits<double>::infinity() : 0.0;
  } else if (error != std::errc() || end != body.data() + body.size()) {
    return std::nullopt;
  }
  // The sign was removed before parsing, so it is applied here; «-0» gives negative zero.
  return negative ? -value : value;
}

}  // namespace

// Each type has a short and a long spelling, compared in exact case.
std::optional<ScalarType> scalar_type_by_name(std::string_view name) {
  if (name == "null") return ScalarType::Null;
  if (name == "bool" || name == "boolean") return ScalarType::Bool;
  if (name == "int" || name == "integer") return ScalarType::Int;
  if (name == "float" || name == "double") return ScalarType::Float;
  if (name == "str" || name == "string") return ScalarType::Str;
  return std::nullopt;
}

std::string_view scalar_type_name(ScalarType type) {
  static constexpr std::array<std::string_view, 5> kNames = {"null", "bool", "int", "float", "str"};
  // Indexed by the enum's underlying value, so the names must stay in the enum's order.
  return kNames[static_cast<size_t>(type)];
}

ScalarValue convert_scalar(std::string_view text, ScalarType type) {
  switch (type) {
    case ScalarType::Null:
      // The Null type turns any matched text into null, whatever it says.
      return ScalarValue::null();
    case ScalarType::Bool:
      if (one_of(text, kTrueWords)) return ScalarValue::of_bool(true);
      if (one_of(text, kFalseWords)) return ScalarValue::of_bool(false);
      return ScalarValue::str();
    case ScalarType::Int: {
      // A leading «0x», «0o» or «0b» picks the base for the rest: «0x1F» gives 31. Failing that,
      // the whole text is tried as decimal, so «010» gives 10 and «0x» ends as a string.
      if (text.size() > 1 && text[0] == '0') {
        const char mark = text[1];
        const int base = mark == 'x' || mark == 'X'   ? 16
                         : mark == 'o' || mark == 'O' ? 8
                         : mark == 'b' || mark == 'B' ? 2
                                                      : 0;
        if (base != 0) {
          if (auto value = read_integer(text.substr(2), base)) return ScalarValue::of_int(*value);
        }
      }
      // Decimal allows a sign: «-42» gives -42, while a signed hex text such as «-0x10» never
      // reaches the prefix branch and ends as a string.
      if (auto value = read_integer(text, 10)) return ScalarValue::of_int(*value);
      return ScalarValue::str();
    }
    case ScalarType::Float:
      if (auto value = read_float(text)) return ScalarValue::of_float(*value);
      return ScalarValue::str();
    case ScalarType::Str:
      break;
  }
  return ScalarValue::str();
}

DefinedSchema::DefinedSchema(std::string name, std::optional<schema::SchemaHandle> base,
                             std::vector<ScalarRule> rules,
                             std::unique_ptr<const PatternSet> patterns,
                             std::vector<ValidateRule> validate_rules)
    : name_(std::move(name)),
      base_(std::move(base)),
      rules_(std::move(rules)),
      patterns_(std::move(patterns)),
      validate_rules_(std::move(validate_rules)) {}

DefinedSchema::~DefinedSchema() = default;

ScalarValue DefinedSchema::resolve(std::string_view text) const {
  // Patterns are matched against the trimmed text and the conversion uses it too, so « 12 » under
  // an int rule gives 12.
  const std::string_view trimmed = schema::trim_unicode_space(text);
  if (patterns_) {
    if (std::optional<size_t> rule = patterns_->first_match(trimmed)) {
      // rules_ and the pattern set share one order, so the match index picks its rule.
      return convert_scalar(trimmed, rules_[*rule].type);
    }
  }
  // With no base, or a failsafe base, unmatched text stays a string.
  if (!base_ || (base_->is_builtin() && base_->builtin() == schema::BuiltinSchema::Failsafe)) {
    return ScalarValue::str();
  }
  // The base schema gets the untrimmed text.
  return schema::resolve_scalar(*base_, text);
}

tree::CoreResult<std::shared_ptr<const DefinedSchema>> parse_schema_definition(
    std::string_view text, std::string name, const schema::SchemaRegistryView* registry) {
  auto read = read_definition(text, registry);
  // Reader errors are returned as they are.
  if (!read.ok()) return read.error();
  Definition& definition = read.value();
  std::vector<std::string> patterns;
  patterns.reserve(definition.rules.size());
  // Patterns go in rule order, which keeps a match index equal to its rule's index in rules_.
  for (const ScalarRule& rule : definition.rules) patterns.push_back(rule.pattern);
  auto compiled = PatternSet::compile(patterns);
  // The message gets the same «YAML parse error» prefix the reader uses.
  if (!compiled.ok()) return tree::CoreError::parse("YAML parse error: " + compiled.error());
  return std::shared_ptr<const DefinedSchema>(std::make_shared<const DefinedSchema>(
      std::move(name), std::move(definition.base), std::move(definition.rules),
      std::move(compiled.value()), std::move(definition.validate_rules)));
}

}  // namespace korvel::schema_language
