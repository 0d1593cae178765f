// Tree builder: structure, duplicate keys, depth limit, comments, ranges,
// document snapshots, text sharing. Inputs are event scripts (see
// builder_script_test.cpp) written the way the parser reports the YAML shown
// in each case's comment.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "builder_script.h"

#if defined(__unix__) || defined(__APPLE__)
#include <sys/mman.h>
#endif

#include "korvel/parser/event.h"
#include "korvel/tree/builder.h"
#include "korvel/tree/equality.h"
#include "korvel/tree/tree.h"

namespace {

using korvel::testing::CaseName;

using korvel::parser::ErrorCode;
using korvel::parser::ParseError;

using korvel::testing::build_script;
using korvel::testing::build_script_documents;
using korvel::testing::dump;
using korvel::tree::CoreError;
using korvel::tree::LoadOptions;
using korvel::tree::NodeId;
using korvel::tree::NodeKind;
using korvel::tree::SourceRange;
using korvel::tree::Tree;

LoadOptions opts(bool allow_duplicates = false, uint64_t max_depth = 1000, bool merges = true) {
  LoadOptions o;
  o.allow_duplicate_keys = allow_duplicates;
  o.max_depth = max_depth;
  o.resolve_merges = merges;
  return o;
}

// ---------------------------------------------------------------------------
// Successful builds: script -> dump
// ---------------------------------------------------------------------------

struct BuildCase {
  const char* name;
  const char* script;
  LoadOptions options;
  const char* expected;
};

class BuildTest : public ::testing::TestWithParam<BuildCase> {};

TEST_P(BuildTest, ProducesTree) {
  const BuildCase& c = GetParam();
  auto result = build_script(c.script, c.options, std::nullopt);
  ASSERT_TRUE(result.ok()) << "error kind " << static_cast<int>(result.error().kind) << " key "
                           << result.error().key;
  EXPECT_EQ(dump(result.value()), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Builder, BuildTest,
    ::testing::Values(
        // «a: 1\nb: [x, 'y']»
        BuildCase{"styles_and_flow",
                  "+STR\n+DOC\n+MAP\n=VAL :a\n=VAL :1\n=VAL :b\n+SEQ []\n=VAL :x\n=VAL 'y\n-SEQ\n"
                  "-MAP\n-DOC\n-STR",
                  opts(), "B{a: 1, b: [x, 'y']}"},
        // «&a !!str x» (tag handle arrives as the standard prefix)
        BuildCase{"anchor_and_standard_tag", "+DOC\n=VAL &a <tag:yaml.org,2002:|str> :x\n-DOC",
                  opts(), "&a <!!str> x"},
        BuildCase{"local_and_verbatim_tags",
                  "+SEQ []\n=VAL <!|foo> :a\n=VAL <|x> :b\n=VAL <!e!|y> :c\n-SEQ", opts(),
                  "[<!foo> a, <!<x>> b, <!e!y> c]"},
        // Block scalars keep their chomping; other styles always carry Clip.
        BuildCase{"chomping",
                  "+SEQ\n=VAL ^strip |a\n=VAL ^keep >b\\n\\n\n=VAL |c\\n\n=VAL ^keep :d\n-SEQ",
                  opts(), "B[|-a, >+b\\n\\n, |c\\n, d]"},
        // «~: 1\n~: 2»: null-like keys never fail; the later value wins in place.
        BuildCase{"null_like_keys_exempt",
                  "+MAP\n=VAL :~\n=VAL :1\n=VAL :x\n=VAL :2\n=VAL :~\n=VAL :3\n=VAL :NuLl\n=VAL "
                  ":4\n=VAL :nUlL\n=VAL :5\n=VAL :\n=VAL :6\n=VAL :\n=VAL :7\n-MAP",
                  opts(), "B{~: 3, x: 2, NuLl: 4, nUlL: 5, : 7}"},
        // «a: 1\nb: 2\n'a': 3» with duplicates allowed: the first place, the
        // last pair (its key and value).
        BuildCase{"allowed_duplicate_takes_last_pair_in_first_place",
                  "+MAP\n=VAL :a\n=VAL :1\n=VAL :b\n=VAL :2\n=VAL 'a\n=VAL :3\n-MAP", opts(true),
                  "B{'a': 3, b: 2}"},
        // «? [1]\n: a\n? [1]\n: b» allowed: node-equal complex keys merge too.
        BuildCase{"allowed_duplicate_complex_key",
                  "+MAP\n+SEQ []\n=VAL :1\n-SEQ\n=VAL :a\n+SEQ []\n=VAL :1\n-SEQ\n=VAL :b\n-MAP",
                  opts(true), "B{[1]: b}"},
        // An alias means the definition read last before it in the text,
        // wherever repeated keys left or moved that definition: the first
        // alias that would read otherwise takes the node over, anchor
        // included, or trades places with it.
        // «~: &x 1\n~: 2\nb: *x»
        BuildCase{"alias_of_overridden_value",
                  "+MAP\n=VAL :~\n=VAL &x :1\n=VAL :~\n=VAL :2\n=VAL :b\n=ALI *x\n-MAP", opts(),
                  "B{~: 2, b: &x 1}"},
        // «k: &x [1]\nk: 2\nb: *x\nc: *x» allowed
        BuildCase{"alias_of_overridden_collection",
                  "+MAP\n=VAL :k\n+SEQ &x []\n=VAL :1\n-SEQ\n=VAL :k\n=VAL :2\n=VAL :b\n=ALI "
                  "*x\n=VAL :c\n=ALI *x\n-MAP",
                  opts(true), "B{k: 2, b: &x [1], c: *x}"},
        // «&x ~: 1\n~: 2\nb: *x»: a key holds the definition
        BuildCase{"alias_of_overridden_key",
                  "+MAP\n=VAL &x :~\n=VAL :1\n=VAL :~\n=VAL :2\n=VAL :b\n=ALI *x\n-MAP", opts(),
                  "B{~: 2, b: &x ~}"},
        // «~: &x 1\nb: *x\n~: 2»: the alias came before the override
        BuildCase{"alias_read_before_override",
                  "+MAP\n=VAL :~\n=VAL &x :1\n=VAL :b\n=ALI *x\n=VAL :~\n=VAL :2\n-MAP", opts(),
                  "B{~: 2, b: &x 1}"},
        // «~: 1\nb: &x 5\n~: *x»: the later pair moves ahead of its definition
        BuildCase{"overriding_alias_moves_ahead_of_definition",
                  "+MAP\n=VAL :~\n=VAL :1\n=VAL :b\n=VAL &x :5\n=VAL :~\n=ALI *x\n-MAP", opts(),
                  "B{~: &x 5, b: *x}"},
        // «~: &x [&x 1]\n~: 2\nb: *x»: the collection, defined again at its end
        BuildCase{"alias_of_overridden_collection_redefining_inside",
                  "+MAP\n=VAL :~\n+SEQ &x []\n=VAL &x :1\n-SEQ\n=VAL :~\n=VAL :2\n=VAL :b\n"
                  "=ALI *x\n-MAP",
                  opts(), "B{~: 2, b: &x [&x 1]}"},
        // «a: &x 1\n~: &y [*x]\nc: &x 3\n~: 2\nd: *y»: the copy's own alias
        // keeps meaning a's value
        BuildCase{"overridden_definition_holding_alias",
                  "+MAP\n=VAL :a\n=VAL &x :1\n=VAL :~\n+SEQ &y []\n=ALI *x\n-SEQ\n=VAL :c\n"
                  "=VAL &x :3\n=VAL :~\n=VAL :2\n=VAL :d\n=ALI *y\n-MAP",
                  opts(), "B{a: &x 1, ~: 2, c: &x 3, d: &y [&x 1]}"},
        // «~: &x 1\n~: &x 2\nb: *x»: a later definition stands; nothing moves
        BuildCase{"overridden_definition_redefined",
                  "+MAP\n=VAL :~\n=VAL &x :1\n=VAL :~\n=VAL &x :2\n=VAL :b\n=ALI *x\n-MAP", opts(),
                  "B{~: &x 2, b: *x}"},
        // Complex keys that differ only by flow vs block are one key (one
        // flow text), allowed: the later pair in the first place.
        BuildCase{"complex_keys_flow_and_block_are_one_key",
                  "+MAP\n+SEQ []\n=VAL :1\n-SEQ\n=VAL :a\n+SEQ\n=VAL :1\n-SEQ\n=VAL :b\n"
                  "=VAL :c\n=VAL :d\n-MAP",
                  opts(true), "B{B[1]: b, c: d}"},
        // An alias is a node of its own; the anchored node keeps its anchor.
        BuildCase{"alias", "+MAP\n=VAL :a\n=VAL &x :1\n=VAL :b\n=ALI *x\n-MAP", opts(),
                  "B{a: &x 1, b: *x}"},
        // Only a comment: no node at all gives a Null root.
        BuildCase{"no_node_is_null", "+STR\n#c only\n-STR", opts(), "~null"},
        // Several documents into one tree: the last document wins.
        BuildCase{"last_document_wins", "+DOC\n=VAL :first\n-DOC\n+DOC\n=VAL :second\n-DOC", opts(),
                  "second"},
        // «[[x]]» with max_depth 2 is fine.
        BuildCase{"depth_within_limit", "+SEQ []\n+SEQ []\n=VAL :x\n-SEQ\n-SEQ", opts(false, 2),
                  "[[x]]"},
        // max_depth 0 still loads a scalar document.
        BuildCase{"depth_zero_scalar", "+DOC\n=VAL :x\n-DOC", opts(false, 0), "x"},
        // resolve_merges false keeps "<<" as a key.
        BuildCase{"merge_disabled",
                  "+MAP\n=VAL :b\n+MAP &b {}\n=VAL :x\n=VAL :1\n-MAP\n=VAL :c\n+MAP\n=VAL :<<\n"
                  "=ALI *b\n-MAP\n-MAP",
                  opts(false, 1000, false), "B{b: &b {x: 1}, c: B{<<: *b}}"},
        BuildCase{"merge_enabled",
                  "+MAP\n=VAL :b\n+MAP &b {}\n=VAL :x\n=VAL :1\n-MAP\n=VAL :c\n+MAP\n=VAL :<<\n"
                  "=ALI *b\n-MAP\n-MAP",
                  opts(), "B{b: &b {x: 1}, c: B{x: 1}}"}),
    CaseName());

// ---------------------------------------------------------------------------
// Failed builds
// ---------------------------------------------------------------------------

struct ErrorCase {
  const char* name;
  const char* script;
  LoadOptions options;
  const ParseError* parse_failure;  // the parser's failure, or null
  CoreError::Kind kind;
  const char* detail;  // parse failure described, key, or max_depth in decimal
};

// A parser failure after the script's events, as the parser reports one.
const ParseError kUnclosedQuoteAt5{ErrorCode::UNCLOSED_QUOTE, {5, 5, 1, 5}, {}};

class BuildErrorTest : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(BuildErrorTest, ReportsError) {
  const ErrorCase& c = GetParam();
  std::optional<ParseError> failure;
  if (c.parse_failure) failure = *c.parse_failure;
  auto result = build_script(c.script, c.options, failure);
  ASSERT_FALSE(result.ok()) << dump(result.value());
  const CoreError& e = result.error();
  ASSERT_EQ(e.kind, c.kind);
  switch (e.kind) {
    case CoreError::Kind::Parse:
      // The parser's failure is handed on as it is: code, position, text.
      EXPECT_EQ(e.source, CoreError::ParseSource::Parser);
      EXPECT_EQ(e.code(), c.parse_failure->code);
      EXPECT_EQ(e.offset(), c.parse_failure->mark.offset);
      EXPECT_EQ(e.parser_error.describe(), c.detail);
      break;
    case CoreError::Kind::DuplicateKey:
      EXPECT_EQ(e.key, c.detail);
      break;
    case CoreError::Kind::MaxDepthExceeded:
      EXPECT_EQ(std::to_string(e.max_depth), c.detail);
      break;
  }
}

constexpr const char* kDupAB =
    "+MAP\n=VAL :a\n=VAL :1\n=VAL :a\n=VAL :2\n=VAL :b\n=VAL :1\n=VAL :b\n=VAL :2\n-MAP";

INSTANTIATE_TEST_SUITE_P(
    Builder, BuildErrorTest,
    ::testing::Values(
        // «a: 1\na: 2»
        ErrorCase{"duplicate_plain", "+MAP\n=VAL :a\n=VAL :1\n=VAL :a\n=VAL :2\n-MAP", opts(),
                  nullptr, CoreError::Kind::DuplicateKey, "a"},
        // Same text, other style / tag / comment: still the same key.
        ErrorCase{"duplicate_quoted", "+MAP\n=VAL :a\n=VAL :1\n=VAL 'a\n=VAL :2\n-MAP", opts(),
                  nullptr, CoreError::Kind::DuplicateKey, "a"},
        ErrorCase{"duplicate_tagged",
                  "+MAP\n=VAL \"k\n=VAL :1\n=VAL <tag:yaml.org,2002:|str> :k\n=VAL :2\n-MAP",
                  opts(), nullptr, CoreError::Kind::DuplicateKey, "k"},
        ErrorCase{"duplicate_commented", "+MAP\n=VAL :k\n=VAL :1\n#c note\n=VAL :k\n=VAL :2\n-MAP",
                  opts(), nullptr, CoreError::Kind::DuplicateKey, "k"},
        // The last duplicate found is reported.
        ErrorCase{"last_duplicate_reported", kDupAB, opts(), nullptr, CoreError::Kind::DuplicateKey,
                  "b"},
        // Complex keys are reported by their flow text.
        ErrorCase{"duplicate_complex",
                  "+MAP\n+SEQ []\n=VAL :1\n-SEQ\n=VAL :a\n+SEQ []\n=VAL :1\n-SEQ\n=VAL :b\n-MAP",
                  opts(), nullptr, CoreError::Kind::DuplicateKey, "[1]"},
        ErrorCase{"duplicate_complex_mapping",
                  "+MAP\n+MAP {}\n=VAL :x\n=VAL 'y\n-MAP\n=VAL :a\n+MAP {}\n=VAL :x\n=VAL "
                  "'y\n-MAP\n=VAL :b\n-MAP",
                  opts(), nullptr, CoreError::Kind::DuplicateKey, "{x: y}"},
        // Depth: «[[x]]» with max_depth 1; max_depth 0 refuses any collection.
        ErrorCase{"depth_exceeded", "+SEQ []\n+SEQ []\n=VAL :x\n-SEQ\n-SEQ", opts(false, 1),
                  nullptr, CoreError::Kind::MaxDepthExceeded, "1"},
        ErrorCase{"depth_zero", "+MAP {}\n-MAP", opts(false, 0), nullptr,
                  CoreError::Kind::MaxDepthExceeded, "0"},
        // After the depth is exceeded, duplicates are no longer checked.
        ErrorCase{"no_duplicate_check_after_depth",
                  "+MAP\n=VAL :s\n+SEQ\n+SEQ\n-SEQ\n-SEQ\n=VAL :a\n=VAL :1\n=VAL :a\n=VAL :2\n-MAP",
                  opts(false, 2), nullptr, CoreError::Kind::MaxDepthExceeded, "2"},
        // A duplicate found before the depth is exceeded wins over it.
        ErrorCase{"duplicate_before_depth",
                  "+MAP\n=VAL :a\n=VAL :1\n=VAL :a\n=VAL :2\n=VAL :s\n+SEQ\n+SEQ\n-SEQ\n-SEQ\n-MAP",
                  opts(false, 2), nullptr, CoreError::Kind::DuplicateKey, "a"},
        // A parse failure wins over everything the builder found.
        ErrorCase{"parse_failure_wins", kDupAB, opts(), &kUnclosedQuoteAt5, CoreError::Kind::Parse,
                  "unclosed quote at char 5 line 1 column 5"}),
    CaseName());

// A text the tree cannot hold (its lengths are 32-bit) fails the build as a
// parse failure of its own, without position. The scalar's view spans 4 GiB
// of reserved address space, which the builder measures but never reads.
TEST(BuilderTextTooLarge, FailsWithItsOwnSource) {
#if defined(__unix__) || defined(__APPLE__)
  const size_t size = size_t{1} << 32;
  void* span = mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (span == MAP_FAILED) GTEST_SKIP() << "no 4 GiB of address space";
  korvel::tree::TreeBuilder builder(korvel::tree::SharedText(), opts(), false);
  korvel::parser::Event ev;
  ev.type = korvel::parser::EventType::Scalar;
  ev.value = std::string_view(static_cast<const char*>(span), size);
  builder.on_event(ev);
  auto result = builder.finish(std::nullopt);
  munmap(span, size);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().kind, CoreError::Kind::Parse);
  EXPECT_EQ(result.error().source, CoreError::ParseSource::TextTooLarge);
#else
  GTEST_SKIP() << "needs mmap";
#endif
}

// A duplicate in a mapping large enough for the builder's key index, and a
// null-like key among them.
TEST(BuilderLargeMapping, FindsDuplicateThroughIndex) {
  for (int dup_at : {0, 17, 39}) {
    std::string script = "+MAP\n";
    for (int i = 0; i < 40; ++i) script += "=VAL :k" + std::to_string(i) + "\n=VAL :v\n";
    script += "=VAL 'k" + std::to_string(dup_at) + "\n=VAL :last\n-MAP\n";
    auto failed = build_script(script, opts(), std::nullopt);
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().key, "k" + std::to_string(dup_at));

    auto allowed = build_script(script, opts(true), std::nullopt);
    ASSERT_TRUE(allowed.ok());
    const Tree& t = allowed.value();
    ASSERT_EQ(t.size(t.root()), 40u);
    auto pair = t.pairs(t.root())[dup_at];
    EXPECT_EQ(t.scalar_text(pair.key), "k" + std::to_string(dup_at));
    EXPECT_EQ(t.style(pair.key), korvel::ScalarStyle::SingleQuoted);  // the last occurrence's
    EXPECT_EQ(t.scalar_text(pair.value), "last");
  }
}

