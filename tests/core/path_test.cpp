// Path resolution, error texts and the path walker, over trees built from
// YAML text.
#include "korvel/edit/path.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "edit_fixtures.h"
#include "korvel/edit/edit_error.h"
#include "korvel/edit/resolve.h"
#include "korvel/edit/walk.h"
#include "korvel/i18n/translate.h"
#include "korvel/tree/build.h"

namespace {

using korvel::edit::EditError;
using korvel::edit::EditErrorCode;
using korvel::edit::Path;
using korvel::edit::PathSegment;
using korvel::tree::NodeId;
using korvel::tree::NodeKind;
using korvel::tree::Tree;

// Tests how a Path of key and index segments resolves against a tree built from YAML text,
// comparing each result with either a described node or the error's fixed text through outcome.
// The Resolve cases cover negative indices, complex and merge keys that never match, aliases that
// end descent, and a large mapping; resolve_chain is checked for the nodes it records. EditError
// texts are checked for each code and inside the localised "edit-error" message. The Walk cases
// pass a Recorder or Counter to walk_paths and check the visit order and that every push is
// popped.
Tree build(std::string_view text) {
  korvel::tree::LoadOptions options;
  // Merges stay off, so "<<" is an ordinary key; the merge_key_not_interpreted case depends on
  // this to get missing-path:x instead of the merged value.
  options.resolve_merges = false;
  auto built = korvel::tree::build_document(text, options);
  // EXPECT rather than ASSERT, because gtest's ASSERT macros only work in functions returning
  // void; the streamed text names the YAML that failed.
  EXPECT_TRUE(built.ok()) << text;
  return std::move(built.value());
}

using korvel::testing::i;
using korvel::testing::k;

// What a resolution gives, as text: the scalar's value ("=1"), the node's
// kind ("<mapping>") or the error text.
std::string outcome(const Tree& tree, const Path& path) {
  // Errors are checked first, so a failed resolution yields its code text, such as
  // "missing-path:zz", in place of a node description.
  auto resolved = korvel::edit::resolve_path(tree, path);
  if (!resolved.ok()) return resolved.error().text();
  return korvel::testing::describe_node(tree, resolved.value());
}

// The name becomes the test's suffix through the lambda at the end of the instantiation, so each
// one must be unique and a valid gtest name.
struct ResolveCase {
  const char* name;
  const char* yaml;
  Path path;
  const char* expected;
};

class Resolve : public ::testing::TestWithParam<ResolveCase> {};

TEST_P(Resolve, Outcome) {
  const ResolveCase& c = GetParam();
  Tree tree = build(c.yaml);
  EXPECT_EQ(outcome(tree, c.path), c.expected);
}

// A root mapping whose key "a" holds a one-item sequence; item 0 maps "b" to 1, so i(-1) counts
// back to item 0 while i(-2) falls before the start.
const char* kNested = "a:\n  - b: 1\n";

// Error texts carry the failing segment as it was given: index -2 stays "-2" and is not turned
// into a position, and an index segment against a mapping reports "cannot-descend-into-scalar"
// just as a key segment against a sequence does.
INSTANTIATE_TEST_SUITE_P(
    Cases, Resolve,
    ::testing::Values(
        ResolveCase{"empty_path_is_root", kNested, {}, "<mapping>"},
        ResolveCase{"nested", kNested, {k("a"), i(0), k("b")}, "=1"},
        ResolveCase{"negative_index", kNested, {k("a"), i(-1), k("b")}, "=1"},
        ResolveCase{"index_past_end", kNested, {k("a"), i(5)}, "missing-path:5"},
        ResolveCase{
            "negative_past_start_kept_as_given", kNested, {k("a"), i(-2)}, "missing-path:-2"},
        ResolveCase{"key_into_sequence", kNested, {k("a"), k("x")}, "cannot-descend-into-scalar:x"},
        ResolveCase{
            "into_scalar", kNested, {k("a"), i(0), k("b"), k("c")}, "cannot-descend-into-scalar:c"},
        ResolveCase{"index_into_mapping", kNested, {i(0)}, "cannot-descend-into-scalar:0"},
        ResolveCase{"missing_key", kNested, {k("zz")}, "missing-path:zz"},
        ResolveCase{"quoted_key_found_by_text", "'a': 1\n", {k("a")}, "=1"},
        ResolveCase{"tagged_commented_key", "!!str a: 1  # c\n", {k("a")}, "=1"},
        ResolveCase{"integer_key_is_text", "1: x\n", {k("1")}, "=x"},
        ResolveCase{
            "integer_segment_never_a_key", "1: x\n", {i(1)}, "cannot-descend-into-scalar:1"},
        ResolveCase{"complex_key_never_matches", "? [a]\n: x\n", {k("[a]")}, "missing-path:[a]"},
        ResolveCase{"alias_not_followed",
                    "x: &m {k: v}\ny: *m\n",
                    {k("y"), k("k")},
                    "cannot-descend-into-scalar:k"},
        ResolveCase{"alias_reached", "x: &m {k: v}\ny: *m\n", {k("y")}, "*m"},
        ResolveCase{"null_value", "a:\n", {k("a"), k("b")}, "cannot-descend-into-scalar:b"},
        ResolveCase{"merge_key_not_interpreted",
                    "b: &b {x: 1}\nc:\n  <<: *b\n",
                    {k("c"), k("x")},
                    "missing-path:x"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// The mapping holds 200 entries, k0: 0 through k199: 199, so k0 and k199 check both ends and k200
// is the first name past them.
TEST(Resolve, LargeMappingUsesIndexAndFindsFirstKey) {
  std::string text;
  for (int n = 0; n < 200; ++n) text += "k" + std::to_string(n) + ": " + std::to_string(n) + "\n";
  Tree tree = build(text);
  EXPECT_EQ(outcome(tree, {k("k0")}), "=0");
  EXPECT_EQ(outcome(tree, {k("k199")}), "=199");
  EXPECT_EQ(outcome(tree, {k("k200")}), "missing-path:k200");
}

// Three segments give four chain entries: the root, the sequence, its item and the scalar, and the
// last entry is the node that was resolved.
TEST(Resolve, ChainHoldsVisitedNodesAndLongestPrefix) {
  Tree tree = build(kNested);
  std::vector<NodeId> chain;
  const Path good{k("a"), i(0), k("b")};
  auto ok = korvel::edit::resolve_chain(tree, good, chain);
  ASSERT_TRUE(ok.ok());
  ASSERT_EQ(chain.size(), 4u);
  EXPECT_EQ(chain.front(), tree.root());
  EXPECT_EQ(chain.back(), ok.value());
  const Path missing{k("a"), i(3), k("b")};
  // The same vector is reused: it shrinks from four entries to two, so each call refills chain
  // instead of appending to it, and keeps only the nodes reached before i(3) ran past the one-item
  // sequence.
  auto bad = korvel::edit::resolve_chain(tree, missing, chain);
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(chain.size(), 2u);  // root and the sequence under "a"
}

// Codes that take a detail join it with ":"; Internal uses ": " with a space, Emitter shows the
// detail alone, and EditFailed shows "edit-error".
TEST(EditErrorText, EveryCodeHasItsFixedText) {
  struct Row {
    EditError error;
    const char* text;
  };
  const Row rows[] = {
      {EditError::of(EditErrorCode::MissingPathAt, "b"), "missing-path:b"},
      {EditError::of(EditErrorCode::CannotDescendIntoScalar, "-1"),
       "cannot-descend-into-scalar:-1"},
      {EditError::of(EditErrorCode::CreateNeedsMapping), "create-needs-mapping"},
      {EditError::of(EditErrorCode::CannotEditAlias), "cannot-edit-alias"},
      {EditError::of(EditErrorCode::NotASequence), "not-a-sequence"},
      {EditError::of(EditErrorCode::IndexOutOfRangeEdit), "index-out-of-range-edit"},
      {EditError::of(EditErrorCode::MissingPath), "missing-path"},
      {EditError::of(EditErrorCode::CannotRenameRoot), "cannot-rename-root"},
      {EditError::of(EditErrorCode::CannotRenameComplexKey), "cannot-rename-complex-key"},
      {EditError::of(EditErrorCode::RenameKeyExists), "rename-key-exists"},
      {EditError::of(EditErrorCode::MergedKey, "restart"), "merged-key:restart"},
      {EditError::of(EditErrorCode::EditFailed), "edit-error"},
      {EditError::of(EditErrorCode::Internal, "bad range"), "internal-error: bad range"},
      {EditError::of(EditErrorCode::Emitter, "max depth exceeded (max=3)"),
       "max depth exceeded (max=3)"},
  };
  for (const Row& row : rows) EXPECT_EQ(row.error.text(), row.text);
}

// The English message is "edit failed: " followed by the {detail} value, which is the error's code
// text.
TEST(EditErrorText, EditsWrapTheCodeTextInTheLocalisedMessage) {
  using korvel::i18n::Language;
  const EditError missing = EditError::of(EditErrorCode::MissingPath);
  const EditError at = EditError::of(EditErrorCode::MissingPathAt, "b");
  EXPECT_EQ(korvel::i18n::translate(Language::En, "edit-error", {{"detail", missing.text()}}),
            "edit failed: missing-path");
  EXPECT_EQ(korvel::i18n::translate(Language::En, "edit-error", {{"detail", at.text()}}),
            "edit failed: missing-path:b");
  // The code text itself stays untranslated inside every language's message.
  std::string ja = korvel::i18n::translate(Language::JaJp, "edit-error", {{"detail", at.text()}});
  EXPECT_NE(ja.find("missing-path:b"), std::string::npos);
  // The Japanese message has to differ from the English one while still holding the code text.
  EXPECT_NE(ja, "edit failed: missing-path:b");
}

// ---------------------------------------------------------------------------
// Walking

struct Recorder {
  // Used only to read a key node's scalar text when it is pushed.
  const Tree& tree;
  // A stack that mirrors the walker's pushes; visit joins it into a form such as "/b/#0/", and the
  // root gives "/".
  std::vector<std::string> path;
  std::vector<std::string> seen;

  void visit(NodeId) {
    std::string joined = "/";
    for (const auto& s : path) joined += s + "/";
    seen.push_back(joined);
  }
  void push_key(NodeId key) { path.emplace_back(tree.scalar_text(key)); }
  // Indexes get a '#' prefix, so "/b/#0/" cannot be mistaken for a key named "0".
  void push_index(uint32_t index) { path.push_back("#" + std::to_string(index)); }
  void pop() { path.pop_back(); }
};

struct WalkCase {
  const char* name;
  const char* yaml;
  std::vector<std::string> expected;
};

class Walk : public ::testing::TestWithParam<WalkCase> {};

TEST_P(Walk, VisitsInDocumentOrder) {
  const WalkCase& c = GetParam();
  Tree tree = build(c.yaml);
  Recorder recorder{tree, {}, {}};
  korvel::edit::walk_paths(tree, recorder);
  EXPECT_EQ(recorder.seen, c.expected);
  EXPECT_TRUE(recorder.path.empty());  // every push was popped
}

// An entry with a complex key is skipped along with its value, an alias is visited but not
// entered, and an empty collection is visited once with no children.
INSTANTIATE_TEST_SUITE_P(
    Cases, Walk,
    ::testing::Values(
        WalkCase{"mapping_and_sequence",
                 "a: 1\nb:\n  - x\n  - y\n",
                 {"/", "/a/", "/b/", "/b/#0/", "/b/#1/"}},
        WalkCase{"scalar_root", "x\n", {"/"}},
        WalkCase{"empty_collections", "a: []\nb: {}\nc: 1\n", {"/", "/a/", "/b/", "/c/"}},
        WalkCase{"complex_key_skipped", "? [1, 2]\n: x\nk: v\n", {"/", "/k/"}},
        WalkCase{"alias_is_leaf", "a: &x [1]\nb: *x\n", {"/", "/a/", "/a/#0/", "/b/"}},
        WalkCase{"deep_then_shallow",
                 "a:\n  b:\n    c: 1\nd: 2\n",
                 {"/", "/a/", "/a/b/", "/a/b/c/", "/d/"}}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// 20000 nested flow sequences; at this depth, a walker that recursed once per level could run out
// of stack.
TEST(Walk, DeepNestingDoesNotRecurse) {
  const int depth = 20000;
  std::string text(depth, '[');
  text += std::string(depth, ']');
  korvel::tree::LoadOptions options;
  // One level above the nesting depth, so the builder accepts the document.
  options.max_depth = depth + 1;
  auto built = korvel::tree::build_document(text, options);
  ASSERT_TRUE(built.ok());
  struct Counter {
    size_t visits = 0, pushes = 0, pops = 0;
    void visit(NodeId) { ++visits; }
    void push_key(NodeId) { ++pushes; }
    void push_index(uint32_t) { ++pushes; }
    void pop() { ++pops; }
  } counter;
  korvel::edit::walk_paths(built.value(), counter);
  // Each sequence is visited once, so visits equals depth; each inner sequence is pushed as index
  // 0 of its parent and popped afterwards.
  EXPECT_EQ(counter.visits, static_cast<size_t>(depth));
  EXPECT_EQ(counter.pushes, counter.pops);
}

}  // namespace
