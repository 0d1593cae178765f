// Where a document of a stream lies in its text, and the re-emitting flush
// that rewrites only those bytes.
#include "korvel/edit/document_region.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "korvel/edit/document.h"
#include "korvel/tree/build.h"

namespace {

using korvel::edit::DocumentRegion;
using korvel::edit::DocumentState;
using korvel::edit::find_document_region;
using korvel::tree::SharedText;

struct RegionCase {
  const char* name;
  const char* text;
  std::optional<uint32_t> index;
  /// The document's own bytes; nullptr: no region.
  const char* own;
  bool after_marker = false;
  std::vector<std::string> comments = {};
};

class DocumentRegions : public ::testing::TestWithParam<RegionCase> {};

TEST_P(DocumentRegions, Find) {
  const RegionCase& c = GetParam();
  const std::string_view text = c.text;
  std::optional<DocumentRegion> region = find_document_region(text, c.index);
  ASSERT_EQ(region.has_value(), c.own != nullptr);
  if (!region) return;
  EXPECT_EQ(text.substr(region->start, region->end - region->start), c.own);
  EXPECT_EQ(region->after_marker, c.after_marker);
  std::vector<std::string> comments;
  for (const auto& comment : region->comments) comments.push_back(comment.text);
  EXPECT_EQ(comments, c.comments);
}

INSTANTIATE_TEST_SUITE_P(
    Regions, DocumentRegions,
    ::testing::Values(
        RegionCase{
            "implicit_single", "# head\na: 1\n# tail\n", 0, "a: 1\n", false, {"head", "tail"}},
        RegionCase{"last_when_no_index", "a: 1\n---\nb: [2]\n...\n", std::nullopt, "b: [2]\n"},
        RegionCase{"directives_stay_before", "%YAML 1.2\n---\na: 1\n...\n---\nb: 2\n", 0, "a: 1\n"},
        RegionCase{"root_on_the_marker_line", "a: 1\n--- !t\nb: |\n  x\n---\nc\n", 1,
                   " !t\nb: |\n  x\n", true},
        // the root takes a comment still waiting from before the marker
        RegionCase{"comment_before_the_marker",
                   "a: 1\n# about b\n---\nb: 2\n",
                   1,
                   "b: 2\n",
                   false,
                   {"about b"}},
        RegionCase{"comment_after_the_marker",
                   "a: 1\n---\n# about b\nb: 2\n",
                   1,
                   "b: 2\n",
                   false,
                   {"about b"}},
        RegionCase{"inline_comment_on_the_marker_line", "--- # c\n- a\n", 0, "- a\n", false, {"c"}},
        RegionCase{"after_an_end_marker", "a\n...\n# c\nb\n", 1, "b\n", false, {"c"}},
        RegionCase{"empty_document", "---\n# fill\n---\nb: 1\n", 0, "\n", true, {"fill"}},
        RegionCase{"marker_line_scalar", "--- ~ # c\n", 0, " ~ # c\n", true, {"c"}},
        RegionCase{"comments_only", "# a\n\n# b", 0, "# a\n\n# b", false, {"a", "b"}},
        RegionCase{"blank", "", std::nullopt, "", false},
        RegionCase{"missing_index", "a: 1\n---\nb: 2\n", 2, nullptr},
        RegionCase{"does_not_parse", "a: [1\n---\nb\n", 1, nullptr}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

// A root's comment lines that stand outside the region are not written
// again, once each; the others are.
TEST(DocumentRegions, RootCommentToWrite) {
  const std::string_view text = "# a\n# b\n---\n# a\nk: 1  # c\n";
  auto region = find_document_region(text, 0);
  ASSERT_TRUE(region.has_value());
  EXPECT_EQ(korvel::edit::root_comment_to_write(*region, "a"), "");
  EXPECT_EQ(korvel::edit::root_comment_to_write(*region, "a\na\nx"), "a\nx");
  EXPECT_EQ(korvel::edit::root_comment_to_write(*region, "c\nb"), "c\nb");
  // The comment waiting above the marker, which the root took when read
  // before "# a" came between: it is not written below the marker.
  EXPECT_EQ(korvel::edit::root_comment_to_write(*region, "b"), "");
}

TEST(DocumentRegions, MarkerScan) {
  EXPECT_FALSE(korvel::edit::may_hold_document_markers("a: 1\nb: --- x\n"));
  EXPECT_FALSE(korvel::edit::may_hold_document_markers(""));
  EXPECT_TRUE(korvel::edit::may_hold_document_markers("---\na: 1\n"));
  EXPECT_TRUE(korvel::edit::may_hold_document_markers("a: 1\n...\n"));
  EXPECT_TRUE(korvel::edit::may_hold_document_markers("\xEF\xBB\xBF%YAML 1.2\n---\n"));
}

// A re-emitting flush writes the tree over the document's own bytes only.
TEST(DocumentRegions, ReemittingFlushKeepsTheRestOfTheStream) {
  struct Case {
    const char* stream;
    uint32_t index;
    const char* expected;
  };
  const Case cases[] = {
      {"%YAML 1.2\n---\n[1]\n...\n---\nb: 2\n", 0, "%YAML 1.2\n---\n- 1\n...\n---\nb: 2\n"},
      {"a: 1\n# about b\n---\n[2]\n", 1, "a: 1\n# about b\n---\n- 2\n"},
      {"a: 1\n---\n[2]\n# trailing\n---\nc\n", 1, "a: 1\n---\n- 2\n# trailing\n---\nc\n"},
  };
  for (const Case& c : cases) {
    SharedText stream = SharedText::copy_of(c.stream);
    auto built = korvel::tree::build_documents(stream, {});
    ASSERT_TRUE(built.ok()) << c.stream;
    DocumentState doc({}, std::move(built.value()[c.index]), stream, c.index);
    // A block sequence in place of the flow one: the emitter's form.
    korvel::tree::Tree& t = doc.mutable_tree();
    t.set_flow_style(t.root(), false);
    doc.record_edit();
    ASSERT_FALSE(doc.flush().has_value());
    EXPECT_EQ(doc.source()->view(), c.expected) << c.stream;
    EXPECT_EQ(doc.stream_index(), c.index);
  }
}

}  // namespace
