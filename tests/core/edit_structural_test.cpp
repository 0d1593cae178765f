// Structural and metadata edits on the document state: the text after the
// flush, the piece list staying in step with the tree, and failures that
// change nothing.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "edit_fixtures.h"
#include "korvel/edit/document.h"
#include "korvel/edit/metadata.h"
#include "korvel/edit/structural.h"
#include "korvel/emit/emitter.h"
#include "korvel/tree/build.h"
#include "korvel/tree/equality.h"

namespace {

using korvel::edit::DocumentState;
using korvel::edit::EditError;
using korvel::edit::Path;
using korvel::edit::PathSegment;
using korvel::edit::ValueNode;
using korvel::tree::SharedText;
using korvel::tree::Tree;

// Opens a fresh DocumentState for each case through the shared fixture.
DocumentState parse(std::string_view text) {
  return korvel::testing::open_document(text);
}

using korvel::testing::i;
using korvel::testing::k;

// Flushes and returns the document's source, which after a successful flush is the written text. A
// flush error is recorded as a test failure, but the source is still returned.
std::string flushed(DocumentState& doc) {
  EXPECT_FALSE(doc.flush().has_value());
  return std::string(doc.source()->view());
}

// The flushed text parses back to a tree equal to the edited one.
void expect_in_step(DocumentState& doc) {
  std::string text = flushed(doc);
  // Built from a copy of the flushed text with default options, so it does not depend on the
  // document's own source.
  auto rebuilt = korvel::tree::build_document(SharedText::copy_of(text), {});
  ASSERT_TRUE(rebuilt.ok()) << text;
  const Tree& edited = doc.tree();
  // Either the two trees are equal node for node, or, where metadata or styles render differently,
  // both emit to the same text.
  EXPECT_TRUE(
      korvel::tree::nodes_equal(rebuilt.value(), rebuilt.value().root(), edited, edited.root()) ||
      // metadata and styles may render differently; the data may not
      korvel::emit::emit_document(rebuilt.value(), rebuilt.value().root()).value() ==
          korvel::emit::emit_document(edited, edited.root()).value())
      << text;
}

// Holds a one-scalar tree to pass as the new value of an edit. The tree is declared before node,
// so the tree is constructed before node's initializer adds the scalar to it.
struct Value {
  Tree tree;
  korvel::tree::NodeId node;
  explicit Value(std::string_view scalar, korvel::ScalarStyle style = korvel::ScalarStyle::Plain)
      : node(tree.add_scalar(scalar, style)) {}
  // The view points into this object, so the Value must outlive every edit that uses it. The tests
  // keep it in scope across all of their cases.
  ValueNode view() const { return ValueNode{&tree, node}; }
};

using Edit = std::function<std::optional<EditError>(DocumentState&)>;

struct Case {
  const char* source;
  Edit edit;
  const char* expected;  // after the flush; nullptr: the emitter's rendering
};

// Each case applies one edit to fresh text. It checks that exactly one revision is recorded,
// checks the flushed text, and checks that the text reads back in step with the tree. For example,
// deleting b also takes the "# about b" line above it, and a rename keeps the trailing comment.
TEST(StructuralEdits, SplicedTextAndFallbacks) {
  // Captured by reference in the edit lambdas, so it must live until the loop below ends.
  Value five("5");
  const Case cases[] = {
      {"a: 1\n# c\nb: 2\n",
       [&](DocumentState& d) { return korvel::edit::set_path(d, {k("a")}, five.view(), false); },
       "a: 5\n# c\nb: 2\n"},
      {"a: 1\nb: 2\n",
       [&](DocumentState& d) { return korvel::edit::set_path(d, {k("c")}, five.view(), false); },
       "a: 1\nb: 2\nc: 5\n"},
      {"s:\n  - 1\n  - 2\n",
       [&](DocumentState& d) { return korvel::edit::insert_path(d, {k("s")}, 1, five.view()); },
       "s:\n  - 1\n  - 5\n  - 2\n"},
      {"s:\n  - 1\n  - 2\nt: 0\n",
       [&](DocumentState& d) { return korvel::edit::append_path(d, {k("s")}, five.view()); },
       "s:\n  - 1\n  - 2\n  - 5\nt: 0\n"},
      {"a: 1\n# about b\nb: 2\nc: 3\n",
       [&](DocumentState& d) { return korvel::edit::delete_path(d, {k("b")}); }, "a: 1\nc: 3\n"},
      {"a: 1  # x\nb: 2\n",
       [&](DocumentState& d) { return korvel::edit::rename_path(d, {k("a")}, "z"); },
       "z: 1  # x\nb: 2\n"},
      {"m:\n  b: 1\n  a: 2\nz: 0\n",
       [&](DocumentState& d) { return korvel::edit::sort_keys_path(d, {k("m")}); },
       "m:\n  a: 2\n  b: 1\nz: 0\n"},
      // the first pair of a compact item mapping shares the "-" line
      {"s:\n  - a: 1\n    b: 2\n",
       [&](DocumentState& d) {
         // Path: key s, then item 0, then key a. The expected text is whatever the emitter renders
         // for the edited tree rather than a fixed string.
         return korvel::edit::delete_path(d, {k("s"), i(0), k("a")});
       },
       nullptr},
      // new text ends its lines as the text does
      {"a: 1\r\nb: 2\r\n",
       [&](DocumentState& d) { return korvel::edit::set_path(d, {k("a")}, five.view(), false); },
       "a: 5\r\nb: 2\r\n"},
  };
  for (const Case& c : cases) {
    DocumentState doc = parse(c.source);
    // ASSERT stops the whole test at the first case whose edit fails, so later cases are skipped.
    ASSERT_FALSE(c.edit(doc).has_value()) << c.source;
    EXPECT_EQ(doc.revision(), 1u);
    std::string expected = c.expected
                               ? c.expected
                               : korvel::emit::emit_document(doc.tree(), doc.tree().root()).value();
    EXPECT_EQ(flushed(doc), expected) << c.source;
    // This flushes a second time with nothing new to write. That second flush must also succeed,
    // and the rebuilt tree must match the edited one.
    expect_in_step(doc);
  }
}

// Two edits with a flush between them: the second one edits the text the
// first one wrote, which is now the document's source.
TEST(StructuralEdits, EditsAfterAFlush) {
  // A literal scalar whose only line begins with "#", so once written it looks like a comment line
  // to anything scanning the text.
  const Value comment_like("# c", korvel::ScalarStyle::Literal);
  const struct {
    const char* source;
    Edit first;
    Edit second;
    const char* expected;
  } cases[] = {
      // the lines of a block scalar written before are no comment lines of
      // the entry after it, which a deletion would take along
      {"- a\n- b\n",
       [&](DocumentState& d) { return korvel::edit::insert_path(d, {}, 1, comment_like.view()); },
       [&](DocumentState& d) { return korvel::edit::delete_path(d, {i(-1)}); },
       "- a\n- |-\n  # c\n"},
      {"a: 1\nb: 2\n",
       [&](DocumentState& d) {
         // Sets a to the literal scalar, so its "# c" line sits directly above b, where a comment
         // about b would be.
         return korvel::edit::set_path(d, {k("a")}, comment_like.view(), false);
       },
       [&](DocumentState& d) { return korvel::edit::delete_path(d, {k("b")}); }, "a: |-\n  # c\n"},
  };
  for (const auto& c : cases) {
    DocumentState doc = parse(c.source);
    ASSERT_FALSE(c.first(doc).has_value()) << c.source;
    // The flush makes the first edit's text the source. Its result is checked inside flushed.
    flushed(doc);
    ASSERT_FALSE(c.second(doc).has_value()) << c.source;
    EXPECT_EQ(flushed(doc), c.expected) << c.source;
    expect_in_step(doc);
  }
}

// Each failing edit must return its error text and leave the revision at 0 and the dirty flag
// clear. The emitted tree must stay the same, and a flush must write the source unchanged.
TEST(StructuralEdits, FailuresLeaveTreeTextAndRevision) {
  Value five("5");
  const struct {
    const char* source;
    Edit edit;
    const char* text;
  } cases[] = {
      {"a: 1\n", [&](DocumentState& d) { return korvel::edit::delete_path(d, {}); }, "edit-error"},
      {"s: [1]\n",
       [&](DocumentState& d) {
         // Index 4 into a sequence of one item; the error text carries the index.
         return korvel::edit::set_path(d, {k("s"), i(4)}, five.view(), false);
       },
       "index-out-of-range-edit:4"},
      {"a: 1\nb: 2\n",
       [&](DocumentState& d) {
         // The first pair is valid but the second's path is missing, so the batch fails as a
         // whole. That means a must stay 1, as the unchanged-tree check below requires.
         std::vector<std::pair<Path, ValueNode>> pairs{{{k("a")}, five.view()},
                                                       {{k("x"), k("y")}, five.view()}};
         return korvel::edit::set_many_path(d, pairs);
       },
       "missing-path:x"},
      {"m:\n  x: 1\n",
       [&](DocumentState& d) {
         // Moves m.x to the path of its own parent mapping.
         return korvel::edit::move_path(d, {k("m"), k("x")}, {k("m")});
       },
       "missing-path"},
  };
  for (const auto& c : cases) {
    DocumentState doc = parse(c.source);
    // Taken before the edit, so any partial change to the tree shows as a difference.
    const std::string before = korvel::emit::emit_document(doc.tree(), doc.tree().root()).value();
    auto failure = c.edit(doc);
    ASSERT_TRUE(failure.has_value()) << c.source;
    EXPECT_EQ(failure->text(), c.text);
    EXPECT_EQ(doc.revision(), 0u);
    EXPECT_FALSE(doc.dirty());
    EXPECT_EQ(korvel::emit::emit_document(doc.tree(), doc.tree().root()).value(), before);
    // The flushed text must equal the source byte for byte, not just parse to the same data.
    EXPECT_EQ(flushed(doc), c.source);
  }
}

// Setting a tag on a rewrites only a's line, and b's trailing comment stays as written.
TEST(MetadataEdits, RerenderOnlyThePair) {
  DocumentState doc = parse("a: x\nb: 2  # keep\n");
  korvel::edit::MetadataChange change;
  change.kind = korvel::edit::MetadataChange::Kind::SetTag;
  change.text = "!!str";
  ASSERT_FALSE(korvel::edit::set_metadata(doc, {k("a")}, change).has_value());
  EXPECT_EQ(flushed(doc), "a: !!str x\nb: 2  # keep\n");
}

// A %TAG directive that gives "!!" or "!" a prefix of its own would change
// what a shorthand tag means: an edit's tag is written verbatim there.
TEST(MetadataEdits, TagsKeepTheirMeaningUnderTagDirectives) {
  const struct {
    const char* source;
    const char* tag;
    const char* expected;
  } kCases[] = {
      {"%TAG !! m!my-\n--- a\n", "!!str", "%TAG !! m!my-\n--- !<tag:yaml.org,2002:str> a\n"},
      {"%TAG ! tag:x,2000:\n--- a\n", "!t", "%TAG ! tag:x,2000:\n--- !<!t> a\n"},
      {"%TAG !e! tag:x,2000:\n--- a\n", "!!str", "%TAG !e! tag:x,2000:\n--- !!str a\n"},
  };
  // Each case tags the root (the empty path) under a %TAG directive. Where "!!" or "!" has been
  // given a prefix of its own, the tag is written in verbatim form; the first case's "!!str"
  // becomes its standard tag:yaml.org,2002:str. A directive for another handle leaves the
  // shorthand as is.
  for (const auto& c : kCases) {
    DocumentState doc = parse(c.source);
    korvel::edit::MetadataChange change;
    change.kind = korvel::edit::MetadataChange::Kind::SetTag;
    change.text = c.tag;
    ASSERT_FALSE(korvel::edit::set_metadata(doc, {}, change).has_value()) << c.source;
    EXPECT_EQ(flushed(doc), c.expected) << c.source;
  }
}

TEST(MetadataEdits, TagTexts) {
  const struct {
    const char* text;
    const char* handle;
    const char* suffix;
  } cases[] = {{"!<tag:x>", "", "tag:x"},
               {"!!int", "!!", "int"},
               {"!x", "!", "x"},
               {"foo", "!", "foo"},
               {"!<>", "", ""}};
  for (const auto& c : cases) {
    // A verbatim tag gives an empty handle and the text between the angle brackets. Text without a
    // leading "!" gets the "!" handle, and "!<>" gives two empty parts.
    auto [handle, suffix] = korvel::edit::parse_tag_text(c.text);
    EXPECT_EQ(handle, c.handle) << c.text;
    EXPECT_EQ(suffix, c.suffix) << c.text;
  }
}

}  // namespace