// ---------------------------------------------------------------------------
// Depth limit at 1000
// ---------------------------------------------------------------------------

std::string nested_sequences(size_t depth) {
  std::string s;
  for (size_t i = 0; i < depth; ++i) s += "+SEQ []\n";
  s += "=VAL :x\n";
  for (size_t i = 0; i < depth; ++i) s += "-SEQ\n";
  return s;
}

TEST(BuilderDepth, ThousandAcceptedThousandAndOneRefused) {
  auto ok = build_script(nested_sequences(1000), opts(false, 1000), std::nullopt);
  ASSERT_TRUE(ok.ok());
  const Tree& t = ok.value();
  size_t depth = 0;
  for (NodeId n = t.root(); t.kind(n) == NodeKind::Sequence; n = t.items(n)[0]) ++depth;
  EXPECT_EQ(depth, 1000u);

  auto refused = build_script(nested_sequences(1001), opts(false, 1000), std::nullopt);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().kind, CoreError::Kind::MaxDepthExceeded);
  EXPECT_EQ(refused.error().max_depth, 1000u);
}

// A very deep document builds, compares, hashes, copies and renders without
// recursion.
TEST(BuilderDepth, HundredThousandLevelsNeedNoStack) {
  auto result = build_script(nested_sequences(100000), opts(false, 1u << 20), std::nullopt);
  ASSERT_TRUE(result.ok());
  Tree& t = result.value();
  Tree other;
  other.set_root(other.copy_from(t, t.root(), korvel::tree::CopyRanges::ClearAll));
  EXPECT_TRUE(korvel::tree::nodes_equal(t, t.root(), other, other.root()));
  EXPECT_EQ(korvel::tree::node_hash(t, t.root()), korvel::tree::node_hash(other, other.root()));
  EXPECT_EQ(korvel::tree::debug_render(other, other.root()).size(),
            korvel::tree::debug_render(t, t.root()).size());
  // Changing the innermost scalar makes them differ.
  NodeId n = other.root();
  while (other.kind(n) == NodeKind::Sequence) n = other.items(n)[0];
  other.set_scalar_text(n, "y");
  EXPECT_FALSE(korvel::tree::nodes_equal(t, t.root(), other, other.root()));
}

