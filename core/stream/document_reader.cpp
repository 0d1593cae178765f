#include "korvel/stream/document_reader.h"

#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "korvel/schema/resolve.h"

namespace korvel::stream {

using parser::EventType;

size_t DocumentReader::BlankWatch::read(char* buffer, size_t capacity) {
  const size_t count = reader_.read(buffer, capacity);
  // PERF: only the input's first bytes are looked at, up to the first that
  // is not white space.
  if (blank_ && count > 0) {
    blank_ = schema::trim_unicode_space(std::string_view(buffer, count)).empty();
  }
  return count;
}

DocumentReader::DocumentReader(std::unique_ptr<ByteSupplier> supplier,
                               const tree::LoadOptions& options)
    : options_(options),
      reader_(std::make_unique<ChunkReader>(std::move(supplier), nullptr,
                                            ChunkReaderOptions{.decode_wide_unicode = true})),
      input_(*reader_),
      parser_(input_),
      // No whole text: every text is copied into the trees.
      builder_(tree::SharedText(), options_, /*collect_documents=*/true) {}

DocumentReader::Step DocumentReader::fail(tree::CoreError error) {
  finished_ = true;
  Step step;
  step.kind = Step::Kind::Failed;
  step.error = std::move(error);
  return step;
}

DocumentReader::Step DocumentReader::reader_failure() {
  return fail(tree::CoreError::parse("YAML parse error: " + *reader_->failure()));
}

bool DocumentReader::next_document_starts() {
  parser::Event event;
  while (parser_.next(event)) {
    if (event.type == EventType::DocumentStart) return true;
    if (event.type != EventType::Comment) return false;
    builder_.on_event(event);  // a comment between documents waits for the next node
  }
  return false;
}

DocumentReader::Step DocumentReader::end_of_stream() {
  finished_ = true;
  if (reader_->failure()) return reader_failure();
  // The input had content but no document ended: its last root, or Null.
  if (documents_given_ > 0 || input_.blank()) return Step{};
  tree::CoreResult<std::vector<tree::Tree>> last = builder_.finish_documents(std::nullopt);
  if (!last.ok()) return fail(last.error());
  return document(std::move(std::move(last).value().front()));
}

DocumentReader::Step DocumentReader::document(tree::Tree tree) {
  ++documents_given_;
  Step step;
  step.kind = Step::Kind::Document;
  step.tree = std::move(tree);
  step.tagged_marks = std::move(tagged_marks_);
  tagged_marks_.clear();
  return step;
}

DocumentReader::Step DocumentReader::next() {
  if (finished_) return Step{};
  parser::Event event;
  while (parser_.next(event)) {
    if (event.type == EventType::StreamEnd) return end_of_stream();
    if (event.has_tag && event.type == EventType::Scalar) [[unlikely]] {
      tagged_marks_.push_back(event.start);
    }
    builder_.on_event(event);
    if (event.type != EventType::DocumentEnd || !builder_.has_document()) continue;
    // The input may have ended early where the document did.
    if (reader_->failure() && !next_document_starts()) return reader_failure();
    tree::CoreResult<tree::Tree> taken = builder_.take_document();
    if (!taken.ok()) return fail(taken.error());
    return document(std::move(taken).value());
  }
  if (reader_->failure()) return reader_failure();
  if (parser_.error()) return fail(tree::CoreError::from_parser(*parser_.error()));
  return end_of_stream();
}

}  // namespace korvel::stream
