// Event records pulled one at a time from chunked input.
//
// A `RecordStream` drives the incremental parser over a `ChunkReader` just
// far enough to produce the next record, so neither the input nor a tree is
// ever held whole. It yields every event's record except comments, through
// StreamEnd; then, if the reader recorded a failure (bad UTF-8, a failed
// read), that failure once; then nothing more. A parse failure is returned
// when the parse meets it, and the stream is done.
//
// Anchors are named by their ids, not by the text: "anchor_3" for the
// third anchor defined, and an alias reports the name given to its anchor
// (or "alias_<id>" if none was recorded). The names are forgotten at every
// document end, so memory does not grow with the number of documents.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "korvel/parser/parse_error.h"
#include "korvel/parser/parser.h"
#include "korvel/stream/chunk_reader.h"
#include "korvel/stream/event_record.h"

namespace korvel::stream {

class RecordStream {
 public:
  /// What one `next` call gives.
  struct Step {
    enum class Kind : uint8_t {
      /// `record` holds the next record.
      Record,
      /// Nothing more: the records are over (or a failure was already given).
      End,
      /// The parse failed: `parse_error` holds the parser's failure.
      ParseFailed,
      /// The input ended early: `reader_failure` holds the reader's message.
      ReaderFailed,
    };
    Kind kind = Kind::End;
    EventRecord record;
    parser::ParseError parse_error;
    std::string reader_failure;
  };

  explicit RecordStream(std::unique_ptr<ByteSupplier> supplier);
  RecordStream(const RecordStream&) = delete;
  RecordStream& operator=(const RecordStream&) = delete;

  /// The next step. Pure C++: runs without the interpreter, except what the
  /// supplier itself does.
  Step next();

 private:
  std::shared_ptr<ReaderErrorSlot> errors_;
  std::unique_ptr<ChunkReader> reader_;
  parser::Parser parser_;
  std::unordered_map<uint32_t, std::string> anchor_names_;
  /// StreamEnd was delivered or the parse failed: the parser is not asked again.
  bool parser_done_ = false;
  /// Everything, the reader's failure included, has been given.
  bool finished_ = false;
};

}  // namespace korvel::stream
