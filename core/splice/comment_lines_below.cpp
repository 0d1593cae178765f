#include "korvel/splice/comment_lines_below.h"

#include <algorithm>

#include "common/text_lines.h"

namespace korvel::splice {

namespace {

using detail::Line;
using detail::line_at;

size_t indent_of(std::string_view line) {
  const size_t first = line.find_first_not_of(' ');
  return first == std::string_view::npos ? line.size() : first;
}

// White space only (a tab among it cannot stand in a block scalar's body).
bool is_blank(std::string_view line) {
  return line.find_first_not_of(" \t") == std::string_view::npos;
}

bool is_comment(std::string_view line) {
  const size_t first = line.find_first_not_of(" \t");
  return first != std::string_view::npos && line[first] == '#';
}

// Whether `line` (trimmed of a comment) ends in a block scalar indicator:
// «|» or «>», then at most a chomping sign and an indentation digit. Whether
// it names the indentation is in `explicit_indent`.
bool ends_in_indicator_token(std::string_view line, bool& explicit_indent) {
  while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
  const size_t space = line.find_last_of(" \t");
  const std::string_view token = space == std::string_view::npos ? line : line.substr(space + 1);
  if (token.empty() || token.size() > 3 || (token[0] != '|' && token[0] != '>')) return false;
  bool sign = false;
  explicit_indent = false;
  for (const char c : token.substr(1)) {
    if ((c == '-' || c == '+') && !sign) {
      sign = true;
    } else if (c >= '1' && c <= '9' && !explicit_indent) {
      explicit_indent = true;
    } else {
      return false;
    }
  }
  return true;
}

// The block scalar indicator a line ends with, before a comment. A « #» may
// stand inside a quoted key as well as start the comment, so every place
// the comment may start is tried: taking a line for an opener wrongly only
// moves comment lines left, where they stay comments.
bool ends_in_block_indicator(std::string_view line, bool& explicit_indent) {
  if (ends_in_indicator_token(line, explicit_indent)) return true;
  for (size_t at = 1; at < line.size(); ++at) {
    if (line[at] == '#' && (line[at - 1] == ' ' || line[at - 1] == '\t') &&
        ends_in_indicator_token(line.substr(0, at), explicit_indent)) {
      return true;
    }
  }
  return false;
}

// A line that holds a block scalar's header and nothing before it but
// node properties («  >», «  !t &a |-»).
bool indicator_alone(std::string_view line) {
  const size_t first = line.find_first_not_of(" \t");
  if (first == std::string_view::npos) return false;
  for (size_t at = first; at < line.size();) {
    const char c = line[at];
    if (c == '|' || c == '>') return true;
    if (c != '!' && c != '&') return false;
    const size_t space = line.find_first_of(" \t", at);
    if (space == std::string_view::npos) return false;
    at = line.find_first_not_of(" \t", space);
    if (at == std::string_view::npos) return false;
  }
  return false;
}

// The block scalar whose body `before` ends in: the indentation of the line
// that opens it, and the least indentation its body lines have.
//
// Lines of a body may look like openers themselves («  |»), and a body may
// stand left of its opener line («k:\n  >\n x»): every line that ends in an
// indicator and has all lines below it in its body is a candidate, and the
// highest one wins, as the others are lines of its body. The walk stops at a
// line of column 0 that opens nothing.
struct OpenBlock {
  size_t opener = 0;
  size_t body = 0;
};

std::optional<OpenBlock> block_scalar_ending(std::string_view before) {
  size_t shallowest = std::string_view::npos;  // of the lines below the one at hand
  size_t nearest_below = std::string_view::npos;
  std::optional<OpenBlock> found;
  size_t pos = before.size();
  while (pos > 0) {
    const size_t eol = pos - 1;
    const size_t found_break = eol == 0 ? std::string_view::npos : before.rfind('\n', eol - 1);
    const size_t start = found_break == std::string_view::npos ? 0 : found_break + 1;
    pos = start;
    std::string_view line = before.substr(start, eol - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (is_blank(line)) continue;
    const size_t indent = indent_of(line);
    bool explicit_indent = false;
    if (!is_comment(line) && ends_in_block_indicator(line, explicit_indent)) {
      // Without body lines, or with the indentation named, any line deeper
      // than the opener's parent may be the body: the opener's own line
      // when a key or a "-" stands on it; a line of the indicator alone
      // («k:\n  >») has its parent above, of unknown indentation, so any
      // indented line may be.
      const bool named = explicit_indent || nearest_below == std::string_view::npos;
      const size_t body = !named ? nearest_below : indicator_alone(line) ? 1 : indent + 1;
      if (shallowest == std::string_view::npos || shallowest >= body) {
        found = OpenBlock{indent, body};
      }
    } else if (indent == 0) {
      break;
    }
    shallowest = std::min(shallowest, indent);
    nearest_below = indent;
  }
  return found;
}

}  // namespace

bool opens_with_indented_comment_lines(std::string_view after) {
  for (size_t at = 0; at < after.size();) {
    const Line line = line_at(after, at);
    const bool blank = is_blank(line.bytes);
    if (!blank && !is_comment(line.bytes)) return false;
    if (!line.bytes.empty() && (line.bytes[0] == ' ' || line.bytes[0] == '\t')) return true;
    at = line.next;
  }
  return false;
}

std::optional<MovedCommentLines> move_comment_lines_clear(std::string_view before,
                                                          std::string_view after) {
  if (before.empty() || before.back() != '\n' || !opens_with_indented_comment_lines(after)) {
    return std::nullopt;
  }
  const auto block = block_scalar_ending(before);
  if (!block) return std::nullopt;
  std::string moved;
  size_t changed_to = 0;  // in `after`: the end of the last line changed
  size_t moved_size = 0;  // the size of `moved` there
  bool in_body = true;    // no comment line has ended the body yet
  bool moving = false;    // the first comment line had to move
  for (size_t at = 0; at < after.size();) {
    const Line line = line_at(after, at);
    const bool blank = is_blank(line.bytes);
    if (!blank && !is_comment(line.bytes)) break;
    const std::string_view ending =
        after.substr(at + line.bytes.size(), line.next - at - line.bytes.size());
    const size_t indent = indent_of(line.bytes);
    bool changed = false;
    if (blank) {
      // Spaces beyond the body's indentation would be a line of its text,
      // and a tab cannot start one at all.
      const bool tab = line.bytes.find('\t') != std::string_view::npos;
      if (in_body && (line.bytes.size() > block->body || tab)) {
        moved.append(ending);
        changed = true;
      }
    } else {
      // The first comment line shallower than the body ends it; the lines
      // after it are comments wherever they stand. One that had to move
      // takes along those below it that stood as deep.
      if (in_body) moving = indent >= block->body;
      in_body = false;
      if (moving && indent >= block->body) {
        // Left of the body, which may stand left of its opener.
        moved.append(std::min(block->opener, block->body > 0 ? block->body - 1 : 0), ' ');
        moved.append(line.bytes.substr(indent));
        moved.append(ending);
        changed = true;
      }
    }
    if (changed) {
      changed_to = line.next;
      moved_size = moved.size();
    } else {
      moved.append(after.substr(at, line.next - at));
    }
    at = line.next;
  }
  if (changed_to == 0) return std::nullopt;
  moved.resize(moved_size);
  return MovedCommentLines{changed_to, std::move(moved)};
}

}  // namespace korvel::splice
