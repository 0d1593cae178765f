// The YAML 1.2 pull parser.
//
// One scanner serves two inputs: a whole UTF-8 text in memory (the fast path,
// where undecoded scalars are views into the text) and an incremental
// `InputSource` that is asked for more bytes whenever the scanner runs dry.
// The parser keeps explicit stacks, so nesting depth costs heap, never C stack.
//
// Memory: with the incremental source the parser holds the bytes of the token
// being scanned plus a small look-ahead (at most 1024 characters while an
// implicit key is undecided), the texts of the few queued tokens, and its
// stacks; the input's length does not matter. Decoded texts live in a
// per-parse arena whose blocks are recycled once their tokens are consumed.
//
// Failures: the first failure ends the parse; `error()` then holds it as a
// value, a stable `ErrorCode` and the Mark where the parse gave up
// (parse_error.h). Its text is looked up from the code only when someone asks
// (`ParseError::message`, `describe`): failing builds no string, and the
// scanning path only passes a code to an out-of-line, cold `fail`.
// Invalid UTF-8, control characters and I/O errors of the source are failures
// at the position of the bad byte (for I/O, the end of what was read), each
// with its own code, reported only once the parse reaches it: the events
// before the bad byte come out first, whichever source is used. Only an I/O
// failure carries text of its own, the source's `error`.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>
#include <type_traits>

#include "korvel/parser/event.h"
#include "korvel/parser/parse_error.h"

namespace korvel::parser {

/// Bytes fed to the parser in chunks. `read` fills up to `capacity` bytes and
/// returns how many it wrote; 0 means end of input. A failure is reported by
/// returning 0 and setting `error`: the parse then fails with INPUT_IO_ERROR,
/// whose `io_detail` is that text (described as "input I/O error: <error>").
class InputSource {
 public:
  virtual ~InputSource() = default;
  virtual size_t read(char* buffer, size_t capacity) = 0;
  std::string error;
};

class ParserImpl;

class Parser {
 public:
  /// Parses `text`, which must outlive the parser.
  explicit Parser(std::string_view text);
  /// Parses the bytes `source` hands out; `source` must outlive the parser.
  explicit Parser(InputSource& source);
  ~Parser();
  Parser(Parser&&) noexcept;
  Parser& operator=(Parser&&) noexcept;

  /// Produces the next event into `event`. Returns false once StreamEnd has
  /// been delivered, or on failure (then `error()` is set and no further
  /// events follow).
  bool next(Event& event);

  /// The failure that ended the parse; empty while it runs or after success.
  const std::optional<ParseError>& error() const;

 private:
  std::unique_ptr<ParserImpl> impl_;
};

/// Runs `parser` to the end, handing every event to `handler`, which is
/// called as `bool handler(const Event&)` (return false to stop early) or
/// `void handler(const Event&)`. The handler is a template parameter, so a
/// consumer (tree builder, event records, printers) costs no virtual call per
/// event. The event's views are valid only during the call. Returns true when
/// StreamEnd was delivered; false on a failure (see `parser.error()`) or when
/// the handler stopped.
template <class Handler>
bool parse_events(Parser& parser, Handler&& handler) {
  Event event;
  while (parser.next(event)) {
    if constexpr (std::is_same_v<decltype(handler(event)), bool>) {
      if (!handler(event)) return false;
    } else {
      handler(event);
    }
    if (event.type == EventType::StreamEnd) return true;
  }
  return false;
}

}  // namespace korvel::parser
