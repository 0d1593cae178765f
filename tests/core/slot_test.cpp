// Slot resolution under each edit's rules (paths to slot kind and position,
// or the edit's error text), and replacement into each kind of slot.
#include "korvel/edit/slot.h"

#include <gtest/gtest.h>

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "edit_fixtures.h"
#include "korvel/edit/resolve.h"
#include "korvel/tree/build.h"

namespace {

using korvel::edit::Path;
using korvel::edit::Slot;
using korvel::edit::SlotKind;
using korvel::edit::SlotRules;
using korvel::splice::EditFrame;
using korvel::tree::kNoNode;
using korvel::tree::NodeId;
using korvel::tree::NodeKind;
using korvel::tree::Tree;

using korvel::testing::i;
using korvel::testing::k;

// Parses the text with default load options. A parse failure is reported against the text, so the
// failing case is named in the test output.
Tree build(std::string_view text) {
  auto built = korvel::tree::build_document(text, {});
  EXPECT_TRUE(built.ok()) << text;
  return std::move(built.value());
}

// The node's text form comes from the shared fixtures; forms such as "=y", "*A" and "<mapping>"
// appear in the expected strings below.
std::string describe(const Tree& tree, NodeId node) {
  return korvel::testing::describe_node(tree, node);
}

// Gives the enum labels as they appear in the expected strings. The "?" after the switch covers a
// value outside the five enumerators, which leaves the switch without returning.
const char* kind_name(SlotKind kind) {
  switch (kind) {
    case SlotKind::Root:
      return "Root";
    case SlotKind::Pair:
      return "Pair";
    case SlotKind::Item:
      return "Item";
    case SlotKind::NewPair:
      return "NewPair";
    case SlotKind::NewItem:
      return "NewItem";
  }
  return "?";
}

// The slot as text: "Item@1 =y", "NewPair@2 +c", "Root <mapping>".
std::string describe(const Tree& tree, const Slot& slot) {
  // A Root slot has no position. A new place has no node, so its text is only the kind and
  // position, plus "+key" for a new pair, as in "NewPair@1 +new".
  std::string out = kind_name(slot.kind);
  if (slot.kind != SlotKind::Root) out += "@" + std::to_string(slot.position);
  if (slot.node != kNoNode) out += " " + describe(tree, slot.node);
  if (slot.kind == SlotKind::NewPair) out += " +" + std::string(slot.new_key);
  return out;
}

// What every resolved slot of a path of `segments` segments must hold,
// whatever the rules: the node sits at `position` of `parent`, the chain runs
// from the root to the node (to the parent for a new place).
void expect_consistent(const Tree& tree, const Slot& slot, size_t segments) {
  // A Root slot's chain is just the root, or empty when the tree has no root.
  if (slot.kind == SlotKind::Root) {
    EXPECT_EQ(slot.node, tree.root());
    EXPECT_EQ(slot.chain.size(), tree.root() == kNoNode ? 0u : 1u);
    return;
  }
  // ASSERT, since the checks below index into the chain.
  ASSERT_FALSE(slot.chain.empty());
  EXPECT_EQ(slot.chain.front(), tree.root());
  // A new place has no node yet, so its chain stops at the parent that will hold it.
  const bool fresh = slot.kind == SlotKind::NewPair || slot.kind == SlotKind::NewItem;
  EXPECT_EQ(slot.chain.back(), fresh ? slot.parent : slot.node);
  // For an existing node the chain is [root, …, parent, node], putting the parent one from the
  // end; for a new place the parent is last. For example, {k("s"), i(-1)} on kDoc gives the chain
  // [root, sequence, y] of size 3, so the parent depth is 1.
  const size_t parent_depth = slot.chain.size() - (fresh ? 1 : 2);
  EXPECT_EQ(slot.depth, parent_depth);
  EXPECT_EQ(slot.chain[parent_depth], slot.parent);
  // The parent sits one segment above the last one, except for an insertion, whose path names the
  // sequence itself. For example, {k("s")} gives a NewItem whose depth is 1, the same as its
  // segment count.
  EXPECT_EQ(slot.depth, slot.kind == SlotKind::NewItem ? segments : segments - 1);
  switch (slot.kind) {
    case SlotKind::Pair:
      // The key and value at the slot's position must be exactly the slot's key and node, so
      // position and node cannot drift apart.
      EXPECT_EQ(tree.pairs(slot.parent)[slot.position].key, slot.key);
      EXPECT_EQ(tree.pairs(slot.parent)[slot.position].value, slot.node);
      break;
    case SlotKind::Item:
      EXPECT_EQ(tree.items(slot.parent)[slot.position], slot.node);
      break;
    case SlotKind::NewPair:
      // A new pair always goes after the mapping's last pair.
      EXPECT_EQ(slot.position, tree.size(slot.parent));
      break;
    case SlotKind::NewItem:
      // A new item may go anywhere from the front to just past the last item, both ends included.
      EXPECT_LE(slot.position, tree.size(slot.parent));
      break;
    case SlotKind::Root:
      break;
  }
}

// ---------------------------------------------------------------------------
// resolve_slot

const char* kDoc =
    "m:\n  k: v\n"
    "s:\n  - x\n  - y\n"
    "n:\n"
    "t: text\n"
    "anchored: &A {z: 1}\n"
    "al: *A\n";

// One resolution case. The rules are held by reference to one of the global rule sets, and their
// name is kept as text for failure messages.
struct SlotCase {
  const char* rules_name;
  const SlotRules& rules;
  Path path;
  const char* expected;  // the slot as `describe` writes it, or the error text
};

// Fills the first two SlotCase fields at once: the rule set's name as a string literal, then the
// rule set itself.
#define RULES(name) #name, korvel::edit::name

// Both outcomes are compared against one expected string: the error text on failure, otherwise the
// slot as describe writes it. Consistency is then checked only for slots that resolved.
void run(const Tree& tree, std::span<const SlotCase> cases) {
  for (const SlotCase& c : cases) {
    std::string where = std::string(c.rules_name) + " on path of " + std::to_string(c.path.size()) +
                        " -> " + c.expected;
    // A fresh Slot per case, so no chain or field from an earlier case can leak into this one.
    Slot slot;
    auto failure = korvel::edit::resolve_slot(tree, c.path, c.rules, slot);
    EXPECT_EQ(failure ? failure->text() : describe(tree, slot), c.expected) << where;
    if (!failure) expect_consistent(tree, slot, c.path.size());
  }
}

// kDoc's top-level keys sit at positions 0 to 5 (m, s, n, t, anchored, al), hence "Pair@5" and
// "Pair@4". On the two-item sequence s, index -1 is position 1 and -3 is out of range. The null
// value n counts as a scalar, and the alias al is never followed into its anchored mapping. Codes
// for the last segment differ per rule set, but a missing earlier segment gives "missing-path:zz"
// under every set.
TEST(ResolveSlot, EachEditsAnswerForEachWayOfMissing) {
  const SlotCase cases[] = {
      // the reader's rules: the codes every segment before the last gets
      {RULES(kReadRules), {}, "Root <mapping>"},
      {RULES(kReadRules), {k("s"), i(-1)}, "Item@1 =y"},
      {RULES(kReadRules), {k("s"), i(-2)}, "Item@0 =x"},
      {RULES(kReadRules), {k("s"), i(2)}, "missing-path:2"},
      {RULES(kReadRules), {k("s"), i(-3)}, "missing-path:-3"},
      {RULES(kReadRules), {k("m"), k("zz")}, "missing-path:zz"},
      {RULES(kReadRules), {k("s"), k("k")}, "cannot-descend-into-scalar:k"},
      {RULES(kReadRules), {k("m"), i(0)}, "cannot-descend-into-scalar:0"},
      {RULES(kReadRules), {k("t"), k("x")}, "cannot-descend-into-scalar:x"},
      {RULES(kReadRules), {k("n"), k("x")}, "cannot-descend-into-scalar:x"},
      {RULES(kReadRules), {k("al"), k("z")}, "cannot-descend-into-scalar:z"},
      {RULES(kReadRules), {k("al")}, "Pair@5 *A"},
      {RULES(kReadRules), {k("zz"), k("x")}, "missing-path:zz"},
      {RULES(kReadRules), {k("s"), i(7), k("x")}, "missing-path:7"},
      // set: a missing key is a new pair; an index names itself
      {RULES(kSetRules), {}, "Root <mapping>"},
      {RULES(kSetRules), {k("m"), k("new")}, "NewPair@1 +new"},
      {RULES(kSetRules), {k("m"), k("k")}, "Pair@0 =v"},
      {RULES(kSetRules), {k("s"), i(5)}, "index-out-of-range-edit:5"},
      {RULES(kSetRules), {k("s"), i(-3)}, "index-out-of-range-edit:-3"},
      {RULES(kSetRules), {k("m"), i(0)}, "create-needs-mapping"},
      {RULES(kSetRules), {k("n"), k("x")}, "create-needs-mapping"},
      {RULES(kSetRules), {k("al"), k("z")}, "cannot-edit-alias"},
      {RULES(kSetRules), {k("al")}, "Pair@5 *A"},
      {RULES(kSetRules), {k("zz"), k("x")}, "missing-path:zz"},
      // delete
      {RULES(kDeleteRules), {}, "edit-error"},
      {RULES(kDeleteRules), {k("s"), i(-1)}, "Item@1 =y"},
      {RULES(kDeleteRules), {k("m"), k("zz")}, "missing-path"},
      {RULES(kDeleteRules), {k("s"), i(9)}, "index-out-of-range-edit"},
      {RULES(kDeleteRules), {k("t"), k("x")}, "missing-path"},
      {RULES(kDeleteRules), {k("s"), k("x")}, "missing-path"},
      {RULES(kDeleteRules), {k("al"), k("z")}, "cannot-edit-alias"},
      {RULES(kDeleteRules), {k("zz"), k("x")}, "missing-path:zz"},
      // rename: only a pair
      {RULES(kRenameRules), {}, "cannot-rename-root"},
      {RULES(kRenameRules), {k("m"), k("k")}, "Pair@0 =v"},
      {RULES(kRenameRules), {k("s"), i(0)}, "missing-path"},
      {RULES(kRenameRules), {k("s"), i(9)}, "missing-path"},
      {RULES(kRenameRules), {k("m"), k("zz")}, "missing-path"},
      {RULES(kRenameRules), {k("al"), k("z")}, "missing-path"},
      {RULES(kRenameRules), {k("s"), i(7), k("x")}, "missing-path:7"},
      // metadata: never an alias
      {RULES(kMetadataRules), {}, "Root <mapping>"},
      {RULES(kMetadataRules), {k("s"), i(0)}, "Item@0 =x"},
      {RULES(kMetadataRules), {k("al")}, "cannot-edit-alias"},
      {RULES(kMetadataRules), {k("al"), k("z")}, "cannot-edit-alias"},
      {RULES(kMetadataRules), {k("s"), i(9)}, "index-out-of-range-edit"},
      {RULES(kMetadataRules), {k("m"), k("zz")}, "missing-path"},
      {RULES(kMetadataRules), {k("m"), i(0)}, "missing-path"},
      // sort: the reader's codes, never an alias
      {RULES(kSortRules), {k("anchored")}, "Pair@4 <mapping>"},
      {RULES(kSortRules), {k("al")}, "cannot-edit-alias"},
      {RULES(kSortRules), {k("s"), i(9)}, "missing-path:9"},
      {RULES(kSortRules), {k("al"), k("z")}, "cannot-descend-into-scalar:z"},
  };
  run(build(kDoc), cases);
}

TEST(ResolveSlot, AliasRootAndTreesWithoutAMappingRoot) {
  Tree alias_root;  // an Alias root, built by hand
  // add_alias creates the alias node and set_root makes it the root, giving a tree no YAML text
  // here would build.
  alias_root.set_root(alias_root.add_alias("x"));
  const SlotCase alias_cases[] = {
      {RULES(kSetRules), {}, "Root *x"},
      {RULES(kMetadataRules), {}, "cannot-edit-alias"},
      {RULES(kSortRules), {}, "cannot-edit-alias"},
  };
  run(alias_root, alias_cases);
  // a tree without a root
  const SlotCase rootless_cases[] = {
      {RULES(kReadRules), {}, "Root"},
      {RULES(kReadRules), {k("a"), k("b")}, "cannot-descend-into-scalar:a"},
      {RULES(kSortRules), {i(0)}, "cannot-descend-into-scalar:0"},
      {RULES(kSetRules), {}, "Root"},
      {RULES(kDeleteRules), {}, "edit-error"},
      {RULES(kDeleteRules), {k("a")}, "missing-path"},
      {RULES(kRenameRules), {}, "cannot-rename-root"},
      {RULES(kRenameRules), {k("a")}, "missing-path"},
      {RULES(kMetadataRules), {}, "Root"},
      {RULES(kMetadataRules), {k("a"), k("b")}, "missing-path"},
  };
  // A default-constructed Tree has no root, so a Root slot shows no node description.
  run(Tree(), rootless_cases);
  // the empty text: a Null root, a scalar to every path
  const SlotCase null_cases[] = {
      {RULES(kReadRules), {}, "Root <null>"},
      {RULES(kMetadataRules), {k("a"), k("b")}, "cannot-descend-into-scalar:a"},
      {RULES(kDeleteRules), {k("a")}, "missing-path"},
  };
  // The empty text builds a tree whose root is a Null node.
  run(build(""), null_cases);
}

TEST(ResolveSlot, FailureLeavesTheLongestExistingPrefixInTheChain) {
  Tree tree = build(kDoc);
  Slot slot;
  const Path path{k("s"), i(1), k("x")};
  // Setting under the scalar «y» at s[1] fails at the last segment, after the first two segments
  // resolved.
  auto failure = korvel::edit::resolve_slot(tree, path, korvel::edit::kSetRules, slot);
  ASSERT_TRUE(failure.has_value());
  EXPECT_EQ(failure->text(), "create-needs-mapping");
  // The chain keeps the nodes that did resolve, with the scalar where the walk stopped as its last
  // entry.
  ASSERT_EQ(slot.chain.size(), 3u);  // the root, the sequence, «y»
  EXPECT_EQ(describe(tree, slot.chain.back()), "=y");
  // A resolution without the chain leaves the buffer untouched.
  Slot reader;
  const Path m{k("m")};
  ASSERT_FALSE(korvel::edit::resolve_slot(tree, m, korvel::edit::kReadRules, reader,
                                          korvel::edit::ChainUse::Skip));
  EXPECT_TRUE(reader.chain.empty());
  // ChainUse::Skip still fills the slot's kind, position and node; the consistency check is not
  // run because it needs the chain.
  EXPECT_EQ(describe(tree, reader), "Pair@0 <mapping>");
}

// ---------------------------------------------------------------------------
// resolve_insertion

TEST(ResolveInsertion, PositionsUpToTheLengthAndTheInsertRules) {
  // Insertion positions run from 0 to the length, both included. Nullopt appends at the length,
  // and a negative index n gives length+n: on the two-item s, -1 gives 1 and -2 gives 0, while 3
  // and -3 are out of range.
  Tree tree = build(kDoc);
  const struct {
    Path path;
    std::optional<int64_t> index;
    const char* expected;
  } cases[] = {
      {{k("s")}, 0, "NewItem@0"},
      {{k("s")}, 2, "NewItem@2"},
      {{k("s")}, std::nullopt, "NewItem@2"},
      {{k("s")}, -1, "NewItem@1"},
      {{k("s")}, -2, "NewItem@0"},
      {{k("s")}, 3, "index-out-of-range-edit"},
      {{k("s")}, -3, "index-out-of-range-edit"},
      {{k("m")}, 0, "not-a-sequence"},
      {{}, std::nullopt, "not-a-sequence"},
      {{k("n")}, 0, "not-a-sequence"},
      {{k("al")}, std::nullopt, "cannot-edit-alias"},
      {{k("zz")}, 0, "missing-path:zz"},
      {{k("s"), k("x")}, 0, "cannot-descend-into-scalar:x"},
  };
  for (const auto& c : cases) {
    Slot slot;
    auto failure =
        korvel::edit::resolve_insertion(tree, c.path, c.index, korvel::edit::kInsertRules, slot);
    EXPECT_EQ(failure ? failure->text() : describe(tree, slot), c.expected)
        << c.path.size() << " " << c.index.value_or(999);
    if (!failure) expect_consistent(tree, slot, c.path.size());
  }
  // A tree without a root has no sequence at the empty path.
  const Tree empty;
  Slot slot;
  auto failure =
      korvel::edit::resolve_insertion(empty, Path{}, 0, korvel::edit::kInsertRules, slot);
  ASSERT_TRUE(failure.has_value());
  EXPECT_EQ(failure->text(), "not-a-sequence");
  Tree root_sequence = build("- a\n");
  ASSERT_FALSE(korvel::edit::resolve_insertion(root_sequence, Path{}, std::nullopt,
                                               korvel::edit::kInsertRules, slot));
  // On a one-item root sequence, a missing index appends at 1. The consistency check uses 0
  // segments, which for a NewItem is also its depth.
  EXPECT_EQ(describe(root_sequence, slot), "NewItem@1");
  expect_consistent(root_sequence, slot, 0);
}

// ---------------------------------------------------------------------------
// replace_slot

TEST(ReplaceSlot, EachKindPutsTheNodeWhereThePathNamesItAndSplicesItsLines) {
  // Each case resolves a slot, fills it with a new scalar, checks that the path now reaches that
  // node, then commits and flushes and compares the text. The rows show a comment line kept, a new
  // pair written after the last, an item appended before the next key, and the root replaced
  // whole.
  const struct {
    const char* source;
    Path path;
    bool insertion;
    const char* expected;  // the text after the flush
  } cases[] = {
      {"a: 1\n# c\nb: 2\n", {k("a")}, false, "a: new\n# c\nb: 2\n"},
      {"s:\n  - 1\n  - 2\n", {k("s"), i(0)}, false, "s:\n  - new\n  - 2\n"},
      {"a: 1\nb: 2\n", {k("c")}, false, "a: 1\nb: 2\nc: new\n"},
      {"s:\n  - 1\n  - 2\nt: 0\n", {k("s")}, true, "s:\n  - 1\n  - 2\n  - new\nt: 0\n"},
      {"a: 1\n", {}, false, "new\n"},
  };
  for (const auto& c : cases) {
    // The frame edits the document's tree; its changes reach the document's text only through
    // commit and flush below.
    auto doc = korvel::testing::open_document(c.source);
    EditFrame frame(doc);
    Tree& t = frame.tree();
    Slot slot;
    auto failure = c.insertion
                       ? korvel::edit::resolve_insertion(t, c.path, std::nullopt,
                                                         korvel::edit::kInsertRules, slot)
                       : korvel::edit::resolve_slot(t, c.path, korvel::edit::kSetRules, slot);
    ASSERT_FALSE(failure.has_value()) << c.source;
    const NodeId node = t.add_scalar("new");
    // replace_slot both places the node and returns the text to commit; the flush then writes that
    // text into the document's source.
    auto text = korvel::edit::replace_slot(frame, slot, node);
    ASSERT_TRUE(text.ok()) << c.source;
    Path named = c.path;
    // The appended item is the sequence's last, so i(-1) names it.
    if (c.insertion) named.push_back(i(-1));
    auto found = korvel::edit::resolve_path(t, named);
    ASSERT_TRUE(found.ok()) << c.source;
    EXPECT_EQ(found.value(), node) << c.source;
    // commit and flush each return an empty optional on success.
    ASSERT_FALSE(frame.commit(text.value()).has_value());
    ASSERT_FALSE(doc.flush().has_value());
    EXPECT_EQ(std::string(doc.source()->view()), c.expected);
  }
}

// Renaming goes through kRenameRules, which accept only a pair. The slot's node is the pair's
// value, kept here to show that replace_slot_key keeps it.
TEST(ReplaceSlot, KeyReplacementKeepsValueAndPosition) {
  auto doc = korvel::testing::open_document("a: 1  # x\nb: 2\n");
  EditFrame frame(doc);
  Tree& t = frame.tree();
  Slot slot;
  const Path a{k("a")};
  ASSERT_FALSE(korvel::edit::resolve_slot(t, a, korvel::edit::kRenameRules, slot));
  const NodeId value = slot.node;
  auto text = korvel::edit::replace_slot_key(frame, slot, t.add_scalar("z"));
  ASSERT_TRUE(text.ok());
  // Only the key changes: the pair stays at position 0 with its original value node, and the
  // line's trailing comment survives the flush.
  EXPECT_EQ(t.pairs(t.root())[0].value, value);
  EXPECT_EQ(t.scalar_text(t.pairs(t.root())[0].key), "z");
  ASSERT_FALSE(frame.commit(text.value()).has_value());
  ASSERT_FALSE(doc.flush().has_value());
  EXPECT_EQ(std::string(doc.source()->view()), "z: 1  # x\nb: 2\n");
}

}  // namespace
