// Messages of the JSON reader's error codes and position computation.
#include "korvel/json/parse_error.h"

#include <algorithm>

namespace korvel::json {

// Turns reader error codes into text and positions. error_message gives each ErrorCode its fixed
// message, with a generic fallback. ParseError::locate turns a byte offset into a 1-based line and
// a column counted in UTF-8 characters. describe then joins the message with that line and column.
std::string_view error_message(ErrorCode code) {
  switch (code) {
    case ErrorCode::EOF_WHILE_PARSING_LIST:
      return "EOF while parsing a list";
    case ErrorCode::EOF_WHILE_PARSING_OBJECT:
      return "EOF while parsing an object";
    case ErrorCode::EOF_WHILE_PARSING_STRING:
      return "EOF while parsing a string";
    case ErrorCode::EOF_WHILE_PARSING_VALUE:
      return "EOF while parsing a value";
    case ErrorCode::EXPECTED_COLON:
      return "expected `:`";
    case ErrorCode::EXPECTED_LIST_COMMA_OR_END:
      return "expected `,` or `]`";
    case ErrorCode::EXPECTED_OBJECT_COMMA_OR_END:
      return "expected `,` or `}`";
    case ErrorCode::EXPECTED_IDENT:
      return "expected ident";
    case ErrorCode::EXPECTED_VALUE:
      return "expected value";
    case ErrorCode::EXPECTED_DOUBLE_QUOTE:
      return "expected `\"`";
    case ErrorCode::INVALID_ESCAPE:
      return "invalid escape";
    case ErrorCode::INVALID_NUMBER:
      return "invalid number";
    case ErrorCode::NUMBER_OUT_OF_RANGE:
      return "number out of range";
    case ErrorCode::INTEGER_TOO_LONG:
      return "integer exceeds the limit for integer string conversion";
    case ErrorCode::INVALID_UNICODE_CODE_POINT:
      return "invalid unicode code point";
    case ErrorCode::CONTROL_CHARACTER_IN_STRING:
      return "control character (\\u0000-\\u001F) found while parsing a string";
    case ErrorCode::LONE_LEADING_SURROGATE:
      return "lone leading surrogate in hex escape";
    case ErrorCode::TRAILING_COMMA:
      return "trailing comma";
    case ErrorCode::TRAILING_CHARACTERS:
      return "trailing characters";
    case ErrorCode::UNEXPECTED_END_OF_HEX_ESCAPE:
      return "unexpected end of hex escape";
    case ErrorCode::RECURSION_LIMIT_EXCEEDED:
      return "recursion limit exceeded";
  }
  // Reached only for a code value that matches no case, such as one cast from an out-of-range
  // integer.
  return "invalid JSON";
}

std::string ParseError::describe() const {
  std::string out(message());
  out += " at line ";
  out += std::to_string(line);
  out += " column ";
  out += std::to_string(column);
  return out;
}

ParseError ParseError::locate(ErrorCode code, std::string_view text, uint64_t offset) {
  ParseError e;
  e.code = code;
  // Clamping keeps substr in range; an offset past the end is reported at the end of the text.
  e.offset = std::min<uint64_t>(offset, text.size());
  std::string_view before = text.substr(0, e.offset);
  size_t line_start = before.rfind('\n');
  // Start of the offending line: the byte after the last newline before the offset, or 0 on the
  // first line.
  line_start = line_start == std::string_view::npos ? 0 : line_start + 1;
  // For text "a\nbc" and offset 3, one newline precedes the offset, so the line is 2.
  e.line = 1 + static_cast<uint64_t>(std::count(before.begin(), before.end(), '\n'));
  // Characters on the line = bytes that are not UTF-8 continuation bytes.
  uint64_t chars = 0;
  // In the same example the loop scans index 2 only, so chars is 1 and the column is 2. A two-byte
  // "é" counts once, because its second byte masks to 0x80.
  for (size_t i = line_start; i < before.size(); ++i) {
    if ((static_cast<unsigned char>(before[i]) & 0xC0) != 0x80) ++chars;
  }
  e.column = chars + 1;
  return e;
}

}  // namespace korvel::json
