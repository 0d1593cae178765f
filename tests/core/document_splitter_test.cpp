// Chunked input cut into pieces of whole documents: where the cuts fall,
// whatever the chunking, and where each piece starts in the input.
#include "korvel/stream/document_splitter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvel::stream {
namespace {

// Hands out `text` in pieces of `size` bytes.
class Pieces final : public parser::InputSource {
 public:
  // Takes the text by value and moves it in, so each test case can hand over its own copy.
  Pieces(std::string text, size_t size) : text_(std::move(text)), size_(size) {}
  size_t read(char* buffer, size_t capacity) override {
    // The count is the smallest of the chunk size, the caller's capacity and the bytes left. For
    // example, "abcdefg" with size 5 gives 5, then 2, then 0, and the 0 signals the end of input.
    const size_t count = std::min({size_, capacity, text_.size() - at_});
    text_.copy(buffer, count, at_);
    at_ += count;
    return count;
  }

 private:
  std::string text_;
  size_t size_;
  // The offset of the next byte to hand out. It never passes text_.size(), because count never
  // exceeds the bytes left.
  size_t at_ = 0;
};

struct SplitCase {
  const char* name;
  std::string text;
  std::vector<std::string> pieces;  // "!" before a piece without content
};

class SplitterCuts : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitterCuts, AtMarkerLinesAfterContent) {
  const SplitCase& c = GetParam();
  // Each case is run with chunks of 1, 2 and 5 bytes and with one read of the whole input, so a
  // cut must not depend on where a read happens to split a marker line.
  for (size_t size : {size_t{1}, size_t{2}, size_t{5}, size_t{1 << 20}}) {
    SCOPED_TRACE(size);
    Pieces input(c.text, size);
    DocumentSplitter splitter(input);
    std::vector<std::string> got;
    TextStart expected_start;
    while (auto piece = splitter.next()) {
      // Only the first piece returned may carry the first flag.
      EXPECT_EQ(piece->first, got.empty());
      EXPECT_EQ(piece->start.offset, expected_start.offset);
      EXPECT_EQ(piece->start.lines, expected_start.lines);
      // Each piece must start right after the bytes of the one before it, so the pieces cover the
      // input with no gap or overlap.
      expected_start.offset += piece->text.size();
      for (size_t i = 0; i < piece->text.size(); ++i) {
        const char ch = piece->text[i];
        // A line ends at "\n", or at a "\r" that is not followed by "\n" in the same piece. So
        // "\r\n" counts once and "a\r---\r" counts twice.
        if (ch == '\n' ||
            (ch == '\r' && (i + 1 == piece->text.size() || piece->text[i + 1] != '\n'))) {
          ++expected_start.lines;
        }
      }
      // The "!" prefix lets one vector comparison check both the text and the content flag. Empty
      // input is expected to give a single piece "" without content, shown as "!".
      got.push_back((piece->content ? "" : "!") + piece->text);
    }
    EXPECT_EQ(got, c.pieces);
  }
}

// Each case's name becomes its test suffix.
INSTANTIATE_TEST_SUITE_P(
    DocumentSplitter, SplitterCuts,
    ::testing::Values(
        SplitCase{"empty", "", {"!"}}, SplitCase{"comments_only", "# a\n\n", {"!# a\n\n"}},
        SplitCase{"one_document", "a: 1\n", {"a: 1\n"}},
        SplitCase{"before_a_start_marker", "a\n---\nb\n--- c", {"a\n", "---\nb\n", "--- c"}},
        SplitCase{"first_marker_opens_no_piece",
                  "# c\n%YAML 1.2\n---\na\n",
                  {"# c\n%YAML 1.2\n---\na\n"}},
        SplitCase{"after_an_end_marker",
                  "a\n... # e\n# c\n%TAG ! !x\n--- b\n...\n# tail\n",
                  {"a\n... # e\n", "# c\n%TAG ! !x\n--- b\n...\n", "!# tail\n"}},
        SplitCase{"stray_end_marker", "...\n...\na\n", {"...\n...\na\n"}},
        SplitCase{"marker_needs_a_space", "a\n---x\n...y\n--- \n", {"a\n---x\n...y\n", "--- \n"}},
        SplitCase{"tab_after_marker", "a\n---\tb\n", {"a\n", "---\tb\n"}},
        SplitCase{"byte_order_mark", "a\n\xEF\xBB\xBF--- b\n", {"a\n", "\xEF\xBB\xBF--- b\n"}},
        SplitCase{"block_scalar_lines",
                  "--- |\n%x\n# y\n  ---\n---\n",
                  {"--- |\n%x\n# y\n  ---\n", "---\n"}},
        SplitCase{"crlf", "a\r\n---\r\nb\r\n...\r\n", {"a\r\n", "---\r\nb\r\n...\r\n"}},
        SplitCase{"lone_cr",
                  "a\r---\rb\r...\r%YAML 1.2\r--- c",
                  {"a\r", "---\rb\r...\r", "%YAML 1.2\r--- c"}}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

TEST(DocumentSplitter, CountsTheCharactersBeforeEachPiece) {
  // Reads of 3 bytes split the multibyte sequences across reads. The first piece is 6 bytes but 5
  // characters, and the second is 11 bytes but 8 characters, so the pieces start at 0, 5 and 13.
  Pieces input("\xC3\xA9: 1\n---\n- \xF0\x9F\x98\x80\n--- x\n", 3);
  DocumentSplitter splitter(input);
  std::vector<uint64_t> indexes;
  while (auto piece = splitter.next()) indexes.push_back(piece->start.index);
  EXPECT_EQ(indexes, std::vector<uint64_t>({0, 5, 13}));
}

}  // namespace
}  // namespace korvel::stream
