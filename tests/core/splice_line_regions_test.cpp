// Line regions on small texts: line starts, indentation, spans of whole lines
// and the comment lines an edit takes along; the regions an edit frame uses.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "edit_fixtures.h"
#include "korvel/edit/document.h"
#include "korvel/splice/edit_frame.h"
#include "korvel/splice/line_regions.h"
#include "korvel/splice/splice_state.h"
#include "korvel/splice/text_edit.h"
#include "korvel/tree/shared_text.h"

namespace {

using korvel::splice::build_line_index;
using korvel::splice::LineRegions;

struct LineIndexCase {
  const char* name;
  const char* text;
  std::vector<uint64_t> expected;
};

class RegionLineIndex : public ::testing::TestWithParam<LineIndexCase> {};

TEST_P(RegionLineIndex, Starts) {
  const LineIndexCase& c = GetParam();
  EXPECT_EQ(build_line_index(c.text), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    RegionCases, RegionLineIndex,
    ::testing::Values(LineIndexCase{"empty", "", {0}},
                      LineIndexCase{"one_line_without_break", "a: 1", {0}},
                      LineIndexCase{"final_break_opens_an_empty_last_line", "a: 1\n", {0, 5}},
                      LineIndexCase{"blank_lines", "\n\nx", {0, 1, 2}},
                      LineIndexCase{"carriage_return_is_not_a_break", "a\r\nb\rc", {0, 3}}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

TEST(RegionLineIndexState, BuiltOnceAndKeptInTheSpliceState) {
  auto splice = korvel::splice::SpliceState::over(korvel::tree::SharedText::copy_of("a\nb\n"));
  EXPECT_FALSE(splice.line_starts.has_value());
  const std::vector<uint64_t>& first = korvel::splice::ensure_line_index(splice);
  EXPECT_EQ(first, (std::vector<uint64_t>{0, 2, 4}));
  const std::vector<uint64_t>& second = korvel::splice::ensure_line_index(splice);
  EXPECT_EQ(&first, &second);
  // A copy (a transaction snapshot) carries the index along.
  korvel::splice::SpliceState copy = splice;
  EXPECT_EQ(copy.line_starts, splice.line_starts);
}

// An edit in splice mode works on the base text and the line index kept in
// the splice state; outside splice mode it has no line regions at all.
TEST(RegionEditFrame, RegionsOfTheBaseTextInSpliceMode) {
  struct Variant {
    const char* text;
    uint64_t first_pair_end;
  };
  for (const Variant& v : {Variant{"x: 1\ny: 2\n", 5}, Variant{"long line: 1\nb: 2\n", 13}}) {
    korvel::edit::DocumentState doc = korvel::testing::open_document(v.text);
    const korvel::splice::EditFrame frame(doc);
    ASSERT_TRUE(frame.splicing()) << v.text;
    ASSERT_TRUE(doc.splice().has_value());
    EXPECT_EQ(doc.splice()->base.data(), doc.source()->data());
    EXPECT_EQ(frame.text_size(), doc.source()->size());
    // The line index is built on the first lookup of a line, and kept.
    EXPECT_FALSE(doc.splice()->line_starts.has_value());
    const korvel::tree::Pair first = doc.tree().pairs(doc.tree().root())[0];
    EXPECT_EQ(frame.pair_lines(first.key, first.value),
              (korvel::tree::SourceRange{0, v.first_pair_end}));
    ASSERT_TRUE(doc.splice()->line_starts.has_value());
    EXPECT_EQ(*doc.splice()->line_starts, build_line_index(v.text));
  }
}

TEST(RegionEditFrame, NoRegionsOutsideSpliceMode) {
  // An earlier flush re-emitted the tree: its ranges no longer describe the
  // text.
  korvel::edit::DocumentState doc = korvel::testing::open_document("x: 1\ny: 2\n");
  doc.set_splice_tried();
  const korvel::splice::EditFrame frame(doc);
  EXPECT_FALSE(frame.splicing());
  EXPECT_EQ(frame.text_size(), 0u);
  const korvel::tree::Pair first = doc.tree().pairs(doc.tree().root())[0];
  EXPECT_FALSE(frame.pair_lines(first.key, first.value).has_value());
}

// One helper call on one text. `b` is line_span's end and with_comment_lines'
// floor.
enum class Helper {
  LineStart,
  NextLineStart,
  LineIndent,
  LineSpanStart,
  LineSpanEnd,
  WithComments
};

struct RegionCase {
  const char* name;
  const char* text;
  Helper helper;
  uint64_t a;
  uint64_t b;
  uint64_t expected;
};

uint64_t run(const LineRegions& regions, const RegionCase& c) {
  switch (c.helper) {
    case Helper::LineStart:
      return regions.line_start(c.a);
    case Helper::NextLineStart:
      return regions.next_line_start(c.a);
    case Helper::LineIndent:
      return regions.line_indent(c.a);
    case Helper::LineSpanStart:
      return regions.line_span(c.a, c.b).start;
    case Helper::LineSpanEnd:
      return regions.line_span(c.a, c.b).end;
    case Helper::WithComments:
      return regions.with_comment_lines(c.a, c.b);
  }
  return 0;
}

class RegionHelpers : public ::testing::TestWithParam<RegionCase> {};

TEST_P(RegionHelpers, Result) {
  const RegionCase& c = GetParam();
  const std::vector<uint64_t> index = build_line_index(c.text);
  const LineRegions regions(c.text, index);
  EXPECT_EQ(run(regions, c), c.expected);
}

// «a: 1\n# note\nb: 2\n»: lines start at 0, 5 and 12; length 17.
const char* kNote = "a: 1\n# note\nb: 2\n";
// «a:\n  b: 1\n  c: 2»: lines start at 0, 3 and 10; length 16, no final break.
const char* kNested = "a:\n  b: 1\n  c: 2";

INSTANTIATE_TEST_SUITE_P(
    RegionCases, RegionHelpers,
    ::testing::Values(
        RegionCase{"start_first_byte", kNote, Helper::LineStart, 0, 0, 0},
        RegionCase{"start_on_line_break_is_same_line", kNote, Helper::LineStart, 4, 0, 0},
        RegionCase{"start_first_byte_of_line", kNote, Helper::LineStart, 5, 0, 5},
        RegionCase{"start_last_line", kNote, Helper::LineStart, 15, 0, 12},
        RegionCase{"start_at_text_end_after_break", kNote, Helper::LineStart, 17, 0, 17},
        RegionCase{"start_last_line_without_break", kNested, Helper::LineStart, 13, 0, 10},
        RegionCase{"next_of_first_line", kNote, Helper::NextLineStart, 2, 0, 5},
        RegionCase{"next_of_line_break_byte", kNote, Helper::NextLineStart, 11, 0, 12},
        RegionCase{"next_of_last_line_with_break", kNote, Helper::NextLineStart, 14, 0, 17},
        RegionCase{"next_of_last_line_without_break", kNested, Helper::NextLineStart, 12, 0, 16},
        RegionCase{"next_of_single_line", "x", Helper::NextLineStart, 0, 0, 1},
        RegionCase{"indent_top_level", kNested, Helper::LineIndent, 1, 0, 0},
        RegionCase{"indent_nested_from_mid_line", kNested, Helper::LineIndent, 8, 0, 2},
        RegionCase{"indent_last_line_without_break", kNested, Helper::LineIndent, 13, 0, 2},
        RegionCase{"indent_spaces_only_line", "a\n   ", Helper::LineIndent, 3, 0, 3},
        RegionCase{"indent_tab_is_not_a_space", "\t a", Helper::LineIndent, 2, 0, 0},
        RegionCase{"span_one_line_start", kNested, Helper::LineSpanStart, 5, 9, 3},
        RegionCase{"span_one_line_end", kNested, Helper::LineSpanEnd, 5, 9, 10},
        RegionCase{"span_whole_pair_with_nested_value", kNested, Helper::LineSpanEnd, 0, 15, 16},
        RegionCase{"span_two_lines", kNote, Helper::LineSpanEnd, 0, 6, 12},
        RegionCase{"comments_one_line_above", kNote, Helper::WithComments, 12, 0, 5},
        RegionCase{"comments_from_mid_line", kNote, Helper::WithComments, 15, 0, 5},
        RegionCase{"comments_none_above", kNote, Helper::WithComments, 3, 0, 0},
        RegionCase{"comments_several_indented", "a: 1\n# one\n  # two\nb: 2\n",
                   Helper::WithComments, 19, 0, 5},
        RegionCase{"comments_up_to_first_line", "# top\n# more\nb: 2\n", Helper::WithComments, 13,
                   0, 0},
        RegionCase{"comments_blank_line_stops", "# far\n\nb: 2\n", Helper::WithComments, 7, 0, 7},
        RegionCase{"comments_spaces_only_line_stops", "# far\n  \nb: 2\n", Helper::WithComments, 9,
                   0, 9},
        RegionCase{"comments_trailing_comment_is_no_comment_line", "a: 1 # x\nb: 2\n",
                   Helper::WithComments, 9, 0, 9},
        RegionCase{"comments_stop_at_blank_between_comments", "# far\n\n# near\nb: 2\n",
                   Helper::WithComments, 14, 0, 7},
        // The floor: lines before it belong to the content above (here the
        // body of «a: |», which ends at 15), whatever they look like.
        RegionCase{"comments_floor_at_the_entry_takes_none", "a: |\n  x\n  # y\nb: 2\n",
                   Helper::WithComments, 15, 15, 15},
        RegionCase{"comments_floor_keeps_the_lines_after_it", "a: |\n  x\n  # y\n# about b\nb: 2\n",
                   Helper::WithComments, 25, 15, 15},
        RegionCase{"comments_floor_inside_a_line_excludes_it", "a: \"x\n  # y\"\nb: 2\n",
                   Helper::WithComments, 13, 12, 13}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

// Setting "a" to 5 in «a: 1\n# note\nb: 2\n» replaces only the first line:
// the comment and the next pair stay byte for byte.
TEST(RegionSplice, ReplacingOnePairKeepsTheOtherLines) {
  const std::string text = kNote;
  const std::vector<uint64_t> index = build_line_index(text);
  const LineRegions regions(text, index);
  // The pair «a: 1»: key [0, 1), value [3, 4).
  const auto span = regions.line_span(0, 3);
  std::optional<korvel::splice::SpliceState> splice =
      korvel::splice::SpliceState::over(korvel::tree::SharedText::copy_of(text));
  ASSERT_EQ(korvel::splice::apply_text_edit(
                splice, korvel::splice::TextEdit::replace(span.start, span.end, "a: 5\n")),
            korvel::splice::ApplyOutcome::Applied);
  auto joined = korvel::splice::concatenate(*splice);
  ASSERT_TRUE(joined.ok());
  EXPECT_EQ(joined.value(), "a: 5\n# note\nb: 2\n");
}

// Deleting «b: 2» with the comment directly above it, but not one that a
// blank line separates from it.
TEST(RegionSplice, DeletionTakesAdjacentCommentLinesOnly) {
  const std::string text = "a: 1\n# far\n\n# near\nb: 2\nc: 3\n";
  const std::vector<uint64_t> index = build_line_index(text);
  const LineRegions regions(text, index);
  const uint64_t key = text.find("b: 2");
  std::optional<korvel::splice::SpliceState> splice =
      korvel::splice::SpliceState::over(korvel::tree::SharedText::copy_of(text));
  ASSERT_EQ(korvel::splice::apply_text_edit(
                splice, korvel::splice::TextEdit::erase(regions.with_comment_lines(key, 0),
                                                        regions.next_line_start(key + 3))),
            korvel::splice::ApplyOutcome::Applied);
  auto joined = korvel::splice::concatenate(*splice);
  ASSERT_TRUE(joined.ok());
  EXPECT_EQ(joined.value(), "a: 1\n# far\n\nc: 3\n");
}

}  // namespace
