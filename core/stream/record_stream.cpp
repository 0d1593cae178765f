/*
 * Turns parser events into records handed out one per next() call. The constructor gives one error
 * slot to both the ChunkReader, which reads the supplier, and this stream; the parser reads from
 * that reader. Comment events are skipped. Every other event yields a record, with anchor ids
 * replaced by generated names that are kept for the current document. After StreamEnd, one more
 * call returns the reader's failure if it left one. Once finished, every call returns an empty
 * step.
 */
#include "korvel/stream/record_stream.h"

#include <utility>

namespace korvel::stream {

using parser::EventType;

RecordStream::RecordStream(std::unique_ptr<ByteSupplier> supplier)
    : errors_(std::make_shared<ReaderErrorSlot>()),
      reader_(std::make_unique<ChunkReader>(std::move(supplier), errors_)),
      parser_(*reader_) {}

RecordStream::Step RecordStream::next() {
  Step step;
  // A finished stream returns the default step on every call.
  if (finished_) return step;
  parser::Event event;
  while (!parser_done_) {
    // When the parser stops without a StreamEnd, the stream ends here, and the reader-failure
    // check below is never reached.
    if (!parser_.next(event)) {
      parser_done_ = true;
      finished_ = true;
      if (parser_.error()) {
        step.kind = Step::Kind::ParseFailed;
        step.parse_error = *parser_.error();
      }
      return step;
    }
    if (event.type == EventType::Comment) continue;
    // StreamEnd still yields its own record; the call after it goes to the reader-failure check.
    if (event.type == EventType::StreamEnd) parser_done_ = true;
    step.kind = Step::Kind::Record;
    step.record = record_from_event(event);
    switch (event.type) {
      case EventType::Scalar:
      case EventType::SequenceStart:
      case EventType::MappingStart:
        // Any anchor from record_from_event is replaced: id 3 gives "anchor_3", and id 0 means the
        // node has none.
        step.record.anchor.reset();
        if (event.anchor_id != 0) {
          std::string name = "anchor_" + std::to_string(event.anchor_id);
          anchor_names_[event.anchor_id] = name;
          step.record.anchor = std::move(name);
        }
        break;
      case EventType::Alias: {
        auto it = anchor_names_.find(event.anchor_id);
        step.record.value =
            it != anchor_names_.end() ? it->second : "alias_" + std::to_string(event.anchor_id);
        break;
      }
      case EventType::DocumentEnd:
        // Anchor names are scoped to one document, so an alias after DocumentEnd cannot reach an
        // earlier anchor.
        anchor_names_.clear();
        break;
      default:
        break;
    }
    return step;
  }
  // The parser is done and its records are out: the reader's failure, once.
  finished_ = true;
  if (std::optional<std::string> failure = errors_->take()) {
    step.kind = Step::Kind::ReaderFailed;
    step.reader_failure = std::move(*failure);
  }
  return step;
}

}  // namespace korvel::stream
