// Comment lines and splicing: the lines an entry takes along (never a line of
// the content before it, however much it looks like a comment), the leading
// comment a fragment writes or leaves to the text, the comment the accessors
// read for a path, and comment lines kept out of a block scalar above them.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "edit_fixtures.h"
#include "korvel/edit/document.h"
#include "korvel/edit/metadata.h"
#include "korvel/edit/slot.h"
#include "korvel/edit/structural.h"
#include "korvel/emit/emitter.h"
#include "korvel/splice/comment_lines_below.h"
#include "korvel/splice/edit_frame.h"

namespace {

using korvel::edit::Path;
using korvel::emit::LeadingComment;
using korvel::tree::CommentView;
using korvel::tree::NodeId;
using korvel::tree::Tree;

using korvel::testing::i;
using korvel::testing::k;

// ---------------------------------------------------------------------
// The lines a deletion removes
// ---------------------------------------------------------------------

struct EntryLinesCase {
  const char* name;
  const char* text;
  Path path;
  const char* expected;  // the entry's lines with its comment lines
};

class CommentLinesOfEntries : public ::testing::TestWithParam<EntryLinesCase> {};

// Opens the text, checks that the edit frame is in splice mode, resolves the path the way a
// deletion would, and asks the frame for the byte range of the entry together with the comment
// lines above it that it would take along.
TEST_P(CommentLinesOfEntries, StopAtTheContentBefore) {
  const EntryLinesCase& c = GetParam();
  korvel::edit::DocumentState doc = korvel::testing::open_document(c.text);
  const korvel::splice::EditFrame frame(doc);
  ASSERT_TRUE(frame.splicing());
  korvel::edit::Slot slot;
  // A false (empty) result means the path resolved; a failure stops the case here rather than
  // reading an unfilled slot.
  ASSERT_FALSE(korvel::edit::resolve_slot(doc.tree(), c.path, korvel::edit::kDeleteRules, slot));
  // Passes every node of the slot's chain except its last element as the parents of the entry.
  const auto parents = std::span<const NodeId>(slot.chain).first(slot.chain.size() - 1);
  // Items and pairs have separate lookups: a pair needs its key node as well as its value node.
  auto lines = slot.kind == korvel::edit::SlotKind::Item
                   ? frame.item_lines_with_comments(slot.node, parents)
                   : frame.pair_lines_with_comments(slot.key, slot.node, parents);
  // An empty result would mean the frame has no line regions for the entry.
  ASSERT_TRUE(lines.has_value());
  // The range is in byte offsets of the original text. For "a: 1\n# about b\nb: 2\n" the expected
  // range runs from 5 to the end at 19, so the comment line comes along but "a: 1" does not.
  EXPECT_EQ(std::string(c.text).substr(lines->start, lines->end - lines->start), c.expected);
}

// Each text puts a line that starts with '#' before the entry. Only true comment lines are taken.
// A '#' line inside a literal or folded body, or inside a quoted scalar running over lines,
// belongs to the content above. For example, in literal_body_of_the_previous_item "# then test" is
// part of the `|` body, so only "  - run: make test\n" is returned.
INSTANTIATE_TEST_SUITE_P(
    SpliceCommentLines, CommentLinesOfEntries,
    ::testing::Values(
        EntryLinesCase{
            "comment_above_a_pair", "a: 1\n# about b\nb: 2\n", {k("b")}, "# about b\nb: 2\n"},
        EntryLinesCase{"comment_above_the_first_pair_under_its_key",
                       "m:\n  # c\n  x: 1\n  y: 2\n",
                       {k("m"), k("x")},
                       "  # c\n  x: 1\n"},
        EntryLinesCase{"comment_above_the_first_item_under_its_key",
                       "s:\n  # c\n  - 1\n  - 2\n",
                       {k("s"), i(0)},
                       "  # c\n  - 1\n"},
        EntryLinesCase{"literal_body_of_the_previous_item",
                       "steps:\n  - run: |\n      make\n      # then test\n  - run: make test\n",
                       {k("steps"), i(1)},
                       "  - run: make test\n"},
        EntryLinesCase{"literal_body_then_a_comment",
                       "a: |\n  x\n  # y\n# about b\nb: 2\n",
                       {k("b")},
                       "# about b\nb: 2\n"},
        EntryLinesCase{
            "folded_body_past_a_blank_line", "a: >\n  x\n\n  # y\nb: 2\n", {k("b")}, "b: 2\n"},
        EntryLinesCase{
            "double_quoted_over_two_lines", "a: \"x\n  # y\"\nb: 2\n", {k("b")}, "b: 2\n"},
        EntryLinesCase{"literal_deep_in_the_previous_item",
                       "- a:\n    b: |\n      x\n      # y\n- 2\n- 3\n",
                       {i(1)},
                       "- 2\n"},
        EntryLinesCase{"literal_in_the_pair_above_the_collection",
                       "a: |\n  x\n  # y\nm:\n  b: 1\n  c: 2\n",
                       {k("m"), k("b")},
                       "  b: 1\n"},
        EntryLinesCase{"literal_before_a_pair_with_an_alias",
                       "a: &x |\n  x\n  # y\nb: *x\n# about c\nc: 3\n",
                       {k("c")},
                       "# about c\nc: 3\n"}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

// An insertion before an item goes above the item's comment lines, and
// still below the content before them.
TEST(SpliceCommentLines, InsertionGoesAboveTheCommentLinesOfTheItemAfterIt) {
  struct Case {
    const char* text;
    const char* expected;
  };
  // In the second text "# y" is body of the literal item, so the new item goes after it, not above
  // it as in the first text.
  for (const Case& c : {
           Case{"s:\n  - 1\n  # about 2\n  - 2\n", "s:\n  - 1\n  - 9\n  # about 2\n  - 2\n"},
           Case{"s:\n  - |\n    x\n    # y\n  - 2\n", "s:\n  - |\n    x\n    # y\n  - 9\n  - 2\n"},
       }) {
    korvel::edit::DocumentState doc = korvel::testing::open_document(c.text);
    Tree value;
    value.set_root(value.add_scalar("9"));
    // Inserts the scalar 9 at index 1 of the sequence under "s"; a false result means the insert
    // was accepted.
    ASSERT_FALSE(korvel::edit::insert_path(doc, {k("s")}, 1, {&value, value.root()})) << c.text;
    // The edit reaches the source text only after flush, so the text is compared after it.
    ASSERT_FALSE(doc.flush());
    EXPECT_EQ(doc.source()->view(), c.expected);
  }
}

// ---------------------------------------------------------------------
// Leading comments in fragments and documents
// ---------------------------------------------------------------------

NodeId commented(Tree& t, NodeId node, std::string_view text, bool standalone = true) {
  // A standalone comment is written on its own line above the node; a non-standalone one is
  // written inline after the value, as "k: v  # v" shows. Returns the node so calls can nest
  // inside add_* expressions.
  t.set_comment(node, CommentView{text, standalone});
  return node;
}

struct FragmentCase {
  const char* name;
  // Builds the entry; `value` is kNoNode for a sequence item.
  std::function<std::pair<NodeId, NodeId>(Tree&)> build;
  // Expected text with LeadingComment::Write.
  const char* written;
  // Expected text with LeadingComment::Omit.
  const char* omitted;
};

class LeadingCommentOfFragments : public ::testing::TestWithParam<FragmentCase> {};

// Emits the same fragment twice, once per LeadingComment mode. A kNoNode value selects the
// sequence-item emitter, anything else the mapping-entry emitter.
TEST_P(LeadingCommentOfFragments, WrittenAboveTheEntryOrLeftToTheText) {
  const FragmentCase& c = GetParam();
  Tree t;
  auto [entry, value] = c.build(t);
  for (LeadingComment lead : {LeadingComment::Write, LeadingComment::Omit}) {
    auto text = value == korvel::tree::kNoNode
                    ? korvel::emit::emit_sequence_item(t, entry, 2, 0, lead)
                    : korvel::emit::emit_mapping_entry(t, entry, value, 2, 0, lead);
    ASSERT_TRUE(text.ok());
    EXPECT_EQ(text.value(), lead == LeadingComment::Write ? c.written : c.omitted);
  }
}

// Omit drops only the standalone comment of the entry itself. Comments of nested keys ("about b")
// and inline comments appear in both outputs.
INSTANTIATE_TEST_SUITE_P(
    SpliceCommentLines, LeadingCommentOfFragments,
    ::testing::Values(
        FragmentCase{
            "key",
            [](Tree& tree) {
              return std::pair{commented(tree, tree.add_scalar("k"), "c"), tree.add_scalar("v")};
            },
            "  # c\n  k: v\n", "  k: v\n"},
        FragmentCase{"key_and_a_value_comment",
                     [](Tree& tree) {
                       return std::pair{commented(tree, tree.add_scalar("k"), "c"),
                                        commented(tree, tree.add_scalar("v"), "v", false)};
                     },
                     "  # c\n  k: v  # v\n", "  k: v  # v\n"},
        FragmentCase{
            "scalar_item",
            [](Tree& tree) {
              return std::pair{commented(tree, tree.add_scalar("x"), "c"), korvel::tree::kNoNode};
            },
            "  # c\n  - x\n", "  - x\n"},
        FragmentCase{"compact_mapping_item",
                     [](Tree& tree) {
                       // Emitted in block style, as the expected "a: 1" lines show.
                       NodeId m = tree.add_mapping(false);
                       tree.append_pair(m, tree.add_scalar("a"), tree.add_scalar("1"));
                       tree.append_pair(m, commented(tree, tree.add_scalar("b"), "about b"),
                                        tree.add_scalar("2"));
                       return std::pair{commented(tree, m, "c"), korvel::tree::kNoNode};
                     },
                     "  # c\n  - a: 1\n    # about b\n    b: 2\n",
                     "  - a: 1\n    # about b\n    b: 2\n"},
        FragmentCase{"empty_flow_item",
                     [](Tree& tree) {
                       // The true argument gives the "[]" form in the output.
                       return std::pair{commented(tree, tree.add_sequence(true), "c"),
                                        korvel::tree::kNoNode};
                     },
                     "  # c\n  - []\n", "  - []\n"},
        FragmentCase{"inline_item_comment_is_not_leading",
                     [](Tree& tree) {
                       // The comment is not standalone, so both modes write it after the item and
                       // nothing is left out.
                       return std::pair{commented(tree, tree.add_scalar("x"), "c", false),
                                        korvel::tree::kNoNode};
                     },
                     "  - x  # c\n", "  - x  # c\n"}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

// A sequence read back from the emitter's text gives every item its comment
// back, and the text is what was read.
TEST(SpliceCommentLines, ItemCommentsStandAboveTheirDashes) {
  // The comments stand before a scalar item, a compact mapping item, a flow sequence and a flow
  // mapping. Emitting the parsed tree must give back the exact input.
  const char* text = "k:\n  - 1\n  # c\n  - a: 1\n    b: 2\n  # d\n  - [x]\n  # e\n  - {}\n";
  korvel::edit::DocumentState doc = korvel::testing::open_document(text);
  auto emitted = korvel::emit::emit_document(doc.tree(), doc.tree().root());
  ASSERT_TRUE(emitted.ok());
  EXPECT_EQ(emitted.value(), text);
}

// Key comments of an item mapping are written above their keys; a comment of
// the key written first rules out the compact form, where it would have to
// stand between "- " and the key.
TEST(SpliceCommentLines, KeyCommentsOfItemMappings) {
  struct Case {
    const char* name;
    // Whether the comment goes on "b", the key appended first, instead of "a".
    bool commented_first;
    // With sorting, "a" is written first, so its comment lands on the first key.
    bool sort_keys;
    const char* expected;
  };
  for (const Case& c : {
           // Only a comment on the key that is written first forces "- " onto a line of its own,
           // with the keys below it at two spaces. In "later_key" the compact "- b: 1" form stays.
           Case{"later_key", false, false, "- b: 1\n  # about a\n  a: 2\n"},
           Case{"first_key", true, false, "- \n  # about b\n  b: 1\n  a: 2\n"},
           Case{"sorted_keys", false, true, "- \n  # about a\n  a: 2\n  b: 1\n"},
       }) {
    Tree t;
    NodeId b = t.add_scalar("b");
    NodeId a = t.add_scalar("a");
    // The comment is set on the key node before the node goes into a pair.
    commented(t, c.commented_first ? b : a, c.commented_first ? "about b" : "about a");
    NodeId item = t.add_mapping(false);
    t.append_pair(item, b, t.add_scalar("1"));
    t.append_pair(item, a, t.add_scalar("2"));
    NodeId root = t.add_sequence(false);
    t.append_item(root, item);
    korvel::emit::EmitOptions options;
    options.sort_keys = c.sort_keys;
    auto text = korvel::emit::emit_document(t, root, options);
    ASSERT_TRUE(text.ok()) << c.name;
    EXPECT_EQ(text.value(), c.expected) << c.name;
  }
}

// ---------------------------------------------------------------------
// The comment the accessors read
// ---------------------------------------------------------------------

struct CommentAtCase {
  const char* name;
  const char* text;
  Path path;
  // std::nullopt means the path has no comment at all.
  std::optional<std::string> expected;
};

class CommentAtPath : public ::testing::TestWithParam<CommentAtCase> {};

TEST_P(CommentAtPath, OwnCommentOrTheKeys) {
  const CommentAtCase& c = GetParam();
  korvel::edit::DocumentState doc = korvel::testing::open_document(c.text);
  // comment_at yields a result that may fail, holding an optional comment. The two layers are
  // checked separately below.
  auto comment = korvel::edit::comment_at(doc.tree(), c.path, doc.schema());
  ASSERT_TRUE(comment.ok());
  // The two layers are checked separately: ok() for the lookup, has_value() for a comment.
  ASSERT_EQ(comment.value().has_value(), c.expected.has_value());
  if (c.expected) {
    EXPECT_EQ(comment.value()->text, *c.expected);
  }
}

// An inline comment on the value wins over the comment line above the key. A comment after "a:"
// counts for the collection under it. A pair whose value is an alias gets none even with a comment
// above it. '#' lines in a block body above are not comments. The empty path reads the comment at
// the top of the document.
INSTANTIATE_TEST_SUITE_P(
    SpliceCommentLines, CommentAtPath,
    ::testing::Values(
        CommentAtCase{"above_the_key", "a: 1\n# about b\nb: 2\n", {k("b")}, "about b"},
        CommentAtCase{"own_before_the_keys", "a: 1\n# about b\nb: 2  # own\n", {k("b")}, "own"},
        CommentAtCase{
            "above_a_collection_key", "a: 1\n# about m\nm:\n  x: 1\n", {k("m")}, "about m"},
        CommentAtCase{"after_a_key", "a:  # c\n  x: 1\n", {k("a")}, "c"},
        CommentAtCase{"item", "- 1\n# c\n- 2\n", {i(1)}, "c"},
        CommentAtCase{"none_for_an_alias", "a: &x 1\n# about b\nb: *x\n", {k("b")}, std::nullopt},
        CommentAtCase{
            "block_scalar_lines_are_none", "a: |\n  x\n  # y\nb: 2\n", {k("b")}, std::nullopt},
        CommentAtCase{"root", "# top\na: 1\n", {}, "top"}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

// An unknown key is reported as a failed lookup, not as an absent comment.
TEST(SpliceCommentLines, CommentAtFailsAsResolution) {
  korvel::edit::DocumentState doc = korvel::testing::open_document("a: 1\n");
  auto comment = korvel::edit::comment_at(doc.tree(), {k("x")}, doc.schema());
  ASSERT_FALSE(comment.ok());
  // The error text names the missing segment after "missing-path:".
  EXPECT_EQ(comment.error().text(), "missing-path:x");
}

// ---------------------------------------------------------------------
// Comment lines below a block scalar
// ---------------------------------------------------------------------

struct BelowBlockCase {
  // Used as the test name.
  const char* name;
  const char* before;    // the text above the lines, ending with a line break
  const char* after;     // the lines, and what follows them
  const char* expected;  // `after` once moved clear; nullptr: nothing moves
};

class CommentLinesBelowBlockScalar : public ::testing::TestWithParam<BelowBlockCase> {};

// move_comment_lines_clear looks at the text before the lines, which may end inside an open block
// scalar. If the leading comment lines of `after` would be read as its body, it returns them
// re-indented together with the number of bytes of `after` that they replace.
TEST_P(CommentLinesBelowBlockScalar, MoveLeftOfItsBody) {
  const BelowBlockCase& c = GetParam();
  const std::string_view after = c.after;
  auto moved = korvel::splice::move_comment_lines_clear(c.before, after);
  // nullptr in the case means the function must decline to move anything.
  if (c.expected == nullptr) {
    EXPECT_FALSE(moved.has_value());
    return;
  }
  ASSERT_TRUE(moved.has_value());
  // Joins the returned text with the bytes of `after` that it does not cover. This gives the whole
  // text as it would read after the move.
  EXPECT_EQ(moved->text + std::string(after.substr(moved->length)), c.expected);
}

// Moved lines shift left of the block scalar's body column, to the column of the entry holding the
// scalar: column 0 in most cases, 2 for nested_item. Blank lines keep only their line break, and
// CRLF breaks are kept. Nothing moves when there is no open block scalar, when content comes
// first, or when the first comment is already left of the body and so ends it, as " # c" does in
// first_comment_ends_the_body.
INSTANTIATE_TEST_SUITE_P(
    SpliceCommentLines, CommentLinesBelowBlockScalar,
    ::testing::Values(
        BelowBlockCase{"literal", "a: |-\n  x\n", "  # c\nb: 1\n", "# c\nb: 1\n"},
        BelowBlockCase{"folded_with_a_comment", "a: >- # n\n  x\n", "  # c\n", "# c\n"},
        BelowBlockCase{"hash_inside_a_quoted_key", "\"a #b\": |-\n  5\n", "  # c\n", "# c\n"},
        BelowBlockCase{"hash_in_a_key_and_a_comment", "'a #b': | # n\n  5\n", "  # c\n", "# c\n"},
        BelowBlockCase{"body_without_lines", "a: |\n", "  # c\n", "# c\n"},
        BelowBlockCase{"named_indentation", "a: |2\n    x\n", "   # c\n", "# c\n"},
        BelowBlockCase{"nested_item", "k:\n  - a: |\n      x\n", "      # c\n", "  # c\n"},
        BelowBlockCase{"crlf", "- |\r\n  x\r\n", "  # c\r\n", "# c\r\n"},
        BelowBlockCase{"spaces_past_the_body", "a: |\n  x\n", "     \n  # c\n", "\n# c\n"},
        BelowBlockCase{"deep_lines_after_a_moved_one", "a: |\n  x\n",
                       "  # c\n # d\n    # e\nb: 1\n  # f\n", "# c\n # d\n# e\nb: 1\n  # f\n"},
        BelowBlockCase{"first_comment_ends_the_body", "m:\n  a: >\n    x\n", " # c\n      # d\n",
                       nullptr},
        // Body lines that look like openers are the body of the one above.
        BelowBlockCase{"body_lines_like_openers", "k:\n  >\n x\n  ? >\n  |\n", "   \n  # c\n",
                       "\n# c\n"},
        // A header on a line of its own: its body may stand left of it.
        BelowBlockCase{"header_alone_without_body", "k:\n  >\n", "  # \n", "# \n"},
        BelowBlockCase{"header_with_properties_alone", "k:\n  !t &a |-\n", " # c\n", "# c\n"},
        BelowBlockCase{"opener_in_a_body", "a: |\n  x\n  y: |\n", "  # c\n", "# c\n"},
        BelowBlockCase{"no_block_scalar", "a: x\n", "  # c\n", nullptr},
        BelowBlockCase{"block_scalar_ended_above", "a: |\n  x\nb: 1\n", "  # c\n", nullptr},
        BelowBlockCase{"quoted_bar", "a: \"|\"\n", "  # c\n", nullptr},
        BelowBlockCase{"comment_line_is_no_opener", "# see |\n", "  # c\n", nullptr},
        BelowBlockCase{"content_first", "a: |\n  x\n", "b: 1\n  # c\n", nullptr}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

}  // namespace
