// Text edits over a piece list: how replacements, deletions and insertions
// combine with earlier ones, and when they end splice mode.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "korvel/splice/splice_state.h"
#include "korvel/splice/text_edit.h"
#include "korvel/tree/shared_text.h"

namespace {

using korvel::splice::apply_text_edit;
using korvel::splice::ApplyOutcome;
using korvel::splice::Piece;
using korvel::splice::SpliceState;
using korvel::splice::TextEdit;
using korvel::tree::SharedText;

// Half-open byte range [s, e) of the base. On kAB, rep(3, 4, "5") swaps the 1 after "a: " for 5.
TextEdit rep(uint64_t s, uint64_t e, std::string t) {
  return TextEdit::replace(s, e, std::move(t));
}
// Zero-width edit at `at`. Offsets run up to the base length, so on kAB an insertion at 10 appends
// and one at 11 is a conflict.
TextEdit ins(uint64_t at, std::string t) {
  return TextEdit::insert(at, std::move(t));
}
// Removes [s, e). On kAB, del(0, 10) leaves the empty string.
TextEdit del(uint64_t s, uint64_t e) {
  return TextEdit::erase(s, e);
}

// Pieces must stay in increasing base order without overlaps, whatever the
// edits were.
void expect_ordered(const SpliceState& splice) {
  // Neighbours may touch, with prev.end equal to next.start, but may not overlap. With fewer than
  // two pieces the loop does nothing.
  for (size_t i = 1; i < splice.pieces.size(); ++i) {
    const Piece& prev = splice.pieces[i - 1];
    const Piece& next = splice.pieces[i];
    EXPECT_LE(prev.end, next.start) << "piece " << i;
  }
}

// On a failed concatenation the test is marked failed and a placeholder is returned. The caller's
// comparison then reports a mismatch instead of reading a missing value.
std::string current(const SpliceState& splice) {
  auto joined = korvel::splice::concatenate(splice);
  EXPECT_TRUE(joined.ok());
  return joined.ok() ? joined.value() : std::string("<fault>");
}

// One case over `base`: the edits run in order, and only the outcome of the last one is checked
// against `last_outcome`.
struct PieceCase {
  const char* name;
  const char* base;
  std::vector<TextEdit> edits;
  /// The text after all edits, or nullopt when splice mode must have ended.
  std::optional<std::string> expected;
  ApplyOutcome last_outcome = ApplyOutcome::Applied;
};

class SpliceTextEdit : public ::testing::TestWithParam<PieceCase> {};

// The loop asserts that splice mode is still on before each edit, so an edit that ends it must be
// the last one in its case. Piece order is checked after every edit that leaves a state.
TEST_P(SpliceTextEdit, ConcatenationAfterEdits) {
  const PieceCase& c = GetParam();
  std::optional<SpliceState> splice = SpliceState::over(SharedText::copy_of(c.base));
  ApplyOutcome outcome = ApplyOutcome::Applied;
  for (size_t i = 0; i < c.edits.size(); ++i) {
    ASSERT_TRUE(splice.has_value()) << "splice mode ended before edit " << i;
    outcome = apply_text_edit(splice, c.edits[i]);
    if (splice) expect_ordered(*splice);
  }
  EXPECT_EQ(outcome, c.last_outcome);
  // A case without expected text must have ended splice mode. Each such case here pairs it with
  // Conflict or NotSpliceable.
  if (!c.expected) {
    EXPECT_FALSE(splice.has_value());
    return;
  }
  ASSERT_TRUE(splice.has_value());
  EXPECT_EQ(current(*splice), *c.expected);
}

const char* kAB = "a: 1\nb: 2\n";         // lines at 0 and 5, length 10
const char* kABC = "a: 1\nb: 2\nc: 3\n";  // lines at 0, 5 and 10, length 15

// An ordinary replacement flagged as not spliceable, so the NotSpliceable outcome can come only
// from the flag.
TextEdit not_spliceable() {
  TextEdit edit = rep(3, 4, "5");
  edit.spliceable = false;
  return edit;
}

// Insertions at one offset stack with the newest first: ins(5, x) then ins(5, y) reads y before x.
// A later range that wholly covers earlier edits drops them, but an insertion at its end survives.
// Conflict, which ends splice mode, comes from partial overlaps, an insertion made inside an
// earlier replacement, ranges past byte 10 of kAB, or a start after the end.
INSTANTIATE_TEST_SUITE_P(
    SpliceRules, SpliceTextEdit,
    ::testing::Values(
        PieceCase{"replace_inside_line", kAB, {rep(3, 4, "5")}, "a: 5\nb: 2\n"},
        PieceCase{
            "replace_multibyte_value", "k: \xC3\xA9\n", {rep(3, 5, "\xC3\xBC")}, "k: \xC3\xBC\n"},
        PieceCase{"delete_last_line", kAB, {del(5, 10)}, "a: 1\n"},
        PieceCase{"delete_everything", kAB, {del(0, 10)}, ""},
        PieceCase{"insert_at_start", kAB, {ins(0, "x: 0\n")}, "x: 0\na: 1\nb: 2\n"},
        PieceCase{"insert_at_end", kAB, {ins(10, "c: 3\n")}, "a: 1\nb: 2\nc: 3\n"},
        PieceCase{"insert_splits_base_range", kAB, {ins(5, "m: 0\n")}, "a: 1\nm: 0\nb: 2\n"},
        PieceCase{"insert_into_empty_base", "", {ins(0, "a: 1\n")}, "a: 1\n"},
        PieceCase{"later_insert_at_same_offset_goes_first",
                  kAB,
                  {ins(5, "x\n"), ins(5, "y\n")},
                  "a: 1\ny\nx\nb: 2\n"},
        PieceCase{"three_inserts_at_end_reverse_order",
                  kAB,
                  {ins(10, "1\n"), ins(10, "2\n"), ins(10, "3\n")},
                  "a: 1\nb: 2\n3\n2\n1\n"},
        PieceCase{"earlier_insert_at_replacement_start_stays_before",
                  kAB,
                  {ins(5, "x\n"), rep(5, 10, "b: 3\n")},
                  "a: 1\nx\nb: 3\n"},
        PieceCase{"earlier_insert_at_replacement_end_stays_after",
                  kAB,
                  {ins(5, "x\n"), rep(0, 5, "a: 9\n")},
                  "a: 9\nx\nb: 2\n"},
        PieceCase{"empty_range_replacement_after_insert_at_same_offset",
                  kAB,
                  {ins(5, "x\n"), rep(5, 5, "y\n")},
                  "a: 1\nx\ny\nb: 2\n"},
        PieceCase{"insert_before_earlier_replacement",
                  kAB,
                  {rep(0, 5, "A\n"), ins(0, "x\n")},
                  "x\nA\nb: 2\n"},
        PieceCase{"insert_after_earlier_replacement",
                  kAB,
                  {rep(0, 5, "A\n"), ins(5, "x\n")},
                  "A\nx\nb: 2\n"},
        PieceCase{
            "replacement_before_earlier_one", kAB, {rep(5, 10, "B\n"), rep(0, 5, "A\n")}, "A\nB\n"},
        PieceCase{
            "same_range_replaced_twice", kAB, {rep(0, 5, "A\n"), rep(0, 5, "B\n")}, "B\nb: 2\n"},
        // Deleting a pair whose value was replaced before: the pair's lines
        // cover the earlier replacement, which is dropped.
        PieceCase{"delete_covers_earlier_replacement", kAB, {rep(3, 4, "5"), del(0, 5)}, "b: 2\n"},
        PieceCase{"replacement_drops_insert_strictly_inside",
                  kAB,
                  {ins(3, "Z"), rep(0, 5, "q\n")},
                  "q\nb: 2\n"},
        PieceCase{"delete_covers_two_replacements_keeps_insert_at_end",
                  kABC,
                  {rep(3, 4, "9"), rep(8, 9, "8"), ins(10, "x\n"), del(0, 10)},
                  "x\nc: 3\n"},
        PieceCase{"replacement_cuts_into_earlier_one",
                  kAB,
                  {rep(0, 5, "a: 9\n"), rep(3, 7, "x")},
                  std::nullopt,
                  ApplyOutcome::Conflict},
        PieceCase{"delete_cuts_into_earlier_replacement_from_left",
                  kABC,
                  {rep(5, 10, "B\n"), del(0, 7)},
                  std::nullopt,
                  ApplyOutcome::Conflict},
        PieceCase{"insert_inside_earlier_replacement",
                  kAB,
                  {rep(0, 5, "a: 9\n"), ins(2, "x")},
                  std::nullopt,
                  ApplyOutcome::Conflict},
        PieceCase{"replacement_past_end_of_base",
                  kAB,
                  {rep(8, 12, "x")},
                  std::nullopt,
                  ApplyOutcome::Conflict},
        PieceCase{
            "insert_past_end_of_base", kAB, {ins(11, "x")}, std::nullopt, ApplyOutcome::Conflict},
        PieceCase{"reversed_range", kAB, {rep(4, 3, "x")}, std::nullopt, ApplyOutcome::Conflict},
        PieceCase{"not_spliceable_ends_splice_mode",
                  kAB,
                  {ins(0, "x\n"), not_spliceable()},
                  std::nullopt,
                  ApplyOutcome::NotSpliceable}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

// With no splice state, apply_text_edit reports NoSplice and leaves the optional empty rather than
// starting one.
TEST(SpliceTextEditState, WithoutSpliceStateTheEditIsDiscarded) {
  std::optional<SpliceState> splice;
  EXPECT_EQ(apply_text_edit(splice, rep(0, 1, "x")), ApplyOutcome::NoSplice);
  EXPECT_FALSE(splice.has_value());
}

// After one replacement the state still points at the caller's base buffer, by address.
TEST(SpliceTextEditState, StartingAndEditingCopiesNoBaseText) {
  SharedText base = SharedText::copy_of(kAB);
  std::optional<SpliceState> splice = SpliceState::over(base);
  ASSERT_EQ(apply_text_edit(splice, rep(3, 4, "5")), ApplyOutcome::Applied);
  EXPECT_EQ(splice->base.data(), base.data());
  // Only the replacement owns text; the rest are offsets into the base.
  size_t owned = 0;
  // The one replaced byte, "5", is the only owned text, so the total is 1.
  for (const Piece& piece : splice->pieces) owned += piece.text.size();
  EXPECT_EQ(owned, 1u);
}

// Insertion of whole lines: at the very end of a text without a final line
// break, the new lines start on a line of their own.
struct InsertLinesCase {
  // `at` is a byte offset into `text`; `lines` is whole lines, each ending in a line break.
  const char* name;
  const char* text;
  uint64_t at;
  const char* lines;
  const char* expected;
};

class SpliceInsertLines : public ::testing::TestWithParam<InsertLinesCase> {};

// insert_lines reads `text` to build the edit, which must stay a plain insertion. For "a: 1" at
// offset 4 the result is "a: 1\nb: 2\n", with a line break added before the new line. At offset 5
// of "a: 1\nc: 3" nothing is added, and the text keeps its missing final break.
TEST_P(SpliceInsertLines, Result) {
  const InsertLinesCase& c = GetParam();
  std::optional<SpliceState> splice = SpliceState::over(SharedText::copy_of(c.text));
  TextEdit edit = korvel::splice::insert_lines(c.text, c.at, c.lines);
  EXPECT_EQ(edit.kind, TextEdit::Kind::Insert);
  ASSERT_EQ(apply_text_edit(splice, edit), ApplyOutcome::Applied);
  EXPECT_EQ(current(*splice), c.expected);
}

INSTANTIATE_TEST_SUITE_P(SpliceCases, SpliceInsertLines,
                         ::testing::Values(InsertLinesCase{"end_without_final_newline", "a: 1", 4,
                                                           "b: 2\n", "a: 1\nb: 2\n"},
                                           InsertLinesCase{"end_with_final_newline", "a: 1\n", 5,
                                                           "b: 2\n", "a: 1\nb: 2\n"},
                                           InsertLinesCase{"empty_text", "", 0, "b: 2\n", "b: 2\n"},
                                           InsertLinesCase{"middle_of_text_without_final_newline",
                                                           "a: 1\nc: 3", 5, "b: 2\n",
                                                           "a: 1\nb: 2\nc: 3"}),
                         [](const auto& case_info) { return std::string(case_info.param.name); });

// Edits with pairwise disjoint ranges give the same text in any order of
// application: the text the edits would give applied back to front on a
// plain string. Insertions sit at distinct offsets and go before a
// replacement that starts at the same offset.
TEST(SpliceTextEditRandom, DisjointEditsInAnyOrderMatchDirectApplication) {
  // The seed is fresh each run. SCOPED_TRACE prints it with any failure, so that run can be
  // repeated with a fixed seed.
  const uint32_t seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 rng(seed);
  const std::string base = "key: value\nother: 2\nlist:\n  - x\n  - y\nlast: end\n";

  for (int round = 0; round < 200; ++round) {
    std::vector<TextEdit> edits;
    uint64_t pos = 0;
    int label = 0;
    bool inserted_here = false;  // keeps insertion offsets distinct
    // pos only grows, and a replacement or deletion moves it past its own range, so no two ranges
    // overlap. A step of 0 right after an insertion would repeat its offset; inserted_here
    // prevents this by drawing kind from 1 to 2 only.
    while (pos <= base.size()) {
      const uint64_t step = std::uniform_int_distribution<uint64_t>(0, 6)(rng);
      if (step > 0) inserted_here = false;
      pos += step;
      // pos may equal the base length, so an insertion at the very end is possible, but ranges
      // must end within the base.
      if (pos > base.size()) break;
      const std::string text = "<" + std::to_string(label++) + ">";
      const int kind = std::uniform_int_distribution<int>(inserted_here ? 1 : 0, 2)(rng);
      if (kind == 0) {
        edits.push_back(ins(pos, text));
        inserted_here = true;
        continue;
      }
      const uint64_t len = std::uniform_int_distribution<uint64_t>(1, 5)(rng);
      if (pos + len > base.size()) break;
      edits.push_back(kind == 1 ? rep(pos, pos + len, text) : del(pos, pos + len));
      pos += len;
      inserted_here = false;
    }

    // Back to front: by start descending; at one offset the replacement
    // first, so that the insertion ends up before it.
    std::vector<TextEdit> ordered = edits;
    // Applying from the highest start down keeps every lower offset valid in the partly edited
    // string. At an equal start a non-insertion sorts first, so the insertion applied after it
    // lands in front. For example, at offset 4, replacing [4, 6) with <1> and then inserting <0>
    // gives <0><1>.
    std::stable_sort(ordered.begin(), ordered.end(), [](const TextEdit& x, const TextEdit& y) {
      if (x.start != y.start) return x.start > y.start;
      return x.kind != TextEdit::Kind::Insert && y.kind == TextEdit::Kind::Insert;
    });
    std::string expected = base;
    // One replace call covers all three kinds: a zero-length range inserts and empty text deletes.
    for (const TextEdit& e : ordered) expected.replace(e.start, e.end - e.start, e.text);

    // The splice gets the same edits in a random order and must accept each one and give the same
    // text.
    std::shuffle(edits.begin(), edits.end(), rng);
    std::optional<SpliceState> splice = SpliceState::over(SharedText::copy_of(base));
    for (const TextEdit& e : edits) {
      ASSERT_EQ(apply_text_edit(splice, e), ApplyOutcome::Applied);
    }
    expect_ordered(*splice);
    ASSERT_EQ(current(*splice), expected) << "round " << round;
  }
}

}  // namespace
