// Documents of chunked input, one tree at a time.
//
// A `DocumentReader` cuts the input read from a `ChunkReader` into pieces of
// whole documents (document_splitter.h) and builds each piece as a whole
// text, as `tree::build_documents` builds the whole input: the same
// documents (an input of white space only has none, an input with content
// but no document has one Null document), and the depth limit, the
// duplicate-key rule and merge keys apply per document as they do there.
// Memory holds one piece, its trees and a chunk of input, however long the
// input is; the trees point into their piece's text.
//
// Failures end the reading, at the document they are met in: the documents
// before it were handed over already. A reader failure (bad UTF-8, a failed
// read) comes as a Parse failure "YAML parse error: <message>", before any
// other failure; the last document of the piece the failure cut short is
// not handed over, while those that ended before it are. Failures name
// their place in the whole input.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string_view>

#include "korvel/stream/chunk_reader.h"
#include "korvel/stream/document_splitter.h"
#include "korvel/tree/core_error.h"
#include "korvel/tree/load_options.h"
#include "korvel/tree/shared_text.h"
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
    /// The text the tree points into, and where it starts in the input; for
    /// a failure in a document's text, that text (else empty).
    tree::SharedText text;
    TextStart start;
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
  Step fail(tree::CoreError error);
  // Builds the next piece that holds documents into `ready_`; a failure when
  // one ends the reading, nullopt otherwise (`ready_` empty: the end).
  std::optional<tree::CoreError> build_next_piece();
  // The failure a parse of `text`, a piece starting at `start_`, meets.
  std::optional<tree::CoreError> parse_failure(std::string_view text) const;

  tree::LoadOptions options_;
  std::unique_ptr<ChunkReader> reader_;
  DocumentSplitter splitter_;
  std::deque<tree::Tree> ready_;  // documents of the current piece not yet given
  tree::SharedText text_;         // the current piece's text
  TextStart start_;
  std::optional<tree::CoreError> after_ready_;  // given once `ready_` is empty
  bool finished_ = false;
  bool failed_in_piece_ = false;  // the failure given lies in `text_`
};

/// `error`, met in a piece of an input that starts at `start`, with its
/// position in the whole input.
void shift_error_position(tree::CoreError& error, const TextStart& start);

}  // namespace korvel::stream
