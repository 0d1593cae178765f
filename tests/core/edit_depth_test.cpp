// Depth: the build's bound on a tree's depth, and edits that never leave a
// tree deeper than a flush writes.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "edit_fixtures.h"
#include "korvel/edit/structural.h"
#include "korvel/tree/build.h"
#include "korvel/tree/depth.h"

namespace {

using korvel::edit::DocumentState;
using korvel::edit::EditErrorCode;
using korvel::edit::Path;
using korvel::edit::ValueNode;
using korvel::testing::i;
using korvel::testing::k;
using korvel::testing::open_document;
using korvel::tree::Tree;

std::string nested(size_t depth, const std::string& inner = "") {
  return std::string(depth, '[') + inner + std::string(depth, ']') + "\n";
}

TEST(BuiltDepthBound, IsTheDeepestNestingOfCollections) {
  struct Case {
    const char* text;
    uint64_t bound;   // the build's
    uint64_t height;  // the tree's, walked
  };
  const Case cases[] = {
      {"x\n", 0, 0},           {"[]\n", 1, 0},          {"[[x]]\n", 2, 2},
      {"a: {b: [1]}\n", 3, 3}, {"- a\n- [[]]\n", 3, 2},
  };
  for (const Case& c : cases) {
    auto built = korvel::tree::build_document(std::string_view(c.text), {});
    ASSERT_TRUE(built.ok()) << c.text;
    const Tree& t = built.value();
    EXPECT_EQ(t.built_depth_bound(), c.bound) << c.text;
    EXPECT_EQ(korvel::tree::subtree_height(t, t.root()), c.height) << c.text;
  }
}

TEST(BuiltDepthBound, EachDocumentOfAStreamHasItsOwn) {
  auto built = korvel::tree::build_documents(std::string_view("[[1]]\n---\n[1]\n---\nx\n"), {});
  ASSERT_TRUE(built.ok());
  std::vector<std::optional<uint64_t>> bounds;
  for (const Tree& t : built.value()) bounds.push_back(t.built_depth_bound());
  EXPECT_EQ(bounds, (std::vector<std::optional<uint64_t>>{2, 1, 0}));
  // Merged copies stand away from where the text has them.
  auto merged = korvel::tree::build_document(std::string_view("a: &x {k: 1}\nb:\n  <<: *x\n"), {});
  ASSERT_TRUE(merged.ok());
  EXPECT_FALSE(merged.value().built_depth_bound().has_value());
}

constexpr size_t kLimit = 1000;  // the depth a flush writes

ValueNode scalar(Tree& values, const char* text) {
  return ValueNode{&values, values.add_scalar(text)};
}

// A document read at the depth limit: its leaf lies deeper than a flush
// writes. Edits stand when they are spliced or leave the tree shallow enough.
TEST(EditDepth, DocumentAtTheLimit) {
  struct Case {
    const char* name;
    std::string text;
    Path path;
    bool refused;
  };
  const std::vector<Case> cases = {
      // the set of an alias value is re-emitted
      {"re_emitted_edit", "a: " + nested(kLimit - 1, "1") + "b: &x 1\nc: *x\n", {k("c")}, true},
      // a block value's lines are spliced
      {"spliced_edit", "a: " + nested(kLimit - 1, "1") + "b: 1\n", {k("b")}, false},
      // the deep leaf goes: re-emitted, and shallow enough
      {"edit_that_removes_the_depth", nested(kLimit, "1"), Path(kLimit - 1, i(0)), false},
  };
  for (const Case& c : cases) {
    DocumentState doc = open_document(c.text);
    const std::string before(doc.source()->view());
    Tree values;
    auto failure = korvel::edit::set_path(doc, c.path, scalar(values, "2"), false);
    ASSERT_EQ(failure.has_value(), c.refused) << c.name;
    if (failure) {
      EXPECT_EQ(failure->code, EditErrorCode::Emitter) << c.name;
      EXPECT_EQ(failure->text(), "max depth exceeded (max=1000)") << c.name;
      EXPECT_EQ(doc.revision(), 0u) << c.name;
      EXPECT_FALSE(doc.dirty()) << c.name;
    }
    ASSERT_FALSE(doc.flush().has_value()) << c.name;
    if (failure) {
      EXPECT_EQ(doc.source()->view(), before) << c.name;
    }
  }
}

// A sequence nested `height` levels deep around one scalar.
ValueNode chain(Tree& values, size_t height) {
  korvel::tree::NodeId node = values.add_scalar("1");
  for (size_t level = 0; level < height; ++level) {
    const korvel::tree::NodeId seq = values.add_sequence(false);
    values.append_item(seq, node);
    node = seq;
  }
  return ValueNode{&values, node};
}

// A node placed where a node of its subtree would lie too deep is refused
// before the tree changes, whether its text would be spliced or not.
TEST(EditDepth, PlacedNodesStayWithinTheLimit) {
  struct Case {
    const char* name;
    std::string text;
    Path path;
    size_t depth;  // of the placed node
  };
  const std::vector<Case> cases = {
      {"re_emitted", nested(kLimit - 1), Path(kLimit - 2, i(0)), kLimit - 2},
      {"spliced", "a:\n  b: 1\n", {k("a"), k("c")}, 2},
  };
  for (const Case& c : cases) {
    DocumentState doc = open_document(c.text);
    Tree values;
    const size_t room = kLimit - 1 - c.depth;  // the height that still fits
    auto failure = korvel::edit::set_path(doc, c.path, chain(values, room + 1), false);
    ASSERT_TRUE(failure.has_value()) << c.name;
    EXPECT_EQ(failure->text(), "max depth exceeded (max=1000)") << c.name;
    EXPECT_EQ(doc.revision(), 0u) << c.name;
    EXPECT_FALSE(korvel::edit::set_path(doc, c.path, chain(values, room), false).has_value())
        << c.name;
    ASSERT_FALSE(doc.flush().has_value()) << c.name;
  }
}

}  // namespace
