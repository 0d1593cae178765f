// Scalar resolution per built-in schema, and schema names.
#include "korvel/schema/schema.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "korvel/schema/resolve.h"

namespace {

using korvel::schema::BuiltinSchema;
using korvel::schema::resolve_scalar;
using korvel::schema::ScalarValue;
using korvel::schema::SchemaHandle;
using Kind = ScalarValue::Kind;

// One row of a resolution table: the schema to resolve under, the scalar text, the kind the result
// must have, and its expected value written as text, which Resolves compares in a form that
// depends on the kind.
struct ResolveCase {
  BuiltinSchema schema;
  const char* text;
  Kind kind;
  // Rows of kind Null or Str leave this null, since Resolves compares no value for those kinds.
  const char* value;  // bool: "true"/"false"; int, big int: decimal; float: "inf", "-inf", "nan" or
                      // a number
};

// Wraps a built-in schema in a handle only to copy out its name, so failure messages can say which
// schema a row ran under.
std::string schema_name(BuiltinSchema s) {
  return std::string(SchemaHandle(s).name());
}

// Each INSTANTIATE_TEST_SUITE_P below feeds one table of ResolveCase rows to this fixture, one
// test per row.
class ResolveTest : public ::testing::TestWithParam<ResolveCase> {};

TEST_P(ResolveTest, Resolves) {
  const ResolveCase& c = GetParam();
  // The schema goes in through a SchemaHandle, the same path custom schemas take in the SchemaName
  // tests.
  ScalarValue v = resolve_scalar(SchemaHandle(c.schema), c.text);
  // ASSERT rather than EXPECT: with the wrong kind, the switch below would read a payload field
  // the resolver never set for that kind.
  ASSERT_EQ(v.kind, c.kind) << schema_name(c.schema) << " «" << c.text << "»";
  // A null value becomes the empty string; only Null and Str rows carry null, and their case in
  // the switch compares nothing.
  std::string expected = c.value ? c.value : "";
  switch (v.kind) {
    case Kind::Bool:
      EXPECT_EQ(v.boolean ? "true" : "false", expected);
      break;
    case Kind::Int:
      // std::to_string writes an int64 in decimal with a leading minus, so the row «0o-17» must
      // hold "-15" and «-0» must hold "0".
      EXPECT_EQ(std::to_string(v.integer), expected);
      break;
    case Kind::BigInt:  // "base:digits"
      // The expected text is the base, a colon, then the digits as stored: «0x8000000000000000»
      // must give "16:8000000000000000", and «+000123…» must give "10:123…" with the plus and the
      // leading zeros gone, while a minus stays in the digits.
      EXPECT_EQ(std::to_string(v.base) + ":" + v.digits, expected);
      break;
    case Kind::Float:
      // NaN never compares equal to itself, not even to another NaN, so only its class is checked.
      if (expected == "nan") {
        EXPECT_TRUE(std::isnan(v.real));
      } else if (expected == "inf" || expected == "-inf") {
        // Infinity is checked by class and then by sign, so «-.INF» must come out negative and
        // «1e400», which overflows a double, positive.
        EXPECT_TRUE(std::isinf(v.real));
        EXPECT_EQ(v.real < 0, expected == "-inf");
      } else {
        // Exact equality works because the expected decimal names the same value as the input:
        // «-1.5E-3» and "-0.0015" both round to one nearest double.
        EXPECT_EQ(v.real, std::stod(expected)) << c.text;
      }
      break;
    // These kinds carry no payload, so matching the kind is the whole check.
    case Kind::Null:
    case Kind::Str:
      break;
  }
}

// One-letter aliases keep the case tables below on few lines.
constexpr auto F = BuiltinSchema::Failsafe;
constexpr auto J = BuiltinSchema::Json;
constexpr auto C = BuiltinSchema::Core;
constexpr auto Y = BuiltinSchema::Yaml11;

// The Core rows fix the casing rules: null, true and so on match only all lower, all upper or a
// capital first letter. A sign may follow the 0x or 0o prefix. Binary, underscores and colon forms
// stay strings. A literal past the int64 range becomes a BigInt in its own base, while
// «0x-8000000000000000» still fits an Int.
INSTANTIATE_TEST_SUITE_P(
    Core, ResolveTest,
    ::testing::Values(
        ResolveCase{C, "", Kind::Null, nullptr}, ResolveCase{C, "~", Kind::Null, nullptr},
        ResolveCase{C, "null", Kind::Null, nullptr}, ResolveCase{C, "NULL", Kind::Null, nullptr},
        ResolveCase{C, "nULL", Kind::Str, nullptr}, ResolveCase{C, "True", Kind::Bool, "true"},
        ResolveCase{C, "TRUE", Kind::Bool, "true"}, ResolveCase{C, "tRUE", Kind::Str, nullptr},
        ResolveCase{C, "false", Kind::Bool, "false"}, ResolveCase{C, "yes", Kind::Str, nullptr},
        ResolveCase{C, "0x1F", Kind::Int, "31"}, ResolveCase{C, "0X1f", Kind::Int, "31"},
        ResolveCase{C, "0o17", Kind::Int, "15"}, ResolveCase{C, "0o-17", Kind::Int, "-15"},
        ResolveCase{C, "0o18", Kind::Str, nullptr}, ResolveCase{C, "0x", Kind::Str, nullptr},
        ResolveCase{C, "007", Kind::Int, "7"}, ResolveCase{C, "+5", Kind::Int, "5"},
        ResolveCase{C, "-0", Kind::Int, "0"}, ResolveCase{C, "1e3", Kind::Float, "1000"},
        ResolveCase{C, "1.", Kind::Float, "1"}, ResolveCase{C, ".5", Kind::Float, "0.5"},
        ResolveCase{C, "-1.5E-3", Kind::Float, "-0.0015"},
        ResolveCase{C, "+.5e+2", Kind::Float, "50"}, ResolveCase{C, ".", Kind::Str, nullptr},
        ResolveCase{C, "1e", Kind::Str, nullptr}, ResolveCase{C, "1.5.2", Kind::Str, nullptr},
        ResolveCase{C, "1_000", Kind::Str, nullptr}, ResolveCase{C, "0b101", Kind::Str, nullptr},
        ResolveCase{C, "12:30", Kind::Str, nullptr}, ResolveCase{C, "1e400", Kind::Float, "inf"},
        ResolveCase{C, "Inf", Kind::Float, "inf"}, ResolveCase{C, "-.INF", Kind::Float, "-inf"},
        ResolveCase{C, "+.inf", Kind::Float, "inf"}, ResolveCase{C, "nan", Kind::Float, "nan"},
        ResolveCase{C, ".NaN", Kind::Float, "nan"}, ResolveCase{C, "nAn", Kind::Str, nullptr},
        ResolveCase{C, "-nan", Kind::Str, nullptr},
        // Outer white space is ignored (the tab and a no-break space here).
        ResolveCase{C, "\t42 ", Kind::Int, "42"},
        ResolveCase{C, "\xc2\xa0true", Kind::Bool, "true"},
        // 64-bit limits, then exact big integers.
        ResolveCase{C, "9223372036854775807", Kind::Int, "9223372036854775807"},
        ResolveCase{C, "-9223372036854775808", Kind::Int, "-9223372036854775808"},
        ResolveCase{C, "9223372036854775808", Kind::BigInt, "10:9223372036854775808"},
        ResolveCase{C, "-9223372036854775809", Kind::BigInt, "10:-9223372036854775809"},
        ResolveCase{C, "+000123456789012345678901234567890", Kind::BigInt,
                    "10:123456789012345678901234567890"},
        ResolveCase{C, "0x8000000000000000", Kind::BigInt, "16:8000000000000000"},
        ResolveCase{C, "0x-8000000000000000", Kind::Int, "-9223372036854775808"},
        ResolveCase{C, "0xFFFFFFFFFFFFFFFFFFFF", Kind::BigInt, "16:FFFFFFFFFFFFFFFFFFFF"},
        ResolveCase{C, "0o1777777777777777777777", Kind::BigInt, "8:1777777777777777777777"}));

// Under Json the rows still take «Null», «~» and «TRUE» as null and bool, but every infinity, NaN,
// hex and octal spelling stays a string. Decimal integers past int64 still give a BigInt.
INSTANTIATE_TEST_SUITE_P(
    Json, ResolveTest,
    ::testing::Values(
        ResolveCase{J, "", Kind::Null, nullptr}, ResolveCase{J, "Null", Kind::Null, nullptr},
        ResolveCase{J, "~", Kind::Null, nullptr}, ResolveCase{J, "TRUE", Kind::Bool, "true"},
        ResolveCase{J, ".inf", Kind::Str, nullptr}, ResolveCase{J, "-Inf", Kind::Str, nullptr},
        ResolveCase{J, "NaN", Kind::Str, nullptr}, ResolveCase{J, "0x10", Kind::Str, nullptr},
        ResolveCase{J, "0o7", Kind::Str, nullptr}, ResolveCase{J, "1.5", Kind::Float, "1.5"},
        ResolveCase{J, "-12", Kind::Int, "-12"}, ResolveCase{J, "yes", Kind::Str, nullptr},
        ResolveCase{J, "99999999999999999999", Kind::BigInt, "10:99999999999999999999"}));

// Yaml11 adds yes/no/on/off and y/n as booleans, each in the three accepted casings; a mixed case
// such as «YeS» stays a string. Hex integers are taken here too.
INSTANTIATE_TEST_SUITE_P(
    Yaml11, ResolveTest,
    ::testing::Values(
        ResolveCase{Y, "yes", Kind::Bool, "true"}, ResolveCase{Y, "Off", Kind::Bool, "false"},
        ResolveCase{Y, "y", Kind::Bool, "true"}, ResolveCase{Y, "N", Kind::Bool, "false"},
        ResolveCase{Y, "ON", Kind::Bool, "true"}, ResolveCase{Y, "YeS", Kind::Str, nullptr},
        ResolveCase{Y, "0x10", Kind::Int, "16"}, ResolveCase{Y, "~", Kind::Null, nullptr},
        ResolveCase{Y, "", Kind::Null, nullptr}, ResolveCase{Y, "FALSE", Kind::Bool, "false"},
        ResolveCase{Y, "1.25", Kind::Float, "1.25"}, ResolveCase{Y, "123456", Kind::Int, "123456"},
        ResolveCase{Y, "nan", Kind::Float, "nan"}));

// Failsafe resolves every text to a string, the empty text included, where every other schema
// gives Null.
INSTANTIATE_TEST_SUITE_P(Failsafe, ResolveTest,
                         ::testing::Values(ResolveCase{F, "123", Kind::Str, nullptr},
                                           ResolveCase{F, "", Kind::Str, nullptr},
                                           ResolveCase{F, "null", Kind::Str, nullptr}));

// ---------------------------------------------------------------------------
// Schema names
// ---------------------------------------------------------------------------

class FakeSchema : public korvel::schema::CustomSchema {
 public:
  // The name is lower case; FakeRegistry matches against this exact spelling after folding the
  // name it is asked for.
  std::string_view name() const override { return "myapp"; }
  // Only the exact text "on" resolves to true; every other text, "On" included, stays a string.
  // This lets a test tell whether resolve_scalar reached this schema.
  ScalarValue resolve(std::string_view text) const override {
    return text == "on" ? ScalarValue::of_bool(true) : ScalarValue::str();
  }
};

// A registry holding one custom schema, found by a case-insensitive name.
class FakeRegistry : public korvel::schema::SchemaRegistryView {
 public:
  std::optional<SchemaHandle> find_custom(std::string_view name) const override {
    std::string lower(name);
    // The cast to unsigned char keeps std::tolower defined for bytes above 0x7F, which a plain
    // char could pass as negative.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Every successful lookup wraps the same schema_ instance.
    if (lower == "myapp") return SchemaHandle(schema_);
    return std::nullopt;
  }
  // This list is what resolve_schema_name reports back as custom_names when a name is unknown.
  std::vector<std::string> custom_names() const override { return {"myapp"}; }

