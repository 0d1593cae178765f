#include "korvel/splice/layout_check.h"

namespace korvel::splice {

bool text_allows_splicing(std::string_view text) {
  return text.find('\r') == std::string_view::npos && !text.starts_with("\xEF\xBB\xBF");
}

void LayoutCheck::start_document() {
  depth_ = 0;
  deep_.clear();
  top_ = kRoot;
  checked_states_ = kCheckedStates;
  column_ = static_cast<uint64_t>(-2);
}

void LayoutCheck::check_node(const parser::Event& event) {
  if (event.type == parser::EventType::Alias) return fail();
  const std::string_view text = text_;
  const uint64_t offset = event.start.offset;
  const uint64_t hint = event.start.column;
  if (offset > text.size()) return fail();
  // PERF: the line starts `hint` bytes back when its start is ASCII, and
  // then a "\n" stands right before that point (any other byte there means
  // wider characters or a lone "\r" break). Otherwise the line is found by
  // scanning back.
  uint64_t line;
  if (hint <= offset && (hint == offset || text[offset - hint - 1] == '\n')) {
    line = offset - hint;
  } else {
    line = offset;
    while (line > 0 && text[line - 1] != '\n') --line;
  }
  if ((top_ & ~kValueNext) == kMapping) {
    if (offset - line != column_) fail();
    return;
  }
  const uint64_t dash = line + column_;
  // No break lies between the line start and the node, so when the "-" and
  // the byte after it come before the node the line's end need not be found.
  uint64_t line_end = offset;
  if (dash + 1 >= offset) {
    line_end = text.find('\n', line);
    if (line_end == std::string_view::npos) line_end = text.size();
  }
  if (dash >= line_end || text[dash] != '-' ||
      (dash + 1 < line_end && text[dash + 1] != ' ' && text[dash + 1] != '#')) {
    fail();
  }
}

}  // namespace korvel::splice
