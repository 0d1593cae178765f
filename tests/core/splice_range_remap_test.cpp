// Ranges across a flush: after edits are spliced and flushed, every range
// the tree still holds is where a fresh parse of the new text puts the same
// node, so the edits after the flush splice into the right bytes.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "edit_fixtures.h"
#include "korvel/edit/document.h"
#include "korvel/edit/structural.h"
#include "korvel/splice/range_remap.h"
#include "korvel/splice/text_edit.h"
#include "korvel/tree/build.h"

namespace {

using korvel::edit::DocumentState;
using korvel::edit::ValueNode;
using korvel::testing::i;
using korvel::testing::k;
using korvel::tree::NodeId;
using korvel::tree::SharedText;
using korvel::tree::SourceRange;
using korvel::tree::Tree;

// Walks `kept` (the edited tree) and `fresh` (a parse of its flushed text)
// side by side. A range the edited tree keeps must be the fresh one; a
// block collection may end later only by the blank bytes after its last
// entry. Counts the ranges compared.
void expect_same_ranges(const Tree& kept, NodeId a, const Tree& fresh, NodeId b,
                        std::string_view text, int& compared) {
  // A failed ASSERT returns only from this call. A kind mismatch therefore stops the walk of this
  // subtree, while the caller's loop goes on to the next sibling.
  ASSERT_EQ(kept.kind(a), fresh.kind(b));
  // Only nodes the edited tree holds a range for are checked, and the fresh parse must then have
  // one too. A node without a range is still walked for its children.
  if (auto range = kept.source_range(a)) {
    auto expected = fresh.source_range(b);
    ASSERT_TRUE(expected.has_value());
    ++compared;
    EXPECT_EQ(range->start, expected->start) << text;
    // Block collections may end later than the fresh parse. With a fresh end of 10 and a kept end
    // of 12, bytes 10 and 11 must each be a space, CR or LF. A flow collection, a scalar, or a
    // block collection ending before the fresh end must match exactly through the else branch.
    if (kept.is_collection(a) && !kept.flow_style(a) && range->end >= expected->end) {
      const std::string_view tail = text.substr(expected->end, range->end - expected->end);
      EXPECT_EQ(tail.find_first_not_of(" \r\n"), std::string_view::npos) << text;
    } else {
      EXPECT_EQ(range->end, expected->end) << text;
    }
  }
  // Children are paired by position, so both trees must list entries in the same order. The size
  // ASSERT comes first, so the loop never indexes past the shorter list.
  if (kept.kind(a) == korvel::tree::NodeKind::Mapping) {
    ASSERT_EQ(kept.size(a), fresh.size(b));
    for (size_t n = 0; n < kept.size(a); ++n) {
      expect_same_ranges(kept, kept.pairs(a)[n].key, fresh, fresh.pairs(b)[n].key, text, compared);
      expect_same_ranges(kept, kept.pairs(a)[n].value, fresh, fresh.pairs(b)[n].value, text,
                         compared);
    }
  } else if (kept.kind(a) == korvel::tree::NodeKind::Sequence) {
    ASSERT_EQ(kept.size(a), fresh.size(b));
    for (size_t n = 0; n < kept.size(a); ++n) {
      expect_same_ranges(kept, kept.items(a)[n], fresh, fresh.items(b)[n], text, compared);
    }
  }
}

// Owns a one-scalar tree so that an edit can be handed a ValueNode. view() stores the address of
// `tree`, so the Value must stay alive until the edit call that reads it returns.
struct Value {
  Tree tree;
  NodeId node;
  explicit Value(std::string_view scalar) : node(tree.add_scalar(scalar)) {}
  ValueNode view() const { return ValueNode{&tree, node}; }
};

using Edit = std::function<void(DocumentState&)>;

// One case: `yaml` is opened, `edits` run in order, and `flushed` is the exact text the flush must
// produce.
struct RemapCase {
  const char* name;
  const char* yaml;
  std::vector<Edit> edits;
  const char* flushed;
};

class RangeRemap : public ::testing::TestWithParam<RemapCase> {};

// The splice must succeed and the flush must return an empty optional before ranges are compared.
// The fresh tree is built from a copy of the flushed bytes, so the two trees share no text.
TEST_P(RangeRemap, RangesMatchAFreshParse) {
  const RemapCase& c = GetParam();
  DocumentState doc = korvel::testing::open_document(c.yaml);
  for (const Edit& edit : c.edits) edit(doc);
  ASSERT_TRUE(doc.splice().has_value()) << "the edits splice";
  ASSERT_FALSE(doc.flush().has_value());
  const std::string_view text = doc.source()->view();
  EXPECT_EQ(text, c.flushed);
  EXPECT_FALSE(doc.splice_tried()) << "the next edit splices again";
  auto fresh = korvel::tree::build_document(SharedText::copy_of(text), {});
  ASSERT_TRUE(fresh.ok());
  int compared = 0;
  expect_same_ranges(doc.tree(), doc.tree().root(), fresh.value(), fresh.value().root(), text,
                     compared);
  // Guards against a walk that compared nothing, which would pass every expectation above
  // vacuously.
  EXPECT_GT(compared, 0);
}

// The scalar is built inside the lambda, so each run makes its own Value. `scalar` is kept as a
// pointer, and the string literals in the cases outlive it.
Edit set(korvel::edit::Path path, const char* scalar) {
  return [path, scalar](DocumentState& doc) {
    const Value value(scalar);
    ASSERT_FALSE(korvel::edit::set_path(doc, path, value.view(), false).has_value());
  };
}

Edit append(korvel::edit::Path path, const char* scalar) {
  return [path, scalar](DocumentState& doc) {
    const Value value(scalar);
    ASSERT_FALSE(korvel::edit::append_path(doc, path, value.view()).has_value());
  };
}

Edit erase(korvel::edit::Path path) {
  return [path](DocumentState& doc) {
    ASSERT_FALSE(korvel::edit::delete_path(doc, path).has_value());
  };
}

// In appended_entries_extend_their_collections, the new y takes the four-space indent of x, and b
// takes the column-0 dash of a. In crlf_and_byte_order_mark, the added line ends in CRLF and the
// three leading bytes stay first.
INSTANTIATE_TEST_SUITE_P(
    SpliceCases, RangeRemap,
    ::testing::Values(RemapCase{"value_grows_in_the_middle",
                                "a: 1\nb: 2\nc: 3\n",
                                {set({k("b")}, "22222")},
                                "a: 1\nb: 22222\nc: 3\n"},
                      RemapCase{"value_shrinks_at_the_start",
                                "a: long\nb:\n  - x\n",
                                {set({k("a")}, "s")},
                                "a: s\nb:\n  - x\n"},
                      RemapCase{"appended_entries_extend_their_collections",
                                "m:\n    x: 1\ns:\n- a\n",
                                {append({k("s")}, "b"), set({k("m"), k("y")}, "2")},
                                "m:\n    x: 1\n    y: 2\ns:\n- a\n- b\n"},
                      RemapCase{"last_entry_deleted",
                                "s:\n  - 1\n  - 2\n\nt: 3\n",
                                {erase({k("s"), i(1)})},
                                "s:\n  - 1\n\nt: 3\n"},
                      RemapCase{"first_entry_rewritten",
                                "s:\n  - |\n    x\n  - 2\n",
                                {set({k("s"), i(0)}, "y")},
                                "s:\n  - |-\n    y\n  - 2\n"},
                      RemapCase{"flow_entries",
                                "f: [a, b]\ng: {x: 1}\n",
                                {append({k("f")}, "c"), set({k("g"), k("y")}, "2"),
                                 erase({k("f"), i(0)})},
                                "f: [b, c]\ng: {x: 1, y: 2}\n"},
                      RemapCase{"crlf_and_byte_order_mark",
                                "\xEF\xBB\xBFm:\r\n  - 1\r\n",
                                {append({k("m")}, "2"), set({k("m"), i(0)}, "0")},
                                "\xEF\xBB\xBFm:\r\n  - 0\r\n  - 2\r\n"}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

// Insertions at one offset: entries of one collection keep the tree's
// order, and an entry of a deeper collection stays before a shallower one's.
using OrderCase = RemapCase;

// Checks only the flushed text, not ranges. Several edits here insert at one byte offset, and the
// text shows which order the splice chose.
class EntryOrder : public ::testing::TestWithParam<OrderCase> {};

TEST_P(EntryOrder, FollowsTheTree) {
  const OrderCase& c = GetParam();
  DocumentState doc = korvel::testing::open_document(c.yaml);
  for (const Edit& edit : c.edits) edit(doc);
  ASSERT_TRUE(doc.splice().has_value()) << "the edits splice";
  ASSERT_FALSE(doc.flush().has_value());
  EXPECT_EQ(doc.source()->view(), c.flushed);
}

// `index` is the position the new item takes in the sequence, counted in the tree as it stands
// after the earlier edits.
Edit insert(korvel::edit::Path path, int64_t index, const char* scalar) {
  return [path, index, scalar](DocumentState& doc) {
    const Value value(scalar);
    ASSERT_FALSE(korvel::edit::insert_path(doc, path, index, value.view()).has_value());
  };
}

// In inner_then_outer and outer_then_inner, all three additions land at offset 16, the end of the
// 16-byte text. Both call orders must give b, then t, then u. In inserts_before_one_item the tree
// goes [z], [a z], [a b z], [0 a b z], and the text must follow that order, not call order.
INSTANTIATE_TEST_SUITE_P(
    SpliceCases, EntryOrder,
    ::testing::Values(
        OrderCase{"appends_in_call_order",
                  "s:\n- a\n",
                  {append({k("s")}, "b"), append({k("s")}, "c"), append({k("s")}, "d")},
                  "s:\n- a\n- b\n- c\n- d\n"},
        OrderCase{"inner_then_outer",
                  "m:\n  s:\n    - a\n",
                  {append({k("m"), k("s")}, "b"), set({k("m"), k("t")}, "1"), set({k("u")}, "2")},
                  "m:\n  s:\n    - a\n    - b\n  t: 1\nu: 2\n"},
        OrderCase{"outer_then_inner",
                  "m:\n  s:\n    - a\n",
                  {set({k("u")}, "2"), set({k("m"), k("t")}, "1"), append({k("m"), k("s")}, "b")},
                  "m:\n  s:\n    - a\n    - b\n  t: 1\nu: 2\n"},
        OrderCase{"inserts_before_one_item",
                  "s:\n  - z\n",
                  {insert({k("s")}, 0, "a"), insert({k("s")}, 1, "b"), insert({k("s")}, 0, "0")},
                  "s:\n  - 0\n  - a\n  - b\n  - z\n"}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

}  // namespace