 private:
  // Made once when the registry is constructed and held as a pointer to const, so a handle cannot
  // change the schema.
  std::shared_ptr<const FakeSchema> schema_ = std::make_shared<FakeSchema>();
};

// The table fixes the built-in name rules. Case is ignored, "1.1" selects Yaml11, and
// "yaml.org,2002" or "YAMLorg2002" alone select Core. The "yaml.org,2002:" prefix is followed by a
// schema name. The name must match as a whole, so "core " with its trailing space is unknown.
TEST(SchemaName, BuiltinNames) {
  struct Case {
    const char* name;
    std::optional<BuiltinSchema> schema;
  };
  const Case cases[] = {
      {"CORE", C},
      {"Json", J},
      {"YAML1.1", Y},
      {"1.1", Y},
      {"yaml.org,2002", C},
      {"YAMLorg2002", C},
      {"failsafe", F},
      {"Yaml.org,2002:JSON", J},
      {"yaml.org,2002:failsafe", F},
      {"yaml.org,2002:yaml1.1", Y},
      {"nope", std::nullopt},
      {"core ", std::nullopt},
  };
  // Optionals compare equal when both are empty, so the nullopt rows assert that no schema was
  // found.
  for (const Case& c : cases) {
    EXPECT_EQ(korvel::schema::builtin_schema_by_name(c.name), c.schema) << c.name;
  }
}

TEST(SchemaName, ResolvesCustomAndReportsUnknown) {
  using Status = korvel::schema::SchemaLookup::Status;
  // Without a registry only built-in names can match.
  auto plain = korvel::schema::resolve_schema_name("nope");
  ASSERT_FALSE(plain.ok());
  EXPECT_EQ(plain.status, Status::UnknownName);
  EXPECT_EQ(plain.name, "nope");
  // With no registry there are no custom names to report.
  EXPECT_TRUE(plain.custom_names.empty());

  FakeRegistry registry;
  // "MyApp" is found only because FakeRegistry folds case before comparing.
  auto custom = korvel::schema::resolve_schema_name("MyApp", &registry);
  ASSERT_TRUE(custom.ok());
  EXPECT_EQ(custom.schema.name(), "myapp");
  // resolve_scalar on the returned handle reaches FakeSchema::resolve, the only resolver here that
  // makes "on" a Bool.
  EXPECT_EQ(resolve_scalar(custom.schema, "on").kind, Kind::Bool);

  auto unknown = korvel::schema::resolve_schema_name("x", &registry);
  ASSERT_FALSE(unknown.ok());
  EXPECT_EQ(unknown.status, Status::UnknownName);
  EXPECT_EQ(unknown.name, "x");
  // An unknown name looked up with a registry reports the registry's custom names alongside the
  // failed name.
  EXPECT_EQ(unknown.custom_names, std::vector<std::string>{"myapp"});
  // A registry does not hide the built-in names: «Core» still gives a built-in handle for Core.
  auto builtin = korvel::schema::resolve_schema_name("Core", &registry);
  ASSERT_TRUE(builtin.ok());
  EXPECT_TRUE(builtin.schema.is_builtin());
  EXPECT_EQ(builtin.schema.builtin(), C);
}

// Exact matching takes the four built-in names only in lower case, and
// custom names in any case the registry folds.
TEST(SchemaName, ExactMatchTakesBuiltinNamesAsSpelt) {
  using korvel::schema::SchemaNameMatch;
  struct Case {
    const char* name;
    const char* selected;  // the selected schema's name; null: unknown
  };
  const Case cases[] = {
      {"core", "core"},       {"json", "json"},   {"failsafe", "failsafe"},
      {"yaml1.1", "yaml1.1"}, {"myapp", "myapp"}, {"CORE", nullptr},
      {"Json", nullptr},      {"1.1", nullptr},   {"yaml.org,2002", nullptr},
      {"MyApp", "myapp"},     {"nope", nullptr},  {"", nullptr},
  };
  FakeRegistry registry;
  for (const Case& c : cases) {
    // Exact mode, per the table, takes a built-in only as its lower-case name. Custom names still
    // go through the registry's own folding, which is why «MyApp» selects myapp.
    auto lookup = korvel::schema::resolve_schema_name(c.name, &registry, SchemaNameMatch::Exact);
    // Every failed lookup must echo the name as given, the empty name included, and list the
    // registry's custom names.
    if (c.selected == nullptr) {
      ASSERT_FALSE(lookup.ok()) << c.name;
      EXPECT_EQ(lookup.name, c.name);
      EXPECT_EQ(lookup.custom_names, std::vector<std::string>{"myapp"}) << c.name;
    } else {
      ASSERT_TRUE(lookup.ok()) << c.name;
      EXPECT_EQ(lookup.schema.name(), c.selected);
    }
  }
  // Without a registry, Exact mode has nowhere to find a custom name, so even the lower-case
  // «myapp» fails.
  EXPECT_FALSE(korvel::schema::resolve_schema_name("myapp", nullptr, SchemaNameMatch::Exact).ok());
}

}  // namespace
