// The lines of a text, one at a time.
#pragma once

#include <cstddef>
#include <string_view>

namespace korvel::detail {

/// One line of a text: its bytes without the line break ("\n" or "\r\n"),
/// and where the next line starts (the text's end on the last line).
struct Line {
  std::string_view bytes;
  size_t next = 0;
};

/// The line that starts at `at`.
inline Line line_at(std::string_view text, size_t at) {
  size_t eol = text.find('\n', at);
  const size_t next = eol == std::string_view::npos ? text.size() : eol + 1;
  if (eol == std::string_view::npos) eol = text.size();
  std::string_view bytes = text.substr(at, eol - at);
  if (!bytes.empty() && bytes.back() == '\r') bytes.remove_suffix(1);
  return {bytes, next};
}

}  // namespace korvel::detail
