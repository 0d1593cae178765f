// Failures of the YAML parser, as values.
//
// The first failure ends a parse (parser.h). It is one stable `ErrorCode`
// plus the `Mark` where the input check, the scanner or the parser gave up;
// the mark's byte offset is the position, and its character index, line and
// column come free with it (the scanner keeps them as it goes). Nothing is
// written as text until someone asks: `message()` looks the English text up
// from the code, `describe()` adds the position. For
//
//     a: 'x
//
// the parse fails with UNCLOSED_QUOTE at the opening quote, offset 3, and
// `describe()` reads "unclosed quote at char 3 line 1 column 3".
//
// One code per distinct text: a text that used to be built from parts (a
// bracket closed by the other kind, an indicator that cannot start a token
// where it stands) has one code per variant, so every text is fixed. The
// only exception is INPUT_IO_ERROR, whose text ends in the incremental
// source's own error (`io_detail`).
//
// Position convention (see Mark in event.h): `offset` and `index` count from
// 0 in bytes and characters, `line` from 1, `column` from 0 in characters.
// The mark is the offending character or token itself (the bad byte, the
// unexpected indicator, the backslash of a bad escape, the start of a key
// that never got its ':'), the start of the construct that cannot be
// finished (the opening quote of an unclosed scalar, the "&" or "*" of an
// empty name), or, for the "unexpected EOF" codes, the end of the input
// (column 0 of the line after the last when the text does not end in a line
// break). An I/O failure is reported at the end of what the source
// delivered.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "korvel/parser/event.h"

namespace korvel::parser {

enum class ErrorCode : uint8_t {
  // ---- input (reported where the bad bytes are) ----
  CONTROL_CHARACTER,
  INVALID_LEADING_UTF8_OCTET,
  INVALID_TRAILING_UTF8_OCTET,
  INCOMPLETE_UTF8_SEQUENCE,
  OVERLONG_UTF8_SEQUENCE,
  INVALID_UNICODE_CHARACTER,
  INPUT_IO_ERROR,

  // ---- scanner: between tokens ----
  BOM_INSIDE_DOCUMENT,
  COMMENT_WITHOUT_SPACE,
  TOO_MANY_PENDING_COMMENTS,
  CONTENT_AFTER_DOCUMENT_END,
  SIMPLE_KEY_TOO_LONG,
  SIMPLE_KEY_EXPECTED_COLON,
  INVALID_FLOW_INDENTATION,
  TAB_IN_BLOCK_INDENTATION,
  TAB_NOT_ALLOWED,
  DASH_BEFORE_FLOW_INDICATOR,
  UNEXPECTED_PERCENT_SIGN,
  UNEXPECTED_AT_SIGN,
  UNEXPECTED_BACKTICK,
  UNEXPECTED_VERTICAL_BAR,
  UNEXPECTED_GREATER_THAN_SIGN,
  UNEXPECTED_QUESTION_MARK,

  // ---- scanner: indicators ----
  MISPLACED_BRACKET,
  SQUARE_BRACKET_CLOSED_BY_CURLY,
  CURLY_BRACKET_CLOSED_BY_SQUARE,
  BLOCK_ENTRY_NOT_ALLOWED,
  BLOCK_ENTRY_IN_FLOW,
  MAPPING_KEY_NOT_ALLOWED,
  MAPPING_VALUE_NOT_ALLOWED,

  // ---- scanner: anchors and tags ----
  EMPTY_ANCHOR_NAME,
  UNCLOSED_VERBATIM_TAG,
  MISSING_SPACE_AFTER_TAG,
  TAG_WITHOUT_BANG,
  INVALID_TAG_ESCAPE,
  INVALID_TAG_LEADING_UTF8_BYTE,
  INVALID_TAG_TRAILING_UTF8_BYTE,
  INVALID_TAG_UTF8_CODEPOINT,
  EMPTY_TAG_URI,

