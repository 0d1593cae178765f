// The flow text a collection used as a mapping key stands for.
#include "korvel/emit/key_text.h"

#include <gtest/gtest.h>

#include <string>

#include "korvel/tree/build.h"

namespace {

using korvel::schema::BuiltinSchema;
using korvel::schema::SchemaHandle;
using korvel::tree::build_document;
using korvel::tree::LoadOptions;

// The key text of the first key of the mapping `yaml` builds.
std::string first_key_text(const std::string& yaml, SchemaHandle schema = {}) {
  // Any parse failure is recorded and an empty string is returned, so the comparison in the caller
  // fails as well.
  auto built = build_document(std::string_view(yaml), LoadOptions{});
  EXPECT_TRUE(built.ok()) << yaml;
  if (!built.ok()) return {};
  const korvel::tree::Tree& tree = built.value();
  // Takes the key of the first pair of the root mapping; the default empty SchemaHandle is the
  // schema used by the unqualified cases.
  return korvel::emit::flow_key_text(tree, tree.pairs(tree.root())[0].key, schema);
}

TEST(KeyText, WritesTheKeysDataAsFlowText) {
  struct Case {
    const char* yaml;
    const char* text;
  };
  const Case cases[] = {
      {"? [a, b]\n: v", "[a, b]"},
      {"? {x: 1}\n: v", "{x: 1}"},
      {"? []\n: v", "[]"},
      {"? {}\n: v", "{}"},
      {"? [1, 1.0, 0x10, .INF, ~, '', True]\n: v", "[1, 1.0, 16, .inf, null, \"\", true]"},
      {"? ['1', \"true\", 'a b', 'x,y', '[z]', ' s']\n: v",
       "[\"1\", \"true\", a b, \"x,y\", \"[z]\", \" s\"]"},
      {"? [!!str 1, !!float 2, !!int '3', !custom 4]\n: v", "[\"1\", 2.0, 3, 4]"},
      // Keys of nested mappings are written by their text, as keys are read.
      {"? {1: a, 'b': {c: [d]}}\n: v", "{1: a, b: {c: [d]}}"},
      {"? {[a]: b}\n: v", "{[a]: b}"},
      {"? - |\n    line\n: v", "[\"line\\n\"]"},
      {"? [&a x, *a]\n: v", "[x, *a]"},
      {"? [99999999999999999999]\n: v", "[99999999999999999999]"},
  };
  for (const Case& c : cases) EXPECT_EQ(first_key_text(c.yaml), c.text) << c.yaml;
}

TEST(KeyText, EqualDataGivesTheSameTextWhateverItsStyle) {
  const char* spellings[] = {
      "? [a, 1, [x]]\n: v",
      "? ['a', 1, [\"x\"]]\n: v",
      "? # note\n  - a  # about a\n  - 1\n  - - x\n: v",
      "? [!!str a, !!int '1', !!seq [x]]\n: v",
      "? &k [a, 0x1, [x]]\n: v",
  };
  // Quoting, comments, tags, anchors, block style and 0x1 against 1 all reduce to the same data,
  // and so to the same text.
  for (const char* yaml : spellings) EXPECT_EQ(first_key_text(yaml), "[a, 1, [x]]") << yaml;
}

TEST(KeyText, ScalarsResolveUnderTheSchema) {
  // Yaml11 resolves yes and 0x10. Json leaves yes as a plain string but quotes 0x10, which would
  // otherwise read as a number.
  EXPECT_EQ(first_key_text("? [yes, 0x10]\n: v", BuiltinSchema::Yaml11), "[true, 16]");
  EXPECT_EQ(first_key_text("? [yes, 0x10]\n: v", BuiltinSchema::Json), "[yes, \"0x10\"]");
  // Failsafe resolves nothing, so 1 and null are quoted as strings.
  EXPECT_EQ(first_key_text("? [1, null]\n: v", BuiltinSchema::Failsafe), "[\"1\", \"null\"]");
}

}  // namespace
