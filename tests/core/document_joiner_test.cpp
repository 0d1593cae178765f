// Joining the documents of a written stream: separators, markers, final line
// breaks and batches.
#include "korvel/stream/document_joiner.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace korvel::stream {
namespace {

// Every document added, then the end; the text of every batch taken.
std::vector<std::string> join(const std::vector<std::string_view>& documents, bool start, bool end,
                              size_t batch_bytes = DocumentJoiner::kBatchBytes) {
  DocumentJoiner joiner(start, end, batch_bytes);
  std::vector<std::string> batches;
  for (std::string_view document : documents) {
    if (joiner.add(document)) batches.push_back(joiner.take());
  }
  joiner.finish();
  if (joiner.has_pending()) batches.push_back(joiner.take());
  return batches;
}

TEST(DocumentJoiner, SeparatorsMarkersAndLineBreaks) {
  struct Case {
    std::vector<std::string_view> documents;
    bool start;
    bool end;
    std::string_view text;
  };
  const Case cases[] = {
      {{"a: 1\n", "- 1\n- 2\n"}, false, false, "a: 1\n---\n- 1\n- 2\n"},
      {{"a: 1\n", "- 1\n- 2\n"}, true, false, "---\na: 1\n---\n- 1\n- 2\n"},
      {{"a: 1\n", "- 1\n- 2\n"}, false, true, "a: 1\n---\n- 1\n- 2\n...\n"},
      {{"a: 1\n", "- 1\n- 2\n"}, true, true, "---\na: 1\n---\n- 1\n- 2\n...\n"},
      {{"x\n"}, true, true, "---\nx\n...\n"},
      // The line breaks a kept block scalar ends with are content.
      {{"a: |+\n  x\n\n\n", "b\n"}, false, false, "a: |+\n  x\n\n\n---\nb\n"},
      // A text without a final line break gets one, an empty text too.
      {{"a", "", "b"}, false, false, "a\n---\n\n---\nb\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> batches = join(c.documents, c.start, c.end);
    ASSERT_EQ(batches.size(), 1u) << c.text;
    EXPECT_EQ(batches[0], c.text);
  }
}

TEST(DocumentJoiner, NoDocumentsNoText) {
  for (bool start : {false, true}) {
    for (bool end : {false, true}) {
      DocumentJoiner joiner(start, end);
      joiner.finish();
      EXPECT_FALSE(joiner.has_pending()) << start << end;
    }
  }
}

TEST(DocumentJoiner, BatchesEndWithWholeDocuments) {
  // Seven documents of three bytes, each after the first with a four-byte
  // separator: a batch of at least 10 bytes is ready after two documents.
  std::vector<std::string_view> documents(7, "nn\n");
  std::vector<std::string> batches = join(documents, false, true, 10);
  const std::vector<std::string> expected = {
      "nn\n---\nnn\n",
      "---\nnn\n---\nnn\n",
      "---\nnn\n---\nnn\n",
      "---\nnn\n...\n",
  };
  EXPECT_EQ(batches, expected);
  // A batch is ready as soon as one document reaches the size alone.
  DocumentJoiner joiner(false, false, 10);
  EXPECT_TRUE(joiner.add(std::string(12, 'x')));
  EXPECT_EQ(joiner.take(), std::string(12, 'x') + "\n");
  EXPECT_FALSE(joiner.has_pending());
}

}  // namespace
}  // namespace korvel::stream
