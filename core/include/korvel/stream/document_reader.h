// Documents of chunked input, one tree at a time.
//
// A `DocumentReader` drives the incremental parser over a `ChunkReader` and
// the tree builder just far enough to finish the next document, and hands
// that document's tree over; so memory holds one document's tree and a
// chunk of input, however long the input is. The trees are those a stream
// build of the whole text makes (`tree::build_documents`): the same
// documents, an input of white space only has none, an input with content
// but no document has one Null document, and the depth limit, the
// duplicate-key rule and merge keys apply per document as they do there.
// Texts are copied into each tree (the parser's buffer moves on).
//
// Failures end the reading, at the document they are met in: the documents
// before it were handed over already. A reader failure (bad UTF-8, a failed
// read) comes as a Parse failure "YAML parse error: <message>", before any
// other failure; a document the failure may have cut short is not handed
// over, while one that ended before the bad input is. The parser's marks
// count the whole input, so a failure's position is its position there.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "korvel/parser/parser.h"
#include "korvel/stream/chunk_reader.h"
#include "korvel/tree/builder.h"
#include "korvel/tree/core_error.h"
#include "korvel/tree/load_options.h"
#include "korvel/tree/tree.h"

namespace korvel::stream {

class DocumentReader {
 public:
  /// What one `next` call gives.
  struct Step {
    enum class Kind : uint8_t {
      /// `tree` holds the next document.
      Document,
      /// Nothing more: the documents are over (or a failure was given).
      End,
      /// Reading failed: `error` says why.
      Failed,
    };
    Kind kind = Kind::End;
    tree::Tree tree;
    /// The start marks of the document's tagged scalars, in text order: the
    /// text is gone, so this is where a scalar its tag cannot read stands.
    std::vector<parser::Mark> tagged_marks;
    tree::CoreError error;
  };

  /// UTF-16 and UTF-32 input (by its byte order mark) is read as the whole
  /// file readers read it.
  DocumentReader(std::unique_ptr<ByteSupplier> supplier, const tree::LoadOptions& options);
  DocumentReader(const DocumentReader&) = delete;
  DocumentReader& operator=(const DocumentReader&) = delete;

  /// The next step. Pure C++: runs without the interpreter, except what the
  /// supplier itself does.
  Step next();

 private:
  // The chunk reader as the parser sees it, noting whether everything
  // handed out so far was white space.
  class BlankWatch final : public parser::InputSource {
   public:
    explicit BlankWatch(ChunkReader& reader) : reader_(reader) {}
    size_t read(char* buffer, size_t capacity) override;
    bool blank() const { return blank_; }

   private:
    ChunkReader& reader_;
    bool blank_ = true;
  };

  Step fail(tree::CoreError error);
  Step reader_failure();
  // After a document ended with the reader failed: whether the input goes on
  // with another document, which proves the one that ended whole.
  bool next_document_starts();
  Step end_of_stream();
  Step document(tree::Tree tree);

  tree::LoadOptions options_;
  std::unique_ptr<ChunkReader> reader_;
  BlankWatch input_;
  parser::Parser parser_;
  tree::TreeBuilder builder_;
  std::vector<parser::Mark> tagged_marks_;
  uint64_t documents_given_ = 0;
  bool finished_ = false;
};

}  // namespace korvel::stream
