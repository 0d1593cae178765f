// The lines of an error note: a source line under a line-number gutter, and
// a caret under one character of it, perhaps followed by a hint.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace korvel::diagnostics {

/// One place to show: the line that holds byte `offset` of `text`, whose
/// number in the whole input is `lineno`.
struct ExcerptPlace {
  std::string_view text;
  uint64_t offset = 0;
  uint64_t lineno = 1;
  std::string_view hint;
  /// False when the line was just shown for another place: only the caret
  /// line is added, under it.
  bool show_line = true;
};

/// Appends the two lines of `place` to `out` ("<gutter> | <line>\n" and
/// "<gutter> | <caret> <hint>\n"), the gutter `gutter_width` wide. The line
/// is shown with every character taking its terminal cells (control
/// characters and ill-formed bytes as U+FFFD, wide East Asian characters
/// padded with two spaces), and cut to a window around the caret when long.
void append_excerpt(std::string& out, const ExcerptPlace& place, size_t gutter_width);

}  // namespace korvel::diagnostics
