// The layout rule of splicing on layouts: the verdict the build reaches
// from the parser's events, and the one the splice check reaches from a
// finished tree's events, which the former stands in for.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "builder_script.h"
#include "korvel/splice/splice_check.h"
#include "korvel/tree/build.h"

namespace {

using korvel::splice::passes_splice_check;
using korvel::tree::LoadOptions;

LoadOptions without_merges() {
  LoadOptions options;
  options.resolve_merges = false;
  options.allow_duplicate_keys = true;
  return options;
}

// The verdicts of every document of `text` from the parser's events and from
// the tree's events agree. Returns the number of trees compared.
int expect_agreement(const std::string& text) {
  auto built = korvel::tree::build_documents(text, without_merges());
  if (!built.ok()) return 0;
  int compared = 0;
  for (const auto& tree : built.value()) {
    auto verdict = tree.built_two_space_layout();
    if (!verdict) continue;
    EXPECT_EQ(*verdict, passes_splice_check(text, tree)) << text;
    ++compared;
  }
  return compared;
}

struct LayoutCase {
  const char* name;
  const char* text;
  bool two_space;
};

class LayoutRule : public testing::TestWithParam<LayoutCase> {};

TEST_P(LayoutRule, Verdict) {
  const LayoutCase& c = GetParam();
  auto built = korvel::tree::build_document(std::string(c.text), without_merges());
  ASSERT_TRUE(built.ok());
  ASSERT_TRUE(built.value().built_two_space_layout().has_value());
  EXPECT_EQ(*built.value().built_two_space_layout(), c.two_space);
  EXPECT_EQ(passes_splice_check(c.text, built.value()), c.two_space);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LayoutRule,
    testing::Values(
        LayoutCase{"two_space", "a: 1\nb:\n  c: 2\n  d:\n    - x\n    - y: 1\n      z: 2\n", true},
        LayoutCase{"four_space", "a:\n    b: 1\n", false},
        LayoutCase{"sequence_at_key_column", "a:\n- x\n", false},
        LayoutCase{"flow_inside_is_not_looked_at", "a: {b: [1,\n   2]}\nc: 1\n", true},
        LayoutCase{"alias_key", "a: &x k\n*x : 1\n", false},
        LayoutCase{"alias_item", "a: &x 1\nb:\n  - *x\n", false},
        LayoutCase{"dash_followed_by_tab_or_text", "a:\n  -\tx\n", false},
        LayoutCase{"nested_sequences_on_one_line", "a:\n  - - x\n", true},
        LayoutCase{"scalar_root", "just text\n", true},
        LayoutCase{"explicit_key", "? a\n: 1\n", false},
        // Lines whose start is not a plain count of bytes back from a node.
        LayoutCase{"wide_characters_before_keys", "- &\xC3\xA4 a: 1\n  b: 2\n", true},
        LayoutCase{"wide_characters_in_a_key", "\xC3\xA4\xC3\xA4: 1\nb:\n  - x\n", true},
        LayoutCase{"byte_order_mark",
                   "\xEF\xBB\xBF"
                   "a: 1\nb: 2\n",
                   false},
        LayoutCase{"carriage_return_breaks", "a: 1\rb:\r  c: 2\r", false},
        LayoutCase{"item_on_the_next_line", "a:\n  -\n    x\n", false}),
    korvel::testing::CaseName());

// Each document of a stream gets the verdict of its own layout.
TEST(LayoutRuleDocuments, OneVerdictPerDocumentOfAStream) {
  auto built = korvel::tree::build_documents(
      std::string_view("a: 1\n---\na:\n    b: 1\n---\n- x\n--- [1,\n 2]\n"), without_merges());
  ASSERT_TRUE(built.ok());
  std::vector<std::optional<bool>> verdicts;
  for (const auto& tree : built.value()) verdicts.push_back(tree.built_two_space_layout());
  EXPECT_EQ(verdicts, (std::vector<std::optional<bool>>{true, false, true, true}));
}

// Resolving merge keys puts copies of nodes where the text does not have
// them: the verdict of the text no longer describes the tree.
TEST(LayoutRuleDocuments, NoVerdictForResolvedMergeKeys) {
  const std::string_view text = "base: &b\n  x: 1\nuse:\n  <<: *b\n";
  LoadOptions merging;
  merging.resolve_merges = true;
  auto one = korvel::tree::build_document(text, merging);
  ASSERT_TRUE(one.ok());
  EXPECT_FALSE(one.value().built_two_space_layout().has_value());
  auto all = korvel::tree::build_documents(text, merging);
  ASSERT_TRUE(all.ok());
  ASSERT_EQ(all.value().size(), 1u);
  EXPECT_FALSE(all.value()[0].built_two_space_layout().has_value());
  auto unmerged = korvel::tree::build_document(text, without_merges());
  ASSERT_TRUE(unmerged.ok());
  EXPECT_EQ(unmerged.value().built_two_space_layout(), std::optional<bool>(true));
}

TEST(LayoutRuleEvents, TreeEventsAgreeWithParserEventsOnTheSuite) {
  std::filesystem::path root = std::filesystem::path(KORVEL_SHARED_DIR) / "yaml-test-suite";
  if (!std::filesystem::is_directory(root)) GTEST_SKIP() << "no yaml-test-suite";
  int compared = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (entry.path().filename() != "in.yaml") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    compared += expect_agreement(buffer.str());
  }
  EXPECT_GT(compared, 250);
}

}  // namespace
