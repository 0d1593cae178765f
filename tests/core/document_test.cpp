// Document state: flush, render, reparse, transactions, revision and dirty
// rules, and the concatenation of splice pieces.
#include "korvel/edit/document.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "edit_fixtures.h"
#include "korvel/edit/resolve.h"
#include "korvel/emit/emitter.h"
#include "korvel/splice/splice_state.h"
#include "korvel/tree/build.h"

namespace {

using korvel::edit::DocumentState;
using korvel::splice::Piece;
using korvel::splice::SpliceState;
using korvel::tree::NodeId;
using korvel::tree::SharedText;
using korvel::tree::Tree;

// By default duplicate keys are refused and the depth bound is 1000.
korvel::tree::LoadOptions options(bool allow_duplicates = false, uint64_t max_depth = 1000) {
  korvel::tree::LoadOptions o;
  o.allow_duplicate_keys = allow_duplicates;
  o.max_depth = max_depth;
  return o;
}

// Goes through the shared fixture, so each document here is opened the way the binding opens it.
DocumentState parse(std::string_view text, const korvel::tree::LoadOptions& o = options()) {
  return korvel::testing::open_document(text, o);
}

// Stands in for an edit: sets the scalar at `key` of the root mapping.
void edit_value(DocumentState& doc, std::string_view key, std::string_view text) {
  korvel::edit::Path path{korvel::edit::PathSegment::make_key(std::string(key))};
  auto node = korvel::edit::resolve_path(doc.tree(), path);
  // Inside a void helper, a failed ASSERT returns from the helper only, not from the test.
  ASSERT_TRUE(node.ok());
  doc.mutable_tree().set_scalar_text(node.value(), text);
  // The node's range is dropped because its new text no longer matches the source bytes that the
  // range covers.
  doc.mutable_tree().set_source_range(node.value(), std::nullopt);
  // Each call raises the revision by one and marks the document dirty, so two edits give revision
  // 2.
  doc.record_edit();
}

std::string value_of(const DocumentState& doc, std::string_view key) {
  korvel::edit::Path path{korvel::edit::PathSegment::make_key(std::string(key))};
  auto node = korvel::edit::resolve_path(doc.tree(), path);
  // Gives "<missing>" when the path does not resolve, so a failed lookup still compares as a
  // string.
  return node.ok() ? std::string(doc.tree().scalar_text(node.value())) : "<missing>";
}

std::string source_of(const DocumentState& doc) {
  return doc.source() ? std::string(doc.source()->view()) : "<none>";
}

// This text is 19 bytes: "a: 1   # keep\n" is 14 bytes and "b: 2\n" is 5. The splice ranges and
// the expected key range below rest on these counts.
const char* kCommented = "a: 1   # keep\nb: 2\n";

TEST(DocumentState, FreshDocumentSharesItsSourceText) {
  SharedText source = SharedText::copy_of(kCommented);
  auto built = korvel::tree::build_document(source, options());
  ASSERT_TRUE(built.ok());
  DocumentState doc({}, std::move(built.value()), source);
  EXPECT_EQ(doc.revision(), 0u);
  EXPECT_FALSE(doc.dirty());
  EXPECT_FALSE(doc.splice_tried());
  EXPECT_FALSE(doc.splice().has_value());
  EXPECT_EQ(doc.source()->data(), source.data());  // shared, not copied
  EXPECT_EQ(DocumentState::version(), "1.2");
  ASSERT_FALSE(doc.flush().has_value());  // clean: nothing to do
  EXPECT_EQ(doc.source()->data(), source.data());
}

// No splice state is set here, so the flush writes the whole tree from the emitter.
TEST(DocumentState, FlushReemitsTheTreeOnceAndKeepsRevision) {
  DocumentState doc = parse(kCommented);
  edit_value(doc, "b", "3");
  edit_value(doc, "b", "4");
  EXPECT_EQ(doc.revision(), 2u);
  EXPECT_TRUE(doc.dirty());
  EXPECT_EQ(source_of(doc), kCommented);  // lazily brought up to date
  ASSERT_FALSE(doc.flush().has_value());
  // The expected text is the emitter's output for the same tree, so a flush without a splice must
  // match a full emit byte for byte.
  auto expected = korvel::emit::emit_document(doc.tree(), doc.tree().root());
  ASSERT_TRUE(expected.ok());
  EXPECT_EQ(source_of(doc), expected.value());
  EXPECT_NE(source_of(doc).find("b: 4"), std::string::npos);
  EXPECT_FALSE(doc.dirty());
  // A flush writes text but records no edit, so the revision stays 2.
  EXPECT_EQ(doc.revision(), 2u);
}

TEST(DocumentState, FlushConcatenatesSplicePiecesAndStartsAnewOnTheText) {
  DocumentState doc = parse(kCommented);
  doc.set_splice_tried();
  SpliceState splice = SpliceState::over(*doc.source());
  // The replacement covers bytes 0 to 4, which is "a: 1". The base range copies bytes 4 to 19, "
  // # keep\nb: 2\n", unchanged, so the comment and its spacing survive.
  splice.pieces = {Piece::replacement("a: 5", 0, 4), Piece::base_range(4, 19)};
  doc.mutable_splice() = std::move(splice);
  edit_value(doc, "a", "5");
  ASSERT_FALSE(doc.flush().has_value());
  EXPECT_EQ(source_of(doc), "a: 5   # keep\nb: 2\n");  // untouched bytes preserved
  EXPECT_FALSE(doc.splice().has_value());
  // The next edit splices into the new text, whose ranges the tree now holds.
  EXPECT_FALSE(doc.splice_tried());
  const auto root = doc.tree().root();
  // The replacement has the same length as the text it replaced, so key "b" still sits at bytes 14
  // to 15 of the new text.
  EXPECT_EQ(doc.tree().source_range(doc.tree().pairs(root)[1].key),
            (korvel::tree::SourceRange{14, 15}));
}

TEST(DocumentState, FailedFlushChangesNothing) {
  DocumentState doc = parse(kCommented);
  SpliceState splice = SpliceState::over(*doc.source());
  // Byte 400 lies past the end of the 19-byte text.
  splice.pieces = {Piece::base_range(0, 400)};  // beyond the text: an internal fault
  doc.mutable_splice() = std::move(splice);
  edit_value(doc, "a", "5");
  auto failure = doc.flush();
  ASSERT_TRUE(failure.has_value());
  EXPECT_EQ(failure->kind, korvel::emit::EmitError::Kind::Internal);
  // Calling rfind from position 0 tests for a prefix: the message must begin with "internal-error:
  // ".
  EXPECT_EQ(failure->text().rfind("internal-error: ", 0), 0u);
  EXPECT_TRUE(doc.dirty());
  EXPECT_EQ(source_of(doc), kCommented);
  EXPECT_TRUE(doc.splice().has_value());
}

TEST(DocumentState, FlushOfTooDeepTreeFailsWithDepthText) {
  // 1100 nested brackets parse because the load bound is raised to 5000, but the flush is expected
  // to stop at its own bound of 1000.
  const int depth = 1100;
  DocumentState deep =
      parse("x: " + std::string(depth, '[') + std::string(depth, ']') + "\n", options(false, 5000));
  // Recording an edit without changing the tree is enough to make the flush re-emit.
  deep.record_edit();
  auto failure = deep.flush();
  ASSERT_TRUE(failure.has_value());
  EXPECT_EQ(failure->text(), "max depth exceeded (max=1000)");
  EXPECT_TRUE(deep.dirty());
}

TEST(DocumentState, EmitUsesOptionsAndDoesNotFlush) {
  DocumentState doc = parse("a:\n  b: 1\n");
  korvel::emit::EmitOptions o = korvel::emit::EmitOptions::with_indent(4);
  // Emits with its own options and leaves the source and the dirty flag untouched.
  auto text = doc.emit(o);
  ASSERT_TRUE(text.ok());
  EXPECT_EQ(text.value(), "a:\n    b: 1\n");
  // A depth bound of 1 is too small for the nested mapping, so the emit is refused.
  o.max_depth = 1;
  EXPECT_FALSE(doc.emit(o).ok());
}

TEST(DocumentState, RollbackRestoresTreeSourceRevisionAndFlags) {
  DocumentState doc = parse(kCommented);
  const char* original = doc.source()->data();
  doc.begin_transaction();
  edit_value(doc, "a", "7");
  ASSERT_FALSE(doc.flush().has_value());  // a flush inside the scope is undone too
  doc.set_splice_tried();
  // true asks for a rollback. The call returns true because a scope was open.
  ASSERT_TRUE(doc.end_transaction(true));
  EXPECT_EQ(value_of(doc, "a"), "1");
  // The source pointer is the one from before the scope, so the text written by the flush inside
  // the scope is dropped.
  EXPECT_EQ(doc.source()->data(), original);
  EXPECT_EQ(doc.revision(), 0u);
  EXPECT_FALSE(doc.dirty());
  EXPECT_FALSE(doc.splice_tried());
  EXPECT_EQ(doc.open_transactions(), 0u);
}

TEST(DocumentState, CommitKeepsEditsAndNestedRollbackIsInnerOnly) {
  DocumentState doc = parse(kCommented);
  doc.begin_transaction();
  edit_value(doc, "a", "outer");
  doc.begin_transaction();
  edit_value(doc, "b", "inner");
  // Rolling back the inner scope undoes only "b" and brings the revision back to what it was when
  // the inner scope opened.
  ASSERT_TRUE(doc.end_transaction(true));
  EXPECT_EQ(value_of(doc, "a"), "outer");
  EXPECT_EQ(value_of(doc, "b"), "2");
  EXPECT_EQ(doc.revision(), 1u);
  EXPECT_TRUE(doc.dirty());
  // false commits the outer scope and keeps its edit.
  ASSERT_TRUE(doc.end_transaction(false));
  EXPECT_EQ(value_of(doc, "a"), "outer");
  EXPECT_EQ(doc.revision(), 1u);
  EXPECT_FALSE(doc.end_transaction(true));  // no scope left: nothing happens
  EXPECT_EQ(value_of(doc, "a"), "outer");
}

TEST(DocumentState, RollbackRestoresSpliceState) {
  DocumentState doc = parse(kCommented);
  doc.mutable_splice() = SpliceState::over(*doc.source());
  doc.begin_transaction();
  // An insertion at byte 19, the end of the text, pushed after the scope opened.
  doc.mutable_splice()->pieces.push_back(Piece::replacement("x", 19, 19));
  doc.mutable_splice().reset();
  ASSERT_TRUE(doc.end_transaction(true));
  ASSERT_TRUE(doc.splice().has_value());
  // One piece is expected: the count the splice state had when the scope opened, not the one with
  // the pushed insertion.
  EXPECT_EQ(doc.splice()->pieces.size(), 1u);
}

TEST(DocumentState, ReparseKeepsStreamPositionWhenTheSourceIsReemitted) {
  SharedText stream = SharedText::copy_of("a: 1\n---\nb: 2\n");
  auto built = korvel::tree::build_documents(stream, options());
  ASSERT_TRUE(built.ok());
  // The fourth argument places this tree at document 0 of the two-document stream.
  DocumentState first({}, std::move(built.value()[0]), stream, 0u);
  ASSERT_FALSE(first.reparse(options()).has_value());
  EXPECT_EQ(value_of(first, "a"), "1");
  EXPECT_EQ(source_of(first), "a: 1\n---\nb: 2\n");
  edit_value(first, "a", "9");
  ASSERT_FALSE(first.flush().has_value());
  // The flush replaces only the first document's text inside the stream.
  EXPECT_EQ(source_of(first), "a: 9\n---\nb: 2\n");  // the rest of the stream stays
  ASSERT_FALSE(first.reparse(options()).has_value());
  EXPECT_EQ(value_of(first, "a"), "9");
}

TEST(DocumentState, ReparseChangesSchemaAndClearsSpliceAttempt) {
  DocumentState doc = parse(kCommented);
  doc.set_splice_tried();
  doc.mutable_splice() = SpliceState::over(*doc.source());
  korvel::tree::LoadOptions o = options();
  // Reparsing with other options also switches the document's schema.
  o.schema = korvel::schema::BuiltinSchema::Json;
  ASSERT_FALSE(doc.reparse(o).has_value());
  EXPECT_EQ(doc.schema().name(), "json");
  EXPECT_FALSE(doc.splice_tried());
  EXPECT_FALSE(doc.splice().has_value());
  // A reparse changes the schema but records no edit.
  EXPECT_EQ(doc.revision(), 0u);
}

TEST(DocumentState, FailedReparseChangesNothing) {
  // Built with duplicates allowed, then reparsed under the default options, which refuse them.
  DocumentState doc = parse("a: 1\na: 2\n", options(true));
  const Tree before = doc.tree();
  auto failure = doc.reparse(options());  // duplicates are refused on reparse
  ASSERT_TRUE(failure.has_value());
  EXPECT_EQ(failure->kind, korvel::tree::CoreError::Kind::DuplicateKey);
  // The tree is copied beforehand so that its size can be compared after the failed reparse.
  EXPECT_EQ(doc.tree().size(doc.tree().root()), before.size(before.root()));
}

TEST(RootTypeName, NamesEveryVariant) {
  struct Row {
    const char* yaml;
    const char* name;
  };
  for (const Row& row : {Row{"a: 1", "mapping"}, Row{"- 1", "sequence"}, Row{"x", "scalar"},
                         Row{"", "null"}, Row{"~", "scalar"}}) {
    EXPECT_EQ(korvel::edit::root_type_name(parse(row.yaml).tree()), row.name) << row.yaml;
  }
  EXPECT_EQ(korvel::edit::root_type_name(Tree()), "null");
}

// ---------------------------------------------------------------------------
// Concatenation

TEST(Concatenate, JoinsPiecesInOrder) {
  // The "é" takes two bytes, so the text is 12 bytes. The pieces give "hé", then "LLO" in place of
  // bytes 3 to 6, then "!" inserted at an empty range, then " world".
  SpliceState splice = SpliceState::over(SharedText::copy_of("héllo world"));
  splice.pieces = {Piece::base_range(0, 3), Piece::replacement("LLO", 3, 6),
                   Piece::replacement("!", 6, 6), Piece::base_range(6, 12)};
  auto text = korvel::splice::concatenate(splice);
  ASSERT_TRUE(text.ok());
  EXPECT_EQ(text.value(),
            "hé"
            "LLO!"
            " world");
}

TEST(Concatenate, RangeInsideACharacterIsAnInternalFault) {
  SpliceState splice = SpliceState::over(SharedText::copy_of("héllo"));
  // Byte 2 falls between the two bytes of "é", so the concatenation is refused as an internal
  // fault and gives no broken text.
  splice.pieces = {Piece::base_range(0, 2)};  // cuts "é" in half
  auto text = korvel::splice::concatenate(splice);
  ASSERT_FALSE(text.ok());
  EXPECT_EQ(text.error().kind, korvel::emit::EmitError::Kind::Internal);
}

}  // namespace