// ---------------------------------------------------------------------------
// Comments
// ---------------------------------------------------------------------------

struct CommentCase {
  const char* name;
  const char* script;
  const char* expected;
};

class CommentTest : public ::testing::TestWithParam<CommentCase> {};

TEST_P(CommentTest, Attaches) {
  auto result = build_script(GetParam().script, opts(), std::nullopt);
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(dump(result.value()), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Builder, CommentTest,
    ::testing::Values(
        // «a: 1  # one»
        CommentCase{"inline_on_value", "+MAP\n=VAL :a\n=VAL :1\n#i one\n-MAP", "B{a: 1 #i(one)}"},
        // «a:  # note\n  b: 1»: follows the key before its value.
        CommentCase{"inline_on_pending_key",
                    "+MAP\n=VAL :a\n#i note\n+MAP\n=VAL :b\n=VAL :1\n-MAP\n-MAP",
                    "B{a #i(note): B{b: 1}}"},
        // Two standalone comments in a row: the second wins.
        CommentCase{"second_standalone_wins", "+SEQ\n#c one\n#c two\n=VAL :x\n-SEQ",
                    "B[x #c(two)]"},
        // Comment text is trimmed.
        CommentCase{"trimmed", "+SEQ\n#c   padded \t\n=VAL :x\n-SEQ", "B[x #c(padded)]"},
        // «x: *ref  # c»: dropped, an alias takes no comment.
        CommentCase{"inline_on_alias_dropped", "+MAP\n=VAL :x\n=ALI *ref\n#i c\n-MAP",
                    "B{x: *ref}"},
        // An alias leaves the pending comment for the next node.
        CommentCase{"alias_leaves_pending", "+SEQ\n#c lead\n=ALI *r\n=VAL :y\n-SEQ",
                    "B[*r, y #c(lead)]"},
        // «# lead\nk: v  # tail» with the comment after the mapping start.
        CommentCase{"lead_and_tail", "+MAP\n#c lead\n=VAL :k\n=VAL :v\n#i tail\n-MAP",
                    "B{k #c(lead): v #i(tail)}"},
        // The same comment before the mapping start goes to the mapping.
        CommentCase{"container_comment", "#c lead\n+MAP\n=VAL :k\n=VAL :v\n-MAP",
                    "B{k: v} #c(lead)"},
        // «[  # c\n  1\n]»: no item yet, the comment goes to the sequence.
        CommentCase{"inline_in_empty_flow_sequence", "+SEQ []\n#i c\n=VAL :1\n-SEQ", "[1] #i(c)"},
        // Each collection keeps its own: a nested one takes nothing from it.
        CommentCase{"nested_collection_keeps_the_outer_comment",
                    "#c top\n+MAP\n=VAL :a\n+SEQ\n=VAL :1\n-SEQ\n-MAP", "B{a: B[1]} #c(top)"},
        CommentCase{"nested_collections_each_their_own",
                    "#c top\n+MAP\n=VAL :a\n#c inner\n+SEQ\n=VAL :1\n-SEQ\n-MAP",
                    "B{a: B[1] #c(inner)} #c(top)"},
        // An existing comment is never replaced.
        CommentCase{"existing_comment_kept", "+SEQ\n#c lead\n=VAL :x\n#i tail\n-SEQ",
                    "B[x #c(lead)]"},
        // Inline comment after a top-level scalar goes to the root.
        CommentCase{"inline_on_root", "+DOC\n=VAL :x\n#i c\n-DOC", "x #i(c)"},
        // A comment after the last node is dropped.
        CommentCase{"trailing_dropped", "+DOC\n=VAL :x\n#c end\n-DOC", "x"}),
    CaseName());

// ---------------------------------------------------------------------------
// Source ranges
// ---------------------------------------------------------------------------

TEST(BuilderRanges, FromEventMarks) {
  // «k: [1, 2]\nb:\n  - x\n  - *a\nz:\n  - *a\n» with byte offsets.
  const char* script =
      "+MAP @0\n"
      "=VAL @0-1 :k\n"
      "+SEQ [] @3-3\n=VAL @4-5 :1\n=VAL @7-8 :2\n-SEQ @8-9\n"
      "=VAL @10-11 :b\n"
      "+SEQ @15\n=VAL @17-18 :x\n=ALI @23-25 *a\n-SEQ @26\n"
      "=VAL @26-27 :z\n"
      "+SEQ @31\n=ALI @33-35 *a\n-SEQ @36\n"
      "-MAP @36\n";
  auto result = build_script(script, opts(), std::nullopt);
  ASSERT_TRUE(result.ok());
  const Tree& t = result.value();
  auto pairs = t.pairs(t.root());
  struct Expect {
    NodeId node;
    std::optional<SourceRange> range;
  };
  NodeId block_seq = pairs[1].value;
  const Expect expected[] = {
      {pairs[0].key, SourceRange{0, 1}},
      // Flow: to the end mark of the end event.
      {pairs[0].value, SourceRange{3, 9}},
      // Block: to the largest child end; the alias has no range, but its
      // text ends the collection all the same.
      {block_seq, SourceRange{15, 25}},
      {t.items(block_seq)[1], std::nullopt},
      {pairs[2].value, SourceRange{31, 35}},
      // A block mapping ends where its furthest child ends.
      {t.root(), SourceRange{0, 35}},
  };
  for (const Expect& e : expected) {
    EXPECT_EQ(t.source_range(e.node), e.range) << dump(t, e.node);
  }
}

// ---------------------------------------------------------------------------
// Streams
// ---------------------------------------------------------------------------

TEST(BuilderDocuments, OneTreePerDocumentAndCommentsCarryOver) {
  // «key: v\n---\nother: 1» with a comment between the documents.
  const char* script =
      "+STR\n+DOC\n+MAP\n=VAL :key\n=VAL :v\n-MAP\n-DOC\n#c next\n"
      "+DOC\n+MAP\n=VAL :other\n=VAL :1\n-MAP\n-DOC\n-STR";
  auto result = build_script_documents(script, opts());
  ASSERT_TRUE(result.ok());
  std::vector<Tree>& docs = result.value();
  ASSERT_EQ(docs.size(), 2u);
  // The comment pending at the end of the first document reaches the first
  // node of the second (its mapping, as the comment precedes its start).
  EXPECT_EQ(dump(docs[0]), "B{key: v}");
  EXPECT_EQ(dump(docs[1]), "B{other: 1} #c(next)");
  // Each tree is independent of the others.
  docs[0].set_scalar_text(docs[0].pairs(docs[0].root())[0].value, "changed");
  EXPECT_EQ(dump(docs[1]), "B{other: 1} #c(next)");
}

TEST(BuilderDocuments, OnlyCommentsGiveOneNullDocument) {
  auto result = build_script_documents("+STR\n#c only\n-STR", opts());
  ASSERT_TRUE(result.ok());
  ASSERT_EQ(result.value().size(), 1u);
  EXPECT_EQ(dump(result.value()[0]), "~null");
  EXPECT_FALSE(result.value()[0].has_meta(result.value()[0].root()));
}

// ---------------------------------------------------------------------------
// Texts: slices of the source, copies of everything else
// ---------------------------------------------------------------------------

TEST(BuilderTexts, SourceSlicesAreSharedOthersCopied) {
  korvel::tree::SharedText source = korvel::tree::SharedText::copy_of("key: value");
  const char* source_bytes = source.data();
  korvel::tree::TreeBuilder builder(source, opts(), false);
  std::string decoded = "decoded";
  korvel::parser::Event ev;
  ev.type = korvel::parser::EventType::MappingStart;
  builder.on_event(ev);
  ev.type = korvel::parser::EventType::Scalar;
  ev.value = source.view().substr(0, 3);
  ev.value_in_source = true;
  builder.on_event(ev);
  ev.value = decoded;
  ev.value_in_source = false;
  builder.on_event(ev);
  ev = {};
  ev.type = korvel::parser::EventType::MappingEnd;
  builder.on_event(ev);
  decoded.assign("XXXXXXX");  // the event's buffer is reused by the parser
  auto result = builder.finish(std::nullopt);
  ASSERT_TRUE(result.ok());
  Tree tree = std::move(result.value());
  source = korvel::tree::SharedText();  // the tree keeps the source alive
  auto pair = tree.pairs(tree.root())[0];
  EXPECT_EQ(tree.scalar_text(pair.key), "key");
  EXPECT_EQ(tree.scalar_text(pair.value), "decoded");
  korvel::tree::SharedText key = tree.scalar_shared_text(pair.key);
  EXPECT_NE(key.owner(), nullptr);
  EXPECT_EQ(key.data(), source_bytes);  // a slice, not a copy
}

}  // namespace
