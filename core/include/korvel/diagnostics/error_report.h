// What a failure report shows besides its message: the place as Python's
// own JSON decoder gives it (`pos`, `lineno`, `colno`), and a note with the
// offending source line, a caret under the column, and where it helps a
// second place with a hint ("the quote opened here").
//
// For "a: \"hello\nb: 2\n" the parse fails at line 2 and the note reads
//
//    2 | b: 2
//      | ^
//    1 | a: "hello
//      |    ^ the quote opened here
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "korvel/common/text_position.h"
#include "korvel/parser/parse_error.h"
#include "korvel/tree/core_error.h"

namespace korvel::diagnostics {

/// A place in the input: `pos` counts characters from 0, `lineno` and
/// `colno` count from 1 (the failure texts count columns from 0).
struct ErrorPlace {
  uint64_t pos = 0;
  uint64_t lineno = 1;
  uint64_t colno = 1;
  friend bool operator==(const ErrorPlace&, const ErrorPlace&) = default;
};

struct ErrorReport {
  /// Absent for a failure without a place (a text too large, a depth limit).
  std::optional<ErrorPlace> place;
  /// The source excerpt; empty when the text is unknown or has no place.
  std::string note;
};

/// The report of a parser failure, whose marks count in the whole input.
ErrorReport report_parse_error(const parser::ParseError& error, const SourceText* source);

/// The report of a build failure: parse failures as above, a duplicate key
/// with both keys' places ("first defined here"); nothing for the others.
ErrorReport report_core_error(const tree::CoreError& error, const SourceText* source);

/// The report of a failure at byte `offset` of the whole input (a scalar a
/// tag refused, a JSON failure), without a hint.
ErrorReport report_at_offset(uint64_t offset, const SourceText& source);

}  // namespace korvel::diagnostics
