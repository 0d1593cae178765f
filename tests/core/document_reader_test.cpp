// Documents read one at a time from chunked input: the same trees a stream
// build of the whole text makes, whatever the chunking, and failures met at
// the document they are in.
#include "korvel/stream/document_reader.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "korvel/tree/build.h"
#include "korvel/tree/equality.h"

namespace korvel::stream {
namespace {

// Hands out `text` in pieces of `piece` bytes, then `failure` (if any) in
// place of the end; counts its calls.
class PieceSupplier final : public ByteSupplier {
 public:
  PieceSupplier(std::string text, size_t piece, std::optional<std::string> failure, int* calls)
      : text_(std::move(text)), piece_(piece), failure_(std::move(failure)), calls_(calls) {}

  std::optional<std::string> supply(std::string& out, size_t) override {
    if (calls_) ++*calls_;
    if (at_ < text_.size()) {
      out.append(text_, at_, piece_);
      at_ += piece_;
      return std::nullopt;
    }
    return failure_;
  }

 private:
  std::string text_;
  size_t piece_;
  std::optional<std::string> failure_;
  int* calls_;
  size_t at_ = 0;
};

struct Outcome {
  std::vector<std::string> documents;  // debug renderings
  std::optional<tree::CoreError> error;
};

Outcome read_documents(const std::string& text, size_t piece,
                       std::optional<std::string> failure = {}, tree::LoadOptions options = {},
                       int* calls = nullptr) {
  DocumentReader reader(std::make_unique<PieceSupplier>(text, piece, failure, calls), options);
  Outcome out;
  for (;;) {
    DocumentReader::Step step = reader.next();
    if (step.kind == DocumentReader::Step::Kind::End) break;
    if (step.kind == DocumentReader::Step::Kind::Failed) {
      out.error = step.error;
      break;
    }
    out.documents.push_back(tree::debug_render(step.tree, step.tree.root()));
  }
  // Done means done, a failure included.
  EXPECT_EQ(reader.next().kind, DocumentReader::Step::Kind::End);
  return out;
}

std::vector<std::string> whole_text_documents(const std::string& text,
                                              const tree::LoadOptions& options = {}) {
  auto built = tree::build_documents(text, options);
  EXPECT_TRUE(built.ok());
  std::vector<std::string> out;
  for (const tree::Tree& each : built.value()) out.push_back(tree::debug_render(each, each.root()));
  return out;
}

TEST(DocumentReader, GivesTheDocumentsOfAWholeTextBuildInAnyChunking) {
  const std::vector<std::string> texts = {
      "",
      "  \n\n",
      "# only a comment\n",
      "a: 1\n",
      "a: 1\n---\nb: [x, y]\n...\n--- c\n",
      "---\n---\n--- x\n",
      "- &a [1, 2]\n- *a\n--- # between\n- &a {k: v}\n- *a\n",
      "base: &b {x: 1}\nuse:\n  <<: *b\n  y: 2\n---\nplain: 1\n",
      "%YAML 1.2\n--- |\n  block\n  text\n...\n# tail\n",
      "k: \"\\u00e9t\\u00e9\"\n--- 'it''s'\n--- \xc3\xa9t\xc3\xa9\n",
      // Lines that end no document: directives and comments wait for the
      // «---» they go with; a stray «...»; comment lines after the last one.
      "a\n...\n# c\n%YAML 1.2\n%TAG !e! tag:e,2000:\n--- !e!x b\n...\n...\n# tail\n\n",
      "# c\n...\n--- a\n...\n---\n",
      "a\n...\nb\n...\nc\n",
      // A root block scalar's lines may stand at column 0, and a marker ends it.
      "--- |\n%not a directive\n# not a comment\n--- >\n...x\n---x\n",
      "\"two\n  lines\"\n--- plain\n  continued\n---\t# tab\n",
      // Line breaks the scan does not see: "\r", and a byte order mark before
      // a marker.
      "a: 1\r---\rb: 2\r...\r# c\r%YAML 1.2\r--- c\r",
      "a: 1\r\n---\r\nb: 2\r\n...\r\n",
      "\xef\xbb\xbf--- a\n\xef\xbb\xbf--- b\n",
  };
  for (const std::string& text : texts) {
    for (size_t piece : {size_t{1}, size_t{3}, size_t{64}}) {
      SCOPED_TRACE(testing::Message()
                   << "text " << testing::PrintToString(text) << " piece " << piece);
      Outcome outcome = read_documents(text, piece);
      EXPECT_FALSE(outcome.error);
      EXPECT_EQ(outcome.documents, whole_text_documents(text));
    }
  }
}

TEST(DocumentReader, KeepsComments) {
  Outcome outcome = read_documents("# above\na: 1  # inline\n---\n# next\nb: 2\n", 2);
  ASSERT_EQ(outcome.documents.size(), 2u);
  EXPECT_NE(outcome.documents[0].find("above"), std::string::npos);
  EXPECT_NE(outcome.documents[0].find("inline"), std::string::npos);
  EXPECT_NE(outcome.documents[1].find("next"), std::string::npos);
}

TEST(DocumentReader, ReadsUtf16WithByteOrderMark) {
  const std::string utf8 = "a: \xc3\xa9\n---\nb: 2\n";
  std::string utf16 = "\xff\xfe";  // little endian
  for (char c : std::string("a: ")) utf16 += std::string{c, '\0'};
  utf16 += std::string("\xe9\0", 2);
  for (char c : std::string("\n---\nb: 2\n")) utf16 += std::string{c, '\0'};
  Outcome outcome = read_documents(utf16, 5);
  EXPECT_FALSE(outcome.error);
  EXPECT_EQ(outcome.documents, whole_text_documents(utf8));
}

// The documents before a failure are given; the failure ends the reading.
TEST(DocumentReader, FailsAtTheDocumentTheFailureIsIn) {
  struct Case {
    std::string text;
    std::optional<std::string> read_failure;
    size_t documents_before;
    tree::CoreError::Kind kind;
    std::string detail;  // for a reader failure
  };
  const std::vector<Case> cases = {
      {"a: 1\n---\nb: 2\n---\nc: [1\n", {}, 2, tree::CoreError::Kind::Parse, ""},
      {"a: 1\n---\nb: 2\n---\n{k: 1, k: 2}\n", {}, 2, tree::CoreError::Kind::DuplicateKey, ""},
      {"a: 1\n---\n[[[x]]]\n", {}, 1, tree::CoreError::Kind::MaxDepthExceeded, ""},
      // The cut document is not given; one that ended before the cut is.
      {"a: 1\n---\nb: 2\n", "boom", 1, tree::CoreError::Kind::Parse, "YAML parse error: boom"},
      {"a: 1\n---\nb: 2\n---\n", "boom", 2, tree::CoreError::Kind::Parse, "YAML parse error: boom"},
      {"a: 1\n---\nb: \xff",
       {},
       1,
       tree::CoreError::Kind::Parse,
       "YAML parse error: Invalid UTF-8: [255]"},
      {"", "boom", 0, tree::CoreError::Kind::Parse, "YAML parse error: boom"},
  };
  tree::LoadOptions options;
  options.max_depth = 2;
  for (const Case& c : cases) {
    for (size_t piece : {size_t{1}, size_t{64}}) {
      SCOPED_TRACE(testing::PrintToString(c.text) + " piece " + std::to_string(piece));
      Outcome outcome = read_documents(c.text, piece, c.read_failure, options);
      ASSERT_TRUE(outcome.error);
      EXPECT_EQ(outcome.documents.size(), c.documents_before);
      EXPECT_EQ(outcome.error->kind, c.kind);
      if (!c.detail.empty()) {
        EXPECT_EQ(outcome.error->detail, c.detail);
      }
    }
  }
}

TEST(DocumentReader, MarksCountTheWholeInput) {
  const std::string text = "a: 1\n---\nb: \xc3\xa9\n---\nc: [1, 2\n";
  Outcome outcome = read_documents(text, 4);
  auto whole = tree::build_documents(text, tree::LoadOptions{});
  ASSERT_TRUE(outcome.error);
  ASSERT_FALSE(whole.ok());
  const parser::Mark& got = outcome.error->parser_error.mark;
  const parser::Mark& expected = whole.error().parser_error.mark;
  EXPECT_EQ(got.line, 6u);
  EXPECT_EQ(std::vector({got.offset, got.index, got.line, got.column}),
            std::vector({expected.offset, expected.index, expected.line, expected.column}));
}

// Every failure with a position names it in the whole input, whatever
// line breaks and characters come before.
TEST(DocumentReader, FailurePositionsCountTheWholeInput) {
  const std::vector<std::string> texts = {
      "a: 1\r\n---\r\nb: \xc3\xa9\r\n---\r\nc: [1, 2\r\n",
      "\xef\xbb\xbf"
      "a: \xc3\xa9\n...\n# \xc3\xa9\n--- \"x\n",
      "a\r---\rb\n---\n- x\n- &a y\n- *b\n",
      "a: 1\n---\n- 1\n- " + std::string(40, '9') + "\n",
  };
  tree::LoadOptions options;
  options.max_integer_digits = 30;
  for (const std::string& text : texts) {
    SCOPED_TRACE(testing::PrintToString(text));
    Outcome outcome = read_documents(text, 7, std::nullopt, options);
    auto whole = tree::build_documents(text, options);
    ASSERT_TRUE(outcome.error);
    ASSERT_FALSE(whole.ok());
    EXPECT_EQ(outcome.error->source, whole.error().source);
    const parser::Mark& got = outcome.error->parser_error.mark;
    const parser::Mark& expected = whole.error().parser_error.mark;
    EXPECT_EQ(std::vector({got.offset, got.index, got.line, got.column}),
              std::vector({expected.offset, expected.index, expected.line, expected.column}));
  }
}

TEST(DocumentReader, GivesADocumentBeforeReadingTheWholeInput) {
  std::string text = "first: 1\n";
  for (int i = 0; i < 50; ++i) text += "---\nmore: " + std::to_string(i) + "\n";
  int calls = 0;
  DocumentReader reader(std::make_unique<PieceSupplier>(text, 16, std::nullopt, &calls),
                        tree::LoadOptions{});
  ASSERT_EQ(reader.next().kind, DocumentReader::Step::Kind::Document);
  EXPECT_LT(calls, 5);
}

// Each tree points into the text it was built from, whose start in the
// input is told.
TEST(DocumentReader, GivesEachDocumentWithItsTextAndItsStart) {
  DocumentReader reader(
      std::make_unique<PieceSupplier>("a: 1\n---\n- \xc3\xa9\n- x\n", 3, std::nullopt, nullptr),
      tree::LoadOptions{});
  DocumentReader::Step first = reader.next();
  EXPECT_EQ(first.text.view(), "a: 1\n");
  DocumentReader::Step second = reader.next();
  ASSERT_EQ(second.kind, DocumentReader::Step::Kind::Document);
  EXPECT_EQ(second.text.view(), "---\n- \xc3\xa9\n- x\n");
  EXPECT_EQ(std::vector({second.start.offset, second.start.index, second.start.lines}),
            std::vector<uint64_t>({5, 5, 1}));
}

}  // namespace
}  // namespace korvel::stream
