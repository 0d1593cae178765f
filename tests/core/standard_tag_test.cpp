// Standard tags: which tags decide a scalar's type, and reading a text as it.
#include "korvel/schema/standard_tag.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

using korvel::schema::BuiltinSchema;
using korvel::schema::read_tagged;
using korvel::schema::ScalarValue;
using korvel::schema::SchemaHandle;
using korvel::schema::standard_tag;
using korvel::schema::StandardTag;
using Kind = ScalarValue::Kind;

// The "!!" handle and a verbatim suffix carrying the full "tag:yaml.org,2002:" prefix both reach
// the type tags. The "!" handle with an empty suffix, or an empty handle with suffix "!", counts
// as Str. A local "!int", another domain's prefix, and seq, map and binary give Other.
TEST(StandardTag, NamesTheTypeTags) {
  struct Case {
    const char* handle;
    const char* suffix;
    StandardTag tag;
  };
  const Case cases[] = {
      {"!!", "str", StandardTag::Str},
      {"!!", "int", StandardTag::Int},
      {"!!", "float", StandardTag::Float},
      {"!!", "bool", StandardTag::Bool},
      {"!!", "null", StandardTag::Null},
      {"!!", "seq", StandardTag::Other},
      {"!!", "map", StandardTag::Other},
      {"!!", "binary", StandardTag::Other},
      {"!", "", StandardTag::Str},
      {"", "!", StandardTag::Str},
      {"!", "int", StandardTag::Other},
      {"", "tag:yaml.org,2002:int", StandardTag::Int},
      {"", "tag:example.com,2000:int", StandardTag::Other},
      {"tag:example.com,2000:", "str", StandardTag::Other},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(standard_tag(c.handle, c.suffix), c.tag) << c.handle << " " << c.suffix;
  }
}

// The schema changes the reading. Under Failsafe an Int or Null tag still yields Str, and Json
// reads "-2" as a Float. A Core integer past the int64 range comes back as BigInt, and "1e400"
// gives infinity rather than failing.
TEST(StandardTag, ReadsTheTextAsTheTagsType) {
  constexpr auto F = BuiltinSchema::Failsafe;
  constexpr auto J = BuiltinSchema::Json;
  constexpr auto C = BuiltinSchema::Core;
  constexpr auto Y = BuiltinSchema::Yaml11;
  struct Case {
    BuiltinSchema schema;
    StandardTag tag;
    const char* text;
    Kind kind;
    double number;  // Int and Float: the value; Bool: 1 or 0
  };
  const Case cases[] = {
      {C, StandardTag::Str, "123", Kind::Str, 0},
      {C, StandardTag::Str, "", Kind::Str, 0},
      {C, StandardTag::Int, "7", Kind::Int, 7},
      {C, StandardTag::Int, "0x1F", Kind::Int, 31},
      {Y, StandardTag::Int, "0o17", Kind::Int, 15},
      {C, StandardTag::Int, "99999999999999999999", Kind::BigInt, 0},
      {C, StandardTag::Float, "1", Kind::Float, 1.0},
      {C, StandardTag::Float, "1.10", Kind::Float, 1.1},
      {J, StandardTag::Float, "-2", Kind::Float, -2.0},
      {C, StandardTag::Float, "1e400", Kind::Float, INFINITY},
      {C, StandardTag::Float, "100000000000000000000", Kind::Float, 1e20},
      {C, StandardTag::Bool, "true", Kind::Bool, 1},
      {Y, StandardTag::Bool, "off", Kind::Bool, 0},
      {C, StandardTag::Null, "", Kind::Null, 0},
      {C, StandardTag::Null, "~", Kind::Null, 0},
      {F, StandardTag::Int, "7", Kind::Str, 0},
      {F, StandardTag::Null, "", Kind::Str, 0},
  };
  for (const Case& c : cases) {
    // The trace names the schema and the text, so a failing row can be found.
    SCOPED_TRACE(std::string(SchemaHandle(c.schema).name()) + " «" + c.text + "»");
    std::optional<ScalarValue> value = read_tagged(SchemaHandle(c.schema), c.tag, c.text);
    ASSERT_TRUE(value.has_value());
    ASSERT_EQ(value->kind, c.kind);
    // Str, Null and BigInt are checked by kind alone; Bool compares the flag with `number` being
    // 1.
    if (c.kind == Kind::Int) {
      EXPECT_EQ(value->integer, static_cast<int64_t>(c.number));
    } else if (c.kind == Kind::Float) {
      EXPECT_EQ(value->real, c.number);
    } else if (c.kind == Kind::Bool) {
      EXPECT_EQ(value->boolean, c.number == 1);
    }
  }
}

// Json refuses hex "0x1F", which Core reads as 31 above. Core's Bool and Null refuse "yes", "1",
// "0" and "none".
TEST(StandardTag, RefusesATextOfAnotherType) {
  constexpr auto J = BuiltinSchema::Json;
  constexpr auto C = BuiltinSchema::Core;
  struct Case {
    BuiltinSchema schema;
    StandardTag tag;
    const char* text;
  };
  const Case cases[] = {
      {C, StandardTag::Int, "abc"},  {C, StandardTag::Int, "1.5"}, {C, StandardTag::Int, ""},
      {J, StandardTag::Int, "0x1F"}, {C, StandardTag::Float, "x"}, {C, StandardTag::Bool, "yes"},
      {C, StandardTag::Bool, "1"},   {C, StandardTag::Null, "0"},  {C, StandardTag::Null, "none"},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(read_tagged(SchemaHandle(c.schema), c.tag, c.text).has_value())
        << SchemaHandle(c.schema).name() << " «" << c.text << "»";
  }
}

}  // namespace
