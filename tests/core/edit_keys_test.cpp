// Mapping keys: the plain-key rule every writer shares, and how a mapping
// that repeats a key is built (the last occurrence holds the entry, the
// earlier ones are on record) and edited.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "edit_fixtures.h"
#include "korvel/edit/structural.h"
#include "korvel/emit/emitter.h"
#include "korvel/emit/scalar_writer.h"
#include "korvel/tree/build.h"

namespace {

using korvel::ScalarStyle;
using korvel::tree::NodeId;
using korvel::tree::OverriddenPair;
using korvel::tree::SourceRange;
using korvel::tree::Tree;

// ---------------------------------------------------------------------------
// The plain-key rule
// ---------------------------------------------------------------------------

struct KeyCase {
  std::string text;
  std::string block;  // as a key in block context
  std::string flow;   // in a flow mapping
};

const std::vector<KeyCase>& key_cases() {
  static const std::vector<KeyCase> cases = {
      // White space alone resolves to null: a key keeps it, quoted.
      {"\xC2\xA0", "\"\xC2\xA0\"", "\"\xC2\xA0\""},
      {" ", "\" \"", "\" \""},
      {"\t", "\"\\t\"", "\"\\t\""},
      {"\n", "\"\\n\"", "\"\\n\""},
      {"\xE3\x80\x80", "\"\xE3\x80\x80\"", "\"\xE3\x80\x80\""},
      {"\xE2\x80\xA8", "\"\xE2\x80\xA8\"", "\"\xE2\x80\xA8\""},
      {" 12 ", "\" 12 \"", "\" 12 \""},
      // Texts that read back as themselves stay plain, whatever they resolve to.
      {"", "", ""},
      {"true", "true", "true"},
      {"1", "1", "1"},
      {"null", "null", "null"},
      {"a b", "a b", "a b"},
      {"a,b", "a,b", "\"a,b\""},
      // Indicators and outer spaces as for any plain scalar.
      {"-", "\"-\"", "\"-\""},
      {"? x", "\"? x\"", "\"? x\""},
      {"a: b", "\"a: b\"", "\"a: b\""},
      {"#x", "\"#x\"", "\"#x\""},
      {" lead", "\" lead\"", "\" lead\""},
  };
  return cases;
}

TEST(PlainKeys, KeepTheirText) {
  for (const KeyCase& c : key_cases()) {
    std::string block, flow;
    korvel::emit::write_plain_key(block, c.text, 80);
    korvel::emit::write_plain_key(flow, c.text, 80, korvel::emit::PlainContext::Flow);
    EXPECT_EQ(block, c.block) << c.text;
    EXPECT_EQ(flow, c.flow) << c.text;
  }
}

// The emitter writes a Plain key by the same rule, in block and flow
// mappings and in the entries spliced into a text.
TEST(PlainKeys, TheEmitterWritesThemByTheRule) {
  for (const KeyCase& c : key_cases()) {
    Tree t;
    NodeId block = t.add_mapping(false);
    t.append_pair(block, t.add_scalar(c.text), t.add_scalar("v"));
    NodeId flow = t.add_mapping(true);
    t.append_pair(flow, t.add_scalar(c.text), t.add_scalar("v"));
    EXPECT_EQ(korvel::emit::emit_document(t, block).value(), c.block + ": v\n") << c.text;
    EXPECT_EQ(korvel::emit::emit_document(t, flow).value(), "{" + c.flow + ": v}\n") << c.text;
    const auto pair = t.pairs(block)[0];
    EXPECT_EQ(korvel::emit::emit_mapping_entry(t, pair.key, pair.value, 2, 0).value(),
              "  " + c.block + ": v\n")
        << c.text;
  }
}

// ---------------------------------------------------------------------------
// Building a mapping that repeats a key
// ---------------------------------------------------------------------------

korvel::tree::LoadOptions allowing_duplicates() {
  korvel::tree::LoadOptions o;
  o.allow_duplicate_keys = true;
  return o;
}

Tree built(std::string_view text) {
  auto tree = korvel::tree::build_document(text, allowing_duplicates());
  EXPECT_TRUE(tree.ok()) << text;
  return std::move(tree.value());
}

std::string slice(std::string_view text, const std::optional<SourceRange>& range) {
  if (!range) return "(none)";
  return std::string(text.substr(range->start, range->end - range->start));
}

// The overridden texts recorded for the pair whose key is `key`.
std::vector<std::string> overridden(const Tree& t, std::string_view text, NodeId key) {
  std::vector<std::string> out;
  for (const OverriddenPair& p : t.overridden_pairs()) {
    if (p.key == key) out.push_back(slice(text, p.range));
  }
  return out;
}

TEST(RepeatedKeys, TheLastOccurrenceHoldsTheEntryInTheFirstPlace) {
  const std::string text = "g: 1\nh: 2\n'g': 3  # last\ni: 4\ng:\n  - 5\n";
  Tree t = built(text);
  const auto pairs = t.pairs(t.root());
  ASSERT_EQ(pairs.size(), 3u);
  EXPECT_EQ(slice(text, t.source_range(pairs[0].key)), "g");
  EXPECT_EQ(t.source_range(pairs[0].key)->start, text.rfind("g:"));
  EXPECT_EQ(slice(text, t.source_range(pairs[0].value)), "- 5");
  EXPECT_EQ(t.scalar_text(pairs[1].key), "h");
  EXPECT_EQ(t.scalar_text(pairs[2].key), "i");
  EXPECT_EQ(overridden(t, text, pairs[0].key), (std::vector<std::string>{"g: 1", "'g': 3"}));
  EXPECT_TRUE(overridden(t, text, pairs[1].key).empty());
  // The inline comment after a repeated pair is its value's, not the
  // value of the pair last in place.
  EXPECT_FALSE(t.comment(pairs[1].value).has_value());
}

TEST(RepeatedKeys, EachMappingRecordsItsOwn) {
  const std::string text = "z: &z q\nm:\n  x: 1\n  x: 2\nn: {y: *z, y: a}\nm: 0\n";
  Tree t = built(text);
  const auto root = t.pairs(t.root());
  ASSERT_EQ(root.size(), 3u);
  EXPECT_EQ(overridden(t, text, root[1].key), (std::vector<std::string>{"m:\n  x: 1\n  x: 2"}));
  // An alias value has no range: that occurrence's text is unknown.
  const auto inner = t.pairs(root[2].value);
  EXPECT_EQ(overridden(t, text, inner[0].key), (std::vector<std::string>{"(none)"}));
}

TEST(RepeatedKeys, NullLikeKeysRepeatWithoutTheOption) {
  const std::string text = "~: 1\nh: 2\n~: 3\n";
  auto tree = korvel::tree::build_document(text, {});
  ASSERT_TRUE(tree.ok());
  const Tree& t = tree.value();
  EXPECT_EQ(overridden(t, text, t.pairs(t.root())[0].key), (std::vector<std::string>{"~: 1"}));
}

TEST(RepeatedKeys, CopiesAndCompactionKeepTheRecords) {
  const std::string text = "g: 1\ng:\n  x: 2\n  x: 3\nb: 4\n";
  Tree t = built(text);
  Tree copy(t);
  EXPECT_EQ(copy.overridden_pairs().size(), 2u);
  // Compaction drops the overridden occurrences' nodes, so the kept ones
  // are renumbered.
  Tree compact = t.compacted();
  const auto pair = compact.pairs(compact.root())[0];
  EXPECT_NE(pair.key, t.pairs(t.root())[0].key);
  EXPECT_EQ(overridden(compact, text, pair.key), (std::vector<std::string>{"g: 1"}));
  EXPECT_EQ(overridden(compact, text, compact.pairs(pair.value)[0].key),
            (std::vector<std::string>{"x: 2"}));
}

// ---------------------------------------------------------------------------
// Edits of a repeated key, on the document state
// ---------------------------------------------------------------------------

using korvel::testing::k;

std::string flushed(korvel::edit::DocumentState& doc) {
  EXPECT_FALSE(doc.flush().has_value());
  return std::string(doc.source()->view());
}

TEST(RepeatedKeys, DeletingAndRenamingRemoveEveryOccurrence) {
  const std::string text = "# one\ng: 1\nh: 2\n# two\ng: 2\ni: 3\ng: 3\n";
  {
    auto doc = korvel::testing::open_document(text, allowing_duplicates());
    ASSERT_FALSE(korvel::edit::delete_path(doc, {k("g")}).has_value());
    EXPECT_EQ(flushed(doc), "h: 2\ni: 3\n");
  }
  {
    auto doc = korvel::testing::open_document(text, allowing_duplicates());
    ASSERT_FALSE(korvel::edit::rename_path(doc, {k("g")}, "k").has_value());
    EXPECT_EQ(flushed(doc), "h: 2\ni: 3\nk: 3\n");
  }
}

TEST(RepeatedKeys, AnOccurrenceThatCannotBeSplicedReEmits) {
  // The first occurrence shares its line with the item's dash; the second's
  // value is an alias, so its text is unknown.
  for (const char* text : {"- g: 1\n  h: 2\n  g: 3\n", "a: &x 1\ng: *x\nh: 2\ng: 3\n"}) {
    auto doc = korvel::testing::open_document(text, allowing_duplicates());
    const korvel::edit::Path path = text[0] == '-'
                                        ? korvel::edit::Path{korvel::testing::i(0), k("g")}
                                        : korvel::edit::Path{k("g")};
    ASSERT_FALSE(korvel::edit::delete_path(doc, path).has_value());
    EXPECT_EQ(flushed(doc), korvel::emit::emit_document(doc.tree(), doc.tree().root()).value());
  }
}

}  // namespace
