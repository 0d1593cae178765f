// The text of a stream of documents being written: each document after the
// first is preceded by "---", the first too when the start is to be explicit,
// and "..." follows the last one when the end is to be explicit. The text is
// gathered into batches, so that a writer hands it on in a few large pieces
// instead of one per document, and holds at most one batch at a time.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace korvel::stream {

class DocumentJoiner {
 public:
  /// A batch is ready once it holds this many bytes.
  static constexpr size_t kBatchBytes = 65536;

  DocumentJoiner(bool explicit_start, bool explicit_end, size_t batch_bytes = kBatchBytes)
      : explicit_start_(explicit_start), explicit_end_(explicit_end), batch_bytes_(batch_bytes) {}

  /// Adds one document's text with the separator before it. The text is
  /// taken as it is, with its final line breaks (a kept block scalar at its
  /// end needs every one of them); a text that does not end with a line
  /// break gets one. Returns true when the pending batch is ready to be taken.
  bool add(std::string_view document);

  /// Ends the stream: the end marker, when asked for and any document was
  /// added. Nothing at all for a stream without documents.
  void finish();

  /// Whether text is waiting to be taken.
  bool has_pending() const { return !pending_.empty(); }

  /// The pending text, which is left empty. A batch holds whole documents
  /// with their separators; it passes the batch size by at most the last
  /// document added.
  std::string take() {
    std::string out;
    out.swap(pending_);
    return out;
  }

 private:
  std::string pending_;
  bool explicit_start_;
  bool explicit_end_;
  size_t batch_bytes_;
  bool wrote_any_ = false;
};

}  // namespace korvel::stream
