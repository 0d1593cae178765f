// Merge keys, resolved by the builder after the build and in the merged copy
// a document reads. Inputs are event scripts (builder_script_test.cpp) for
// the YAML in each case's comment.
#include "korvel/tree/merge.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "builder_script.h"
#include "edit_fixtures.h"
#include "korvel/edit/document.h"
#include "korvel/edit/structural.h"
#include "korvel/tree/build.h"
#include "korvel/tree/builder.h"
#include "korvel/tree/tree.h"

namespace {

using korvel::testing::CaseName;

using korvel::testing::build_script;
using korvel::testing::dump;
using korvel::tree::NodeId;
using korvel::tree::SourceRange;
using korvel::tree::Tree;

struct MergeCase {
  const char* name;
  const char* script;
  const char* expected;
};

class MergeTest : public ::testing::TestWithParam<MergeCase> {};

TEST_P(MergeTest, Resolves) {
  auto result = build_script(GetParam().script, korvel::tree::LoadOptions{}, std::nullopt);
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(dump(result.value()), GetParam().expected);
}

// The merged copy a document reads is the tree the loader makes, and every
// node of the written tree is the same node in it.
TEST_P(MergeTest, MergedCopyOfTheWrittenTreeIsTheLoadedTree) {
  korvel::tree::LoadOptions as_written;
  as_written.resolve_merges = false;
  auto result = build_script(GetParam().script, as_written, std::nullopt);
  ASSERT_TRUE(result.ok());
  const Tree& written = result.value();
  const std::string before = dump(written);
  std::optional<Tree> merged = korvel::tree::merged_copy(written);
  // Without a merge key the tree reads as it is.
  const Tree& loaded = merged ? *merged : written;
  EXPECT_EQ(dump(loaded), GetParam().expected);
  EXPECT_EQ(dump(written), before);
  EXPECT_EQ(loaded.root(), written.root());
  for (NodeId id = 0; id < written.node_count(); ++id) {
    ASSERT_EQ(loaded.kind(id), written.kind(id)) << id;
    if (written.kind(id) == korvel::tree::NodeKind::Scalar) {
      EXPECT_EQ(loaded.scalar_text(id), written.scalar_text(id)) << id;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Merge, MergeTest,
    ::testing::Values(
        // «b: &b {x: 1, y: 2}\nc:\n  y: 3\n  <<: *b»: merged entries go first,
        // written keys win.
        MergeCase{"written_key_wins_merged_first",
                  "+MAP\n=VAL :b\n+MAP &b {}\n=VAL :x\n=VAL :1\n=VAL :y\n=VAL :2\n-MAP\n"
                  "=VAL :c\n+MAP\n=VAL :y\n=VAL :3\n=VAL :<<\n=ALI *b\n-MAP\n-MAP",
                  "B{b: &b {x: 1, y: 2}, c: B{x: 1, y: 3}}"},
        // «a: &a {k: 1}\nb: &b {k: 2, m: 3}\nc:\n  <<: [*a, *b]»: earlier source wins.
        MergeCase{"sequence_of_aliases",
                  "+MAP\n=VAL :a\n+MAP &a {}\n=VAL :k\n=VAL :1\n-MAP\n"
                  "=VAL :b\n+MAP &b {}\n=VAL :k\n=VAL :2\n=VAL :m\n=VAL :3\n-MAP\n"
                  "=VAL :c\n+MAP\n=VAL :<<\n+SEQ []\n=ALI *a\n=ALI *b\n-SEQ\n-MAP\n-MAP",
                  "B{a: &a {k: 1}, b: &b {k: 2, m: 3}, c: B{k: 1, m: 3}}"},
        // «c:\n  <<: {x: 1}\n  y: 2»: a mapping written in place merges.
        MergeCase{"mapping_in_place",
                  "+MAP\n=VAL :c\n+MAP\n=VAL :<<\n+MAP {}\n=VAL :x\n=VAL :1\n-MAP\n=VAL :y\n"
                  "=VAL :2\n-MAP\n-MAP",
                  "B{c: B{x: 1, y: 2}}"},
        // «a: &a {x: 1, z: 1}\nc:\n  <<: [*a, {y: 2, z: 2}, [{w: 3}], 4]»: aliases
        // and mappings in place merge in order; other items merge nothing.
        MergeCase{"sequence_of_aliases_and_mappings_in_place",
                  "+MAP\n=VAL :a\n+MAP &a {}\n=VAL :x\n=VAL :1\n=VAL :z\n=VAL :1\n-MAP\n"
                  "=VAL :c\n+MAP\n=VAL :<<\n+SEQ []\n=ALI *a\n+MAP {}\n=VAL :y\n=VAL :2\n"
                  "=VAL :z\n=VAL :2\n-MAP\n+SEQ []\n+MAP {}\n=VAL :w\n=VAL :3\n-MAP\n-SEQ\n"
                  "=VAL :4\n-SEQ\n-MAP\n-MAP",
                  "B{a: &a {x: 1, z: 1}, c: B{x: 1, z: 1, y: 2}}"},
        // «c:\n  <<: [{x: 1}, {x: 2}]»: the earlier mapping in place wins.
        MergeCase{"earlier_mapping_in_place_wins",
                  "+MAP\n=VAL :c\n+MAP\n=VAL :<<\n+SEQ []\n+MAP {}\n=VAL :x\n=VAL :1\n-MAP\n"
                  "+MAP {}\n=VAL :x\n=VAL :2\n-MAP\n-SEQ\n-MAP\n-MAP",
                  "B{c: B{x: 1}}"},
        // «c:\n  <<: {}»: an empty mapping merges nothing, and "<<" goes.
        MergeCase{"empty_mapping_in_place",
                  "+MAP\n=VAL :c\n+MAP\n=VAL :<<\n+MAP {}\n-MAP\n-MAP\n-MAP", "B{c: B{}}"},
        // «c:\n  <<: [1]» and «c:\n  <<: 1»: no mapping named, "<<" stays.
        MergeCase{"no_mapping_named_keeps_key",
                  "+MAP\n=VAL :c\n+MAP\n=VAL :<<\n+SEQ []\n=VAL :1\n-SEQ\n-MAP\n"
                  "=VAL :d\n+MAP\n=VAL :<<\n=VAL :1\n-MAP\n-MAP",
                  "B{c: B{<<: [1]}, d: B{<<: 1}}"},
        // «s: &s [1]\nc:\n  <<: *s»: only mappings are merge sources.
        MergeCase{"sequence_anchor_not_merged",
                  "+MAP\n=VAL :s\n+SEQ &s []\n=VAL :1\n-SEQ\n=VAL :c\n+MAP\n=VAL :<<\n=ALI *s\n"
                  "-MAP\n-MAP",
                  "B{s: &s [1], c: B{<<: *s}}"},
        // «b: &b {x: 1}\nc:\n  x: 2\n  <<: *b\nd:\n  <<: {x: 1}\n  x: 0»: every
        // merged key is overridden; "<<" goes all the same.
        MergeCase{"every_key_overridden",
                  "+MAP\n=VAL :b\n+MAP &b {}\n=VAL :x\n=VAL :1\n-MAP\n=VAL :c\n+MAP\n=VAL :x\n"
                  "=VAL :2\n=VAL :<<\n=ALI *b\n-MAP\n=VAL :d\n+MAP\n=VAL :<<\n+MAP {}\n"
                  "=VAL :x\n=VAL :1\n-MAP\n=VAL :x\n=VAL :0\n-MAP\n-MAP",
                  "B{b: &b {x: 1}, c: B{x: 2}, d: B{x: 0}}"},
        // «b: &b {x: 1}\nc: {'<<': *b}\nd: {<<: *b}»: a quoted "<<" is an
        // ordinary key.
        MergeCase{"quoted_key_is_ordinary",
                  "+MAP\n=VAL :b\n+MAP &b {}\n=VAL :x\n=VAL :1\n-MAP\n=VAL :c\n+MAP {}\n"
                  "=VAL '<<\n=ALI *b\n-MAP\n=VAL :d\n+MAP {}\n=VAL :<<\n=ALI *b\n-MAP\n-MAP",
                  "B{b: &b {x: 1}, c: {'<<': *b}, d: {x: 1}}"},
        // A "<<" key with a tag is an ordinary key too.
        MergeCase{"tagged_key_is_ordinary",
                  "+MAP\n=VAL :b\n+MAP &b {}\n=VAL :x\n=VAL :1\n-MAP\n=VAL :c\n+MAP {}\n"
                  "=VAL <!|m> :<<\n=ALI *b\n-MAP\n-MAP",
                  "B{b: &b {x: 1}, c: {<!m> <<: *b}}"},
        // «a: &a {p: 1}\nb: &b {<<: *a, q: 2}\nc: {<<: *b}»: b contributes its
        // written entries only.
        MergeCase{"source_contributes_written_entries",
                  "+MAP\n=VAL :a\n+MAP &a {}\n=VAL :p\n=VAL :1\n-MAP\n"
                  "=VAL :b\n+MAP &b {}\n=VAL :<<\n=ALI *a\n=VAL :q\n=VAL :2\n-MAP\n"
                  "=VAL :c\n+MAP {}\n=VAL :<<\n=ALI *b\n-MAP\n-MAP",
                  "B{a: &a {p: 1}, b: &b {p: 1, q: 2}, c: {q: 2}}"},
        // «a: &a {p: 1}\nb: &b {v: {<<: *a}}\nc: {<<: *b}»: a merge key inside a
        // merged value is resolved when the walk reaches it.
        MergeCase{"nested_merge_in_merged_value",
                  "+MAP\n=VAL :a\n+MAP &a {}\n=VAL :p\n=VAL :1\n-MAP\n"
                  "=VAL :b\n+MAP &b {}\n=VAL :v\n+MAP {}\n=VAL :<<\n=ALI *a\n-MAP\n-MAP\n"
                  "=VAL :c\n+MAP {}\n=VAL :<<\n=ALI *b\n-MAP\n-MAP",
                  "B{a: &a {p: 1}, b: &b {v: {p: 1}}, c: {v: {p: 1}}}"},
        // «x: &a {p: 1}\ny: &a {p: 2}\nc: {<<: *a}»: the latest anchor of a name.
        MergeCase{"latest_anchor_wins",
                  "+MAP\n=VAL :x\n+MAP &a {}\n=VAL :p\n=VAL :1\n-MAP\n=VAL :y\n+MAP &a {}\n"
                  "=VAL :p\n=VAL :2\n-MAP\n=VAL :c\n+MAP {}\n=VAL :<<\n=ALI *a\n-MAP\n-MAP",
                  "B{x: &a {p: 1}, y: &a {p: 2}, c: {p: 2}}"},
        // «x: &a {p: 1}\nc: {<<: *a}\ny: &a {p: 2}\nd: {<<: [*a]}»: an anchor
        // after the alias is not the one it names.
        MergeCase{"anchor_preceding_the_alias",
                  "+MAP\n=VAL :x\n+MAP &a {}\n=VAL :p\n=VAL :1\n-MAP\n"
                  "=VAL :c\n+MAP {}\n=VAL :<<\n=ALI *a\n-MAP\n"
                  "=VAL :y\n+MAP &a {}\n=VAL :p\n=VAL :2\n-MAP\n"
                  "=VAL :d\n+MAP {}\n=VAL :<<\n+SEQ []\n=ALI *a\n-SEQ\n-MAP\n-MAP",
                  "B{x: &a {p: 1}, c: {p: 1}, y: &a {p: 2}, d: {p: 2}}"},
        // «c: {<<: *a}\nx: &a {p: 1}»: an alias before any anchor names nothing.
        MergeCase{"alias_before_its_anchor",
                  "+MAP\n=VAL :c\n+MAP {}\n=VAL :<<\n=ALI *a\n-MAP\n"
                  "=VAL :x\n+MAP &a {}\n=VAL :p\n=VAL :1\n-MAP\n-MAP",
                  "B{c: {<<: *a}, x: &a {p: 1}}"},
        // «x: &a {p: 1}\ns: &a [1]\nc: {<<: *a}»: the latest "a" is a sequence.
        MergeCase{"latest_anchor_is_a_sequence",
                  "+MAP\n=VAL :x\n+MAP &a {}\n=VAL :p\n=VAL :1\n-MAP\n"
                  "=VAL :s\n+SEQ &a []\n=VAL :1\n-SEQ\n"
                  "=VAL :c\n+MAP {}\n=VAL :<<\n=ALI *a\n-MAP\n-MAP",
                  "B{x: &a {p: 1}, s: &a [1], c: {<<: *a}}"},
        // «a: &a {p: 1}\nb: &b {v: {<<: *a}}\nz: &a {p: 2}\nc: {<<: *b}»: a merge
        // alias copied with a merged value still names the anchor before it
        // in the text.
        MergeCase{"copied_alias_keeps_its_anchor",
                  "+MAP\n=VAL :a\n+MAP &a {}\n=VAL :p\n=VAL :1\n-MAP\n"
                  "=VAL :b\n+MAP &b {}\n=VAL :v\n+MAP {}\n=VAL :<<\n=ALI *a\n-MAP\n-MAP\n"
                  "=VAL :z\n+MAP &a {}\n=VAL :p\n=VAL :2\n-MAP\n"
                  "=VAL :c\n+MAP {}\n=VAL :<<\n=ALI *b\n-MAP\n-MAP",
                  "B{a: &a {p: 1}, b: &b {v: {p: 1}}, z: &a {p: 2}, c: {v: {p: 1}}}"},
        // «- &a {p: 1}\n- {<<: *a, q: 2}»: sequence items are walked.
        MergeCase{"inside_sequence",
                  "+SEQ\n+MAP &a {}\n=VAL :p\n=VAL :1\n-MAP\n+MAP {}\n=VAL :<<\n=ALI *a\n"
                  "=VAL :q\n=VAL :2\n-MAP\n-SEQ",
                  "B[&a {p: 1}, {p: 1, q: 2}]"},
        // «? &k {p: 1}\n: v\nc: {<<: *k}»: an anchor on a key names its mapping
        // as any anchor does.
        MergeCase{"anchor_on_a_key",
                  "+MAP\n+MAP &k {}\n=VAL :p\n=VAL :1\n-MAP\n=VAL :v\n=VAL :c\n+MAP {}\n"
                  "=VAL :<<\n=ALI *k\n-MAP\n-MAP",
                  "B{&k {p: 1}: v, c: {p: 1}}"},
        // «? {<<: {p: 1}}\n: v»: a merge key inside a key stays as written.
        MergeCase{"merge_inside_a_key_not_resolved",
                  "+MAP\n+MAP {}\n=VAL :<<\n+MAP {}\n=VAL :p\n=VAL :1\n-MAP\n-MAP\n=VAL :v\n"
                  "=VAL :c\n+MAP {}\n=VAL :<<\n+MAP {}\n-MAP\n-MAP\n-MAP",
                  "B{{<<: {p: 1}}: v, c: {}}"},
        // «a: &a {x: {<<: *a}}»: a self-referencing merge ends after one level.
        MergeCase{"self_reference_terminates",
                  "+MAP\n=VAL :a\n+MAP &a {}\n=VAL :x\n+MAP {}\n=VAL :<<\n=ALI *a\n-MAP\n-MAP\n"
                  "-MAP",
                  "B{a: &a {x: {x: {<<: *a}}}}"}),
    CaseName());

// Merged entries point to no place in the source; written ones keep theirs;
// keys nested inside merged values keep theirs.
TEST(MergeRanges, MergedEntriesLoseRanges) {
  // «a: &a {p: {q: 1}}\nc: {w: 2, <<: *a}»
  const char* script =
      "+MAP @0\n=VAL @0-1 :a\n+MAP &a {} @3\n=VAL @7-8 :p\n+MAP {} @10\n=VAL @11-12 :q\n"
      "=VAL @14-15 :1\n-MAP @15-16\n-MAP @16-17\n"
      "=VAL @18-19 :c\n+MAP {} @21\n=VAL @22-23 :w\n=VAL @25-26 :2\n=VAL @28-30 :<<\n"
      "=ALI @32-34 *a\n-MAP @34-35\n-MAP @35\n";
  auto result = build_script(script, korvel::tree::LoadOptions{}, std::nullopt);
  ASSERT_TRUE(result.ok());
  const Tree& t = result.value();
  NodeId c = t.pairs(t.root())[1].value;
  ASSERT_EQ(dump(t), "B{a: &a {p: {q: 1}}, c: {p: {q: 1}, w: 2}}");
  korvel::tree::Pair merged = t.pairs(c)[0];
  korvel::tree::Pair written = t.pairs(c)[1];
  korvel::tree::Pair nested = t.pairs(merged.value)[0];
  EXPECT_EQ(t.source_range(merged.key), std::nullopt);
  EXPECT_EQ(t.source_range(merged.value), std::nullopt);
  EXPECT_EQ(t.source_range(nested.key), (SourceRange{11, 12}));
  EXPECT_EQ(t.source_range(nested.value), std::nullopt);
  EXPECT_EQ(t.source_range(written.key), (SourceRange{22, 23}));
  EXPECT_EQ(t.source_range(written.value), (SourceRange{25, 26}));
  // The source mapping is untouched.
  NodeId a = t.pairs(t.root())[0].value;
  EXPECT_EQ(t.source_range(t.pairs(a)[0].value), (SourceRange{10, 16}));
}

// Resolution walks iteratively: a merge at the bottom of a 100,000-deep
// sequence chain resolves without stack growth.
TEST(MergeDepth, DeepTreeResolves) {
  Tree t;
  NodeId source = t.add_mapping(true);
  t.set_anchor(source, "s");
  t.append_pair(source, t.add_scalar("k"), t.add_scalar("v"));
  NodeId root = t.add_sequence();
  t.append_item(root, source);
  NodeId cur = root;
  for (int i = 0; i < 100000; ++i) {
    NodeId next = t.add_sequence();
    t.append_item(cur, next);
    cur = next;
  }
  NodeId target = t.add_mapping();
  t.append_pair(target, t.add_scalar("<<"), t.add_alias("s"));
  t.append_item(cur, target);
  t.set_root(root);
  korvel::tree::resolve_merge_keys(t);
  // Find the target again (compaction may renumber nodes).
  NodeId n = t.items(t.root())[1];
  while (t.kind(n) == korvel::tree::NodeKind::Sequence) n = t.items(n)[0];
  ASSERT_EQ(t.size(n), 1u);
  EXPECT_EQ(t.scalar_text(t.pairs(n)[0].key), "k");
}

// ---------------------------------------------------------------------------
// Which trees may hold a merge key: a "<<" scalar made, renamed or copied in.

TEST(MergeFlag, SetByEveryWayAScalarGetsTheText) {
  struct Row {
    const char* name;
    void (*make)(Tree&);
    bool expected;
  };
  const Row rows[] = {
      {"no_scalar", [](Tree& t) { t.set_root(t.add_mapping()); }, false},
      {"other_texts",
       [](Tree& t) {
         t.add_scalar("<");
         t.add_scalar("<<<");
         t.add_alias("<<");
       },
       false},
      {"made", [](Tree& t) { t.add_scalar("<<", korvel::ScalarStyle::SingleQuoted); }, true},
      {"text_set", [](Tree& t) { t.set_scalar_text(t.add_scalar("a"), "<<"); }, true},
      {"copied_in",
       [](Tree& t) {
         Tree other;
         NodeId map = other.add_mapping();
         other.append_pair(map, other.add_scalar("<<"), other.add_alias("d"));
         t.set_root(t.copy_from(other, map));
       },
       true},
  };
  for (const Row& row : rows) {
    Tree t;
    row.make(t);
    EXPECT_EQ(t.may_hold_merge_key(), row.expected) << row.name;
    EXPECT_EQ(Tree(t).may_hold_merge_key(), row.expected) << row.name;
  }
}

TEST(MergeFlag, BuiltTreesAndMergedCopies) {
  using korvel::tree::build_document;
  korvel::tree::LoadOptions as_written;
  as_written.resolve_merges = false;
  auto plain = build_document("a: &a {x: 1}\nb: *a\n", as_written);
  auto quoted = build_document("a: &a {x: 1}\nb: {'<<': *a}\n", as_written);
  ASSERT_TRUE(plain.ok() && quoted.ok());
  EXPECT_FALSE(plain.value().may_hold_merge_key());
  EXPECT_FALSE(korvel::tree::merged_copy(plain.value()).has_value());
  // A quoted "<<" may be a merge key for all the flag knows; it is not one.
  EXPECT_TRUE(quoted.value().may_hold_merge_key());
  EXPECT_FALSE(korvel::tree::merged_copy(quoted.value()).has_value());
}

// ---------------------------------------------------------------------------
// A document reads merged values and edits the tree as written.

TEST(MergedView, DocumentReadsTheMergedTreeUntilItChanges) {
  using korvel::edit::DocumentState;
  using korvel::edit::MergeKeys;
  using korvel::testing::k;
  const char* text = "d: &d {x: 1}\nm:\n  <<: *d\n  y: 2\n";
  DocumentState doc = korvel::testing::open_document(text);
  EXPECT_EQ(dump(doc.tree()), "B{d: &d {x: 1}, m: B{<<: *d, y: 2}}");
  EXPECT_EQ(dump(doc.view()), "B{d: &d {x: 1}, m: B{x: 1, y: 2}}");
  EXPECT_EQ(&doc.view(), &doc.view());  // made once

  Tree value;
  value.set_root(value.add_scalar("5"));
  const korvel::edit::ValueNode five{&value, value.root()};
  doc.begin_transaction();
  ASSERT_FALSE(korvel::edit::set_path(doc, {k("d"), k("x")}, five, false));
  EXPECT_EQ(dump(doc.view()), "B{d: &d {x: 5}, m: B{x: 5, y: 2}}");
  ASSERT_TRUE(doc.end_transaction(true));
  EXPECT_EQ(dump(doc.view()), "B{d: &d {x: 1}, m: B{x: 1, y: 2}}");

  korvel::tree::LoadOptions as_written;
  as_written.resolve_merges = false;
  DocumentState unmerged = korvel::testing::open_document(text, as_written);
  EXPECT_EQ(unmerged.merge_keys(), MergeKeys::AsWritten);
  EXPECT_EQ(&unmerged.view(), &unmerged.tree());
  DocumentState plain = korvel::testing::open_document("a: 1\n");
  EXPECT_EQ(&plain.view(), &plain.tree());
}

}  // namespace
