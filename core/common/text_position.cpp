/*
 * Turns a byte offset into a TextPosition by walking the bytes before it; continuation bytes are
 * skipped, so index and column count UTF-8 characters. SourceText::position_of shifts the result
 * by where its piece starts.
 */
#include "korvel/common/text_position.h"

namespace korvel {

std::string TextPosition::describe() const {
  return "at char " + std::to_string(index) + " line " + std::to_string(line) + " column " +
         std::to_string(column);
}

TextPosition position_at(std::string_view text, uint64_t offset) {
  if (offset > text.size()) offset = text.size();
  TextPosition pos;
  for (uint64_t i = 0; i < offset; ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if ((c & 0xC0) == 0x80) continue;  // a continuation byte: same character
    ++pos.index;
    // In "\r\n" the "\r" adds a column and only the "\n" starts a new line.
    bool crlf = c == '\r' && i + 1 < text.size() && text[i + 1] == '\n';
    if (c == '\n' || (c == '\r' && !crlf)) {
      ++pos.line;
      pos.column = 0;
    } else {
      ++pos.column;
    }
  }
  return pos;
}

std::optional<TextPosition> SourceText::position_of(uint64_t offset) const {
  if (text.empty() || !holds(offset)) return std::nullopt;
  TextPosition at = position_at(text, offset - start.offset);
  at.index += start.index;
  at.line += start.lines;
  return at;
}

}  // namespace korvel