  // ---- scanner: directives ----
  EMPTY_DIRECTIVE_NAME,
  INVALID_DIRECTIVE_NAME,
  VERSION_NUMBER_TOO_LONG,
  MISSING_VERSION_NUMBER,
  MISSING_VERSION_DOT,
  MISSING_SPACE_IN_TAG_DIRECTIVE,
  TAG_DIRECTIVE_WITHOUT_BANG,
  CONTENT_AFTER_DIRECTIVE,

  // ---- scanner: block scalars ----
  ZERO_INDENTATION_INDICATOR,
  CONTENT_AFTER_BLOCK_SCALAR_HEADER,
  TAB_BEFORE_BLOCK_SCALAR_CONTENT,
  WRONGLY_INDENTED_BLOCK_SCALAR_LINE,

  // ---- scanner: quoted scalars ----
  UNKNOWN_ESCAPE,
  MISSING_ESCAPE_HEX_DIGITS,
  HIGH_SURROGATE_WITHOUT_LOW,
  MISSING_LOW_SURROGATE_HEX_DIGITS,
  INVALID_LOW_SURROGATE,
  UNPAIRED_LOW_SURROGATE,
  INVALID_ESCAPED_CHARACTER,
  DOCUMENT_INDICATOR_IN_QUOTED_SCALAR,
  UNCLOSED_QUOTE,
  TAB_AS_INDENTATION,
  INVALID_QUOTED_SCALAR_INDENTATION,
  CONTENT_AFTER_SINGLE_QUOTED,
  CONTENT_AFTER_DOUBLE_QUOTED,

  // ---- scanner: plain scalars ----
  TAB_IN_PLAIN_SCALAR,

  // ---- parser ----
  MISSING_STREAM_START,
  DUPLICATE_VERSION_DIRECTIVE,
  UNSUPPORTED_YAML_VERSION,
  DUPLICATE_TAG_DIRECTIVE,
  MISSING_DOCUMENT_START,
  MISSING_DOCUMENT_END_BEFORE_DIRECTIVE,
  UNDECLARED_TAG_HANDLE,
  TOO_MANY_ANCHORS,
  UNKNOWN_ANCHOR,
  EOF_IN_FLOW_MAPPING,
  EOF_IN_FLOW_SEQUENCE,
  MISSING_NODE_CONTENT,
  MISSING_BLOCK_ENTRY,
  MISSING_BLOCK_MAPPING_KEY,
  MISSING_FLOW_SEQUENCE_SEPARATOR,
  MISSING_FLOW_MAPPING_SEPARATOR,
};

/// One past the last code, for tables that cover every code.
inline constexpr size_t kErrorCodeCount =
    static_cast<size_t>(ErrorCode::MISSING_FLOW_MAPPING_SEPARATOR) + 1;

/// The English text of a code (never translated: it reaches users verbatim
/// inside the parse error). For INPUT_IO_ERROR this is the text before the
/// source's own detail.
std::string_view error_message(ErrorCode code);

/// Whether `code` is a failure to go on with a flow collection at the place
/// where it stands (an unclosed bracket shows itself so), so that where the
/// collection was opened tells the reader more than the place itself.
bool leaves_flow_collection_open(ErrorCode code);

/// The first failure of a parse.
struct ParseError {
  ErrorCode code = ErrorCode::CONTROL_CHARACTER;
  /// Where the parse gave up; `mark.offset` is the byte offset.
  Mark mark;
  /// INPUT_IO_ERROR only: the text the source set in `InputSource::error`.
  std::string io_detail;

  /// What the failure could not finish, when that was opened elsewhere: an
  /// unclosed quote or bracket is found lines later, where the text stops
  /// making sense, so the report also shows where it was opened.
  enum class Opener : uint8_t { None, Quote, Bracket, Brace };
  Opener opener = Opener::None;
  /// Where `opener` stands (meaningful unless Opener::None).
  Mark opened_at;
  /// UNKNOWN_ANCHOR only: the name the alias asked for.
  std::string alias_name;

  uint64_t offset() const { return mark.offset; }
  /// The failure text: `error_message(code)`, for INPUT_IO_ERROR followed by
  /// ": " and `io_detail`.
  std::string message() const;
  /// "<message> at char N line L column C" (N = mark.index, C = mark.column).
  std::string describe() const;
};

}  // namespace korvel::parser
