// How splice mode starts, and the checks that decide whether one edit can be
// spliced, on trees built from YAML text and on document edits.
#include "korvel/splice/splice_check.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "edit_fixtures.h"
#include "korvel/edit/document.h"
#include "korvel/edit/path.h"
#include "korvel/edit/resolve.h"
#include "korvel/edit/structural.h"
#include "korvel/emit/emitter.h"
#include "korvel/splice/line_regions.h"
#include "korvel/splice/splice_state.h"
#include "korvel/tree/build.h"
#include "korvel/tree/shared_text.h"

namespace {

using korvel::edit::Path;
using korvel::edit::PathSegment;
using korvel::tree::NodeId;
using korvel::tree::SharedText;
using korvel::tree::Tree;

Tree build(const SharedText& text, uint64_t max_depth = 1000) {
  korvel::tree::LoadOptions options;
  options.resolve_merges = false;
  options.max_depth = max_depth;
  auto built = korvel::tree::build_document(text, options);
  EXPECT_TRUE(built.ok()) << text.view();
  return built.ok() ? std::move(built.value()) : Tree();
}

using korvel::testing::i;
using korvel::testing::k;

// The nodes from the root along `path` (its longest existing prefix).
std::vector<NodeId> chain_of(const Tree& tree, const Path& path) {
  std::vector<NodeId> chain;
  (void)korvel::edit::resolve_chain(tree, path, chain);
  return chain;
}

// ---- starting splice mode ----------------------------------------------

struct BeginCase {
  const char* name;
  std::optional<const char*> source;
  bool tried_before;
  bool splicing_before;
  bool splicing_after;
  bool tried_after;
};

class SpliceBegin : public ::testing::TestWithParam<BeginCase> {};

TEST_P(SpliceBegin, State) {
  const BeginCase& c = GetParam();
  std::optional<SharedText> source;
  if (c.source) source = SharedText::copy_of(*c.source);
  std::optional<korvel::splice::SpliceState> splice;
  if (c.splicing_before) {
    splice = korvel::splice::SpliceState::over(SharedText::from_static("earlier"));
    splice->pieces.push_back(korvel::splice::Piece::replacement("!", 7, 7));
  }
  bool tried = c.tried_before;

  const bool on = korvel::splice::begin_splice(splice, tried, source);

  EXPECT_EQ(on, c.splicing_after);
  EXPECT_EQ(splice.has_value(), c.splicing_after);
  EXPECT_EQ(tried, c.tried_after);
  if (!splice) return;
  if (c.splicing_before) {
    // An existing state is left alone.
    EXPECT_EQ(splice->base.view(), "earlier");
    EXPECT_EQ(splice->pieces.size(), 2u);
    return;
  }
  // A new state shares the source and covers it whole.
  EXPECT_EQ(splice->base.data(), source->data());
  ASSERT_EQ(splice->pieces.size(), 1u);
  EXPECT_EQ(splice->pieces[0].kind, korvel::splice::Piece::Kind::BaseRange);
  EXPECT_EQ(splice->pieces[0].start, 0u);
  EXPECT_EQ(splice->pieces[0].end, source->size());
}

const char* kGood = "a: 1\nb:\n  - x\n";

INSTANTIATE_TEST_SUITE_P(
    SpliceCases, SpliceBegin,
    ::testing::Values(
        BeginCase{"first_edit_of_spliceable_source", kGood, false, false, true, true},
        // any layout, line ends and byte order mark
        BeginCase{"first_edit_of_crlf_source", "a: 1\r\n", false, false, true, true},
        BeginCase{"first_edit_of_four_space_source", "a:\n    b: 1\n", false, false, true, true},
        BeginCase{"first_edit_of_bom_source",
                  "\xEF\xBB\xBF"
                  "a:\n- x\n",
                  false, false, true, true},
        BeginCase{"no_source", std::nullopt, false, false, false, true},
        BeginCase{"already_tried_does_not_start_again", kGood, true, false, false, true},
        BeginCase{"already_splicing_is_kept", kGood, true, true, true, true},
        BeginCase{"already_splicing_untried_flag_untouched", kGood, false, true, true, false}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

// ---- block-chain check -------------------------------------------------

struct ChainCase {
  const char* name;
  const char* yaml;
  Path path;
  bool passes;
};

class SpliceBlockChain : public ::testing::TestWithParam<ChainCase> {};

TEST_P(SpliceBlockChain, Verdict) {
  const ChainCase& c = GetParam();
  const Tree tree = build(SharedText::copy_of(c.yaml));
  EXPECT_EQ(korvel::splice::passes_block_chain(tree, chain_of(tree, c.path)), c.passes);
}

INSTANTIATE_TEST_SUITE_P(
    SpliceCases, SpliceBlockChain,
    ::testing::Values(
        ChainCase{"nested_scalar", "a:\n  b: 1\n", {k("a"), k("b")}, true},
        ChainCase{"root_mapping", "a: 1\nb: [x]\n", {}, true},
        ChainCase{"sequence_item", "s:\n  - 1\n  - 2\n", {k("s"), i(1)}, true},
        ChainCase{"missing_key_uses_existing_prefix", "a:\n  b: 1\n", {k("a"), k("zz")}, true},
        ChainCase{"missing_key_under_flow_prefix", "a: {b: 1}\n", {k("a"), k("zz")}, false},
        ChainCase{"flow_sequence_as_target", "a: [1, 2]\n", {k("a")}, false},
        ChainCase{"inside_flow_sequence", "a: [1, 2]\n", {k("a"), i(0)}, false},
        ChainCase{"inside_flow_mapping", "a: {b: 1}\n", {k("a"), k("b")}, false},
        ChainCase{"alias_as_target", "a: &x 1\nb: *x\n", {k("b")}, false},
        ChainCase{"sibling_of_alias", "a: &x 1\nb: *x\n", {k("a")}, true},
        ChainCase{"mapping_holding_alias_value", "a: &x 1\nb: *x\n", {}, false},
        ChainCase{"sequence_holding_alias_item", "- &x a\n- *x\n", {}, false},
        ChainCase{"item_beside_alias_item", "- &x a\n- *x\n", {i(0)}, true},
        ChainCase{"null_root_has_no_range", "", {}, false}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

TEST(SpliceBlockChainState, EmptyChainFails) {
  const Tree tree = build(SharedText::copy_of("a: 1\n"));
  EXPECT_FALSE(korvel::splice::passes_block_chain(tree, {}));
}

// A value replaced by an edit has no source range: a second edit of it, or of
// the mapping holding it, cannot be spliced; a sibling's edit still can.
TEST(SpliceBlockChainState, ReplacedValueBlocksOnlyEditsReachingIt) {
  Tree tree = build(SharedText::copy_of("a: 1\nb: 2\n"));
  tree.replace_value(tree.root(), 0, tree.add_scalar("5"));
  EXPECT_FALSE(korvel::splice::passes_block_chain(tree, chain_of(tree, {k("a")})));
  EXPECT_FALSE(korvel::splice::passes_block_chain(tree, chain_of(tree, {})));
  EXPECT_TRUE(korvel::splice::passes_block_chain(tree, chain_of(tree, {k("b")})));
}

// ---- item mappings on the "-" line -------------------------------------

// The first pair of a block mapping written on its item's "-" line
// («- a: 1») shares that line with the "-": a scalar value there is replaced
// in its own bytes, as anywhere else, and a pair rewritten whole starts at
// its key, the "- " before it staying. Only the root's lines are the whole
// document, re-rendered.
struct ItemMappingCase {
  const char* name;
  const char* yaml;
  Path path;
  /// The text after setting `path` to 5; nullptr: the emitter's rendering
  /// (splice mode ended).
  const char* spliced;
};

class SpliceItemMapping : public ::testing::TestWithParam<ItemMappingCase> {};

TEST_P(SpliceItemMapping, SetValue) {
  const ItemMappingCase& c = GetParam();
  korvel::edit::DocumentState doc = korvel::testing::open_document(c.yaml);
  Tree values;
  const korvel::edit::ValueNode five{&values, values.add_scalar("5")};
  ASSERT_FALSE(korvel::edit::set_path(doc, c.path, five, false).has_value());
  EXPECT_EQ(doc.splice().has_value(), c.spliced != nullptr);
  const std::string expected =
      c.spliced ? c.spliced : korvel::emit::emit_document(doc.tree(), doc.tree().root()).value();
  ASSERT_FALSE(doc.flush().has_value());
  EXPECT_EQ(doc.source()->view(), expected);
}

INSTANTIATE_TEST_SUITE_P(
    SpliceCases, SpliceItemMapping,
    ::testing::Values(
        ItemMappingCase{"root_item", "- a: 1\n  b: 2\n", {i(0), k("b")}, "- a: 1\n  b: 5\n"},
        ItemMappingCase{"item_under_key",
                        "s:\n  - a: 1\n    b: x\n",
                        {k("s"), i(0), k("a")},
                        "s:\n  - a: 5\n    b: x\n"},
        ItemMappingCase{"flow_and_null_and_alias_values",
                        "- a: [1]\n  b:\n  c: &x 1\n  d: {e: 1}\n  f: *x\n",
                        {i(0), k("a")},
                        "- a: 5\n  b:\n  c: &x 1\n  d: {e: 1}\n  f: *x\n"},
        ItemMappingCase{"the_item_itself_is_the_target", "- a: 1\n", {i(0)}, "- 5\n"},
        ItemMappingCase{"item_of_inner_sequence", "- - a: 1\n", {i(0), i(0), k("a")}, "- - a: 5\n"},
        ItemMappingCase{"first_qualifying_node_of_chain",
                        "- a: 1\n  b:\n    - c: 1\n",
                        {i(0), k("b"), i(0), k("c")},
                        "- a: 1\n  b:\n    - c: 5\n"},
        ItemMappingCase{"second_item_of_inner_sequence",
                        "- - a: 1\n  - b: 1\n",
                        {i(0), i(1), k("b")},
                        "- - a: 1\n  - b: 5\n"},
        // Inside flow collections too.
        ItemMappingCase{"target_inside_flow_value",
                        "- a: [{b: 1}]\n",
                        {i(0), k("a"), i(0), k("b")},
                        "- a: [{b: 5}]\n"},
        // A value on the lines below: the pair's lines from the key on.
        ItemMappingCase{"block_mapping_value", "- a:\n    c: 1\n", {i(0), k("a")}, "- a: 5\n"},
        ItemMappingCase{"block_sequence_value", "- a:\n  - 1\n", {i(0), k("a")}, "- a: 5\n"},
        ItemMappingCase{"collection_key", "- [k]: 1\n", {i(0)}, "- 5\n"},
        ItemMappingCase{"anchored_mapping", "- &m\n  a: 1\n", {i(0), k("a")}, "- &m\n  a: 5\n"},
        ItemMappingCase{"tagged_mapping", "- !t\n  a: 1\n", {i(0), k("a")}, "- !t\n  a: 5\n"},
        // The mapping is in flow form.
        ItemMappingCase{"flow_mapping_item", "- {a: 1}\n", {i(0), k("a")}, "- {a: 5}\n"},
        ItemMappingCase{
            "mapping_not_in_sequence", "m:\n  a: 1\n", {k("m"), k("a")}, "m:\n  a: 5\n"},
        // The root's lines are the whole document: re-emitted, not spliced.
        ItemMappingCase{"chain_above_the_item", "- a: 1\n", {}, nullptr}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

}  // namespace
