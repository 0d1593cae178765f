// The YAML 1.2 pull parser.
//
// One scanner serves two inputs: a whole UTF-8 text in memory (the fast path,
// where undecoded scalars are views into the text) and an incremental
// `InputSource` that is asked for more bytes whenever the scanner runs dry.
// The parser keeps explicit stacks, so nesting depth costs heap, never C stack.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>

#include "korvel/parser/event.h"

namespace korvel::parser {

/// Bytes fed to the parser in chunks. `read` fills up to `capacity` bytes and
/// returns how many it wrote; 0 means end of input. A failure is reported by
/// returning 0 and setting `error` (its text becomes
/// "input I/O error: <error>").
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

  const std::optional<ParseError>& error() const;

 private:
  std::unique_ptr<ParserImpl> impl_;
};

}  // namespace korvel::parser
