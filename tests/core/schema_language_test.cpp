// Defined schemas: the conversions a rule applies, the first matching rule
// winning over a single pass of all patterns, and the texts validation
// shows values with.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "korvel/schema_language/defined_schema.h"
#include "korvel/schema_language/validation.h"

namespace korvel::schema_language {
namespace {

using schema::ScalarValue;
using Kind = ScalarValue::Kind;

// Tests the schema language. convert_scalar reads a text as bool, int, float, null or str, and
// gives back a Str of the text when the reading fails. value_debug_text shows values as
// Kind(value), with floats in their shortest form. A DefinedSchema built by
// parse_schema_definition tries its rules in order: the first pattern that matches fixes the type
// even when the conversion then fails, and texts that match no rule go to the base. Further cases
// cover 200 rules and two schemas resolving the same texts.
std::string shown(const ScalarValue& value, std::string_view text) {
  return value_debug_text(value, text);
}

TEST(SchemaLanguage, ConversionsOfEachType) {
  struct Case {
    const char* text;
    ScalarType type;
    const char* expected;  // debug text
  };
  // Bool words read in lower, capitalised or upper case only, so "yEs" stays Str. An int's sign
  // may follow a 0b/0o/0x prefix ("0x-1F" gives -31) but may not precede it; underscores are
  // refused, and int64 limits are exact, so 9223372036854775808 stays Str. Float overflow gives
  // inf and underflow gives a signed zero.
  const Case cases[] = {
      {"Yes", ScalarType::Bool, "Bool(true)"},
      {"OFF", ScalarType::Bool, "Bool(false)"},
      {"yEs", ScalarType::Bool, "Str(\"yEs\")"},
      {"0b101", ScalarType::Int, "Int(5)"},
      {"0x-1F", ScalarType::Int, "Int(-31)"},
      {"0O17", ScalarType::Int, "Int(15)"},
      {"-0x1F", ScalarType::Int, "Str(\"-0x1F\")"},
      {"0x", ScalarType::Int, "Str(\"0x\")"},
      {"1_000", ScalarType::Int, "Str(\"1_000\")"},
      {"+12", ScalarType::Int, "Int(12)"},
      {"-9223372036854775808", ScalarType::Int, "Int(-9223372036854775808)"},
      {"9223372036854775808", ScalarType::Int, "Str(\"9223372036854775808\")"},
      {"0x7fffffffffffffff", ScalarType::Int, "Int(9223372036854775807)"},
      {"1e3", ScalarType::Float, "Float(1000.0)"},
      {"-.5", ScalarType::Float, "Float(-0.5)"},
      {"5.", ScalarType::Float, "Float(5.0)"},
      {".", ScalarType::Float, "Str(\".\")"},
      {"1e", ScalarType::Float, "Str(\"1e\")"},
      {"INFINITY", ScalarType::Float, "Float(inf)"},
      {"-inf", ScalarType::Float, "Float(-inf)"},
      {"1e400", ScalarType::Float, "Float(inf)"},
      {"-1e-400", ScalarType::Float, "Float(-0.0)"},
      {"123456789e-400", ScalarType::Float, "Float(0.0)"},
      {"0x10", ScalarType::Float, "Str(\"0x10\")"},
      {"anything", ScalarType::Null, "Null"},
      {"12", ScalarType::Str, "Str(\"12\")"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(shown(convert_scalar(c.text, c.type), c.text), c.expected) << c.text;
  }
  // NaN is checked with isnan because it never equals itself.
  EXPECT_TRUE(std::isnan(convert_scalar("NaN", ScalarType::Float).real));
}

// Positional form holds up to 9999999999999998.0 and down to 0.0001; 1e16 and 1.5e-5 switch to
// exponents, and whole values keep ".0".
TEST(SchemaLanguage, FloatTextsAreShortestAndSwitchToExponents) {
  const std::pair<double, const char*> cases[] = {
      {1.5, "Float(1.5)"},
      {1e16, "Float(1e16)"},
      {9999999999999998.0, "Float(9999999999999998.0)"},
      {1.5e-5, "Float(1.5e-5)"},
      {1e-4, "Float(0.0001)"},
      {-2.5e100, "Float(-2.5e100)"},
      {0.1, "Float(0.1)"},
      {0.0, "Float(0.0)"},
  };
  for (const auto& [value, expected] : cases) {
    EXPECT_EQ(shown(ScalarValue::of_float(value), ""), expected);
  }
}

// "12em" matches the second rule, its int conversion fails and it stays Str without trying the
// third rule; "0x1F" matches '^[0-9]+' through its leading 0 and fails float; "true" and "x1F"
// match no rule and go to the core base.
TEST(SchemaLanguage, FirstMatchingRuleWinsAndTheBaseTakesTheRest) {
  auto parsed = parse_schema_definition(
      "extends: core\n"
      "rules:\n"
      "  - {pattern: 'px$', type: str}\n"
      "  - {pattern: '^[0-9]+(px|em)$', type: int}\n"
      "  - {pattern: '^[0-9]+', type: float}\n",
      "sizes", nullptr);
  ASSERT_TRUE(parsed.ok()) << parsed.error().detail;
  const DefinedSchema& schema = *parsed.value();
  EXPECT_EQ(schema.name(), "sizes");
  EXPECT_EQ(schema.resolve("12px").kind, Kind::Str);    // the first rule
  EXPECT_EQ(schema.resolve("12em").kind, Kind::Str);    // the second: its conversion fails
  EXPECT_EQ(schema.resolve(" 12 ").kind, Kind::Float);  // trimmed
  EXPECT_EQ(schema.resolve("true").kind, Kind::Bool);   // the core base
  EXPECT_EQ(schema.resolve("0x1F").kind, Kind::Str);    // the third, final though it fails
  EXPECT_EQ(schema.resolve("x1F").kind, Kind::Str);     // the core base
}

// 200 exact rules '^vN$' alternate str for even N and int for odd N, followed by a catch-all '^v'
// null rule.
TEST(SchemaLanguage, ManyRulesOneSearchTheFirstInOrder) {
  std::string text = "rules:\n";
  for (int i = 0; i < 200; ++i) {
    text +=
        "  - {pattern: '^v" + std::to_string(i) + "$', type: " + (i % 2 ? "int" : "str") + "}\n";
  }
  text += "  - {pattern: '^v', type: 'null'}\n";
  auto parsed = parse_schema_definition(text, "many", nullptr);
  ASSERT_TRUE(parsed.ok());
  // "v7" matches its odd, int rule and stays Str there instead of falling through to the
  // catch-all; "v999" matches only the catch-all, and "w1", with no extends line, resolves as Str.
  EXPECT_EQ(parsed.value()->resolve("v7").kind, Kind::Str);  // int rule: "v7" does not read
  EXPECT_EQ(parsed.value()->resolve("v8").kind, Kind::Str);
  EXPECT_EQ(parsed.value()->resolve("v999").kind, Kind::Null);
  EXPECT_EQ(parsed.value()->resolve("w1").kind, Kind::Str);
}

// Each thread remembers recent texts' rules per schema: two schemas that
// read the same texts apart keep reading them apart.
TEST(SchemaLanguage, SchemasReadingTheSameTextsStayApart) {
  auto ints =
      parse_schema_definition("rules:\n  - {pattern: '^[0-9]+$', type: int}\n", "a", nullptr);
  auto nulls =
      parse_schema_definition("rules:\n  - {pattern: '^[0-9]+$', type: 'null'}\n", "b", nullptr);
  ASSERT_TRUE(ints.ok() && nulls.ok());
  // Three rounds, so later rounds resolve texts that both schemas have already seen.
  for (int round = 0; round < 3; ++round) {
    for (const char* text : {"1", "22", "x", "333"}) {
      const bool digits = text[0] != 'x';
      EXPECT_EQ(ints.value()->resolve(text).kind, digits ? Kind::Int : Kind::Str) << text;
      EXPECT_EQ(nulls.value()->resolve(text).kind, digits ? Kind::Null : Kind::Str) << text;
    }
  }
}

}  // namespace
}  // namespace korvel::schema_language
