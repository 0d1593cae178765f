#include "diagnostics/source_excerpt.h"

#include <algorithm>
#include <vector>

#include "common/utf8_decode.h"
#include "common/utf8_encode.h"

namespace korvel::diagnostics {

namespace {

// Beyond this many characters a line is shown as a window around the caret:
// a minified file may be one line of megabytes.
constexpr size_t kWindowBefore = 50;
constexpr size_t kWindowChars = 100;

bool is_line_break(char c) {
  return c == '\n' || c == '\r';
}

// Code points a terminal draws two cells wide (the common East Asian wide
// and full-width blocks, and emoji), so the caret lines up under them.
bool is_wide(uint32_t cp) {
  return (cp >= 0x1100 && cp <= 0x115F) || (cp >= 0x2E80 && cp <= 0x303E) ||
         (cp >= 0x3041 && cp <= 0xA4CF) || (cp >= 0xAC00 && cp <= 0xD7A3) ||
         (cp >= 0xF900 && cp <= 0xFAFF) || (cp >= 0xFE30 && cp <= 0xFE4F) ||
         (cp >= 0xFF00 && cp <= 0xFF60) || (cp >= 0xFFE0 && cp <= 0xFFE6) ||
         (cp >= 0x1F300 && cp <= 0x1F64F) || (cp >= 0x1F900 && cp <= 0x1F9FF) ||
         (cp >= 0x20000 && cp <= 0x3FFFD);
}

// Characters that would not show as one visible cell: controls (a tab stays,
// and lines up the same above and below), line and paragraph separators,
// the byte order mark and other zero-width format characters.
bool shown_as_replacement(uint32_t cp) {
  return (cp < 0x20 && cp != '\t') || (cp >= 0x7F && cp <= 0x9F) || cp == 0x2028 || cp == 0x2029 ||
         cp == 0xFEFF || (cp >= 0x200B && cp <= 0x200F);
}

// One character as shown: the code point printed, and what stands under it
// before the caret (a tab under a tab, else one space per cell).
struct Shown {
  uint32_t cp;
  uint8_t cells;
};

std::vector<Shown> shown_characters(std::string_view line) {
  std::vector<Shown> out;
  const auto* p = reinterpret_cast<const unsigned char*>(line.data());
  size_t i = 0;
  while (i < line.size()) {
    detail::Utf8Char c = detail::decode_utf8(p + i, line.size() - i);
    const uint32_t cp = c.ok() && !shown_as_replacement(c.cp) ? c.cp : 0xFFFD;
    out.push_back(Shown{cp, static_cast<uint8_t>(is_wide(cp) ? 2 : 1)});
    i += c.length;
  }
  return out;
}

void append_blank(std::string& out, const Shown& shown) {
  if (shown.cp == '\t') {
    out.push_back('\t');
  } else {
    out.append(shown.cells, ' ');
  }
}

}  // namespace

void append_excerpt(std::string& out, const ExcerptPlace& place, size_t gutter_width) {
  std::string_view text = place.text;
  const size_t at = static_cast<size_t>(std::min<uint64_t>(place.offset, text.size()));
  size_t begin = at;
  while (begin > 0 && !is_line_break(text[begin - 1])) --begin;
  size_t end = at;
  while (end < text.size() && !is_line_break(text[end])) ++end;
  // A place on a line break (a failure at a line's end) shows after the
  // line's last character.
  std::vector<Shown> line = shown_characters(text.substr(begin, end - begin));
  size_t caret = shown_characters(text.substr(begin, at - begin)).size();

  size_t from = 0;
  size_t to = line.size();
  if (line.size() > kWindowChars) {
    from = caret > kWindowBefore ? caret - kWindowBefore : 0;
    to = std::min(line.size(), from + kWindowChars);
  }
  const std::string number = std::to_string(place.lineno);
  const size_t width = std::max(gutter_width, number.size());
  if (place.show_line) {
    out.push_back(' ');
    out.append(width - number.size(), ' ');
    out.append(number);
    out.append(" | ");
    if (from > 0) out.append("\u2026");
    for (size_t i = from; i < to; ++i) detail::append_utf8(out, line[i].cp);
    if (to < line.size()) out.append("\u2026");
    out.push_back('\n');
  }
  out.append(width + 1, ' ');
  out.append(" | ");
  if (from > 0) out.push_back(' ');
  for (size_t i = from; i < caret && i < to; ++i) append_blank(out, line[i]);
  out.push_back('^');
  if (!place.hint.empty()) {
    out += ' ';
    out += place.hint;
  }
  out += '\n';
}

}  // namespace korvel::diagnostics
