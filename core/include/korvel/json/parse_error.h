// Failures of the JSON reader, as values.
//
// Every failure is one stable `ErrorCode` plus the byte offset where the
// reader gave up. Line and column are derived from the offset once, when the
// error is made (`locate`), because only a failing parse pays for them.
//
// Position convention: line and column are 1-based; the column counts
// characters (UTF-8 code points), not bytes, on the line of the offset. The
// offset is the offending character itself (the unexpected byte, the bad
// escape letter or hex digit, the backslash of a surrogate escape without its
// partner, the character where "\u" of a trailing surrogate should be, the
// first byte of an invalid UTF-8 sequence, the "[" or "{" that nests one
// level too deep, the last character of a number that does not fit a double,
// the first character of an integer with too many digits)
// or, for the "EOF while ..." codes, the end of the text, so the column there
// is one past the last character. Only "\n" starts a line ("\r\n" counts
// once, a lone "\r" does not break lines).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace korvel::json {

enum class ErrorCode : uint8_t {
  EOF_WHILE_PARSING_LIST,
  EOF_WHILE_PARSING_OBJECT,
  EOF_WHILE_PARSING_STRING,
  EOF_WHILE_PARSING_VALUE,
  EXPECTED_COLON,
  EXPECTED_LIST_COMMA_OR_END,
  EXPECTED_OBJECT_COMMA_OR_END,
  EXPECTED_IDENT,
  EXPECTED_VALUE,
  EXPECTED_DOUBLE_QUOTE,
  INVALID_ESCAPE,
  INVALID_NUMBER,
  NUMBER_OUT_OF_RANGE,
  INTEGER_TOO_LONG,
  INVALID_UNICODE_CODE_POINT,
  CONTROL_CHARACTER_IN_STRING,
  LONE_LEADING_SURROGATE,
  TRAILING_COMMA,
  TRAILING_CHARACTERS,
  UNEXPECTED_END_OF_HEX_ESCAPE,
  RECURSION_LIMIT_EXCEEDED,
};

/// The user-facing text of a code (English, never translated: these texts
/// reach users verbatim inside the JSON conversion error).
std::string_view error_message(ErrorCode code);

struct ParseError {
  ErrorCode code = ErrorCode::EOF_WHILE_PARSING_VALUE;
  uint64_t offset = 0;  ///< byte offset into the text
  uint64_t line = 1;    ///< 1-based
  uint64_t column = 1;  ///< 1-based, in characters

  std::string_view message() const { return error_message(code); }
  /// message + " at line L column C", the detail shown to users.
  std::string describe() const;

  /// Makes an error for `code` at byte `offset` of `text`, computing line and
  /// column. `text` before `offset` must be valid UTF-8 (the reader
  /// guarantees it: it stops at the first invalid byte).
  static ParseError locate(ErrorCode code, std::string_view text, uint64_t offset);
};

}  // namespace korvel::json
