#include "korvel/front_matter/front_matter.h"

#include "common/text_lines.h"
#include "korvel/schema/resolve.h"

namespace korvel::front_matter {

namespace {

using detail::Line;
using detail::line_at;

// A delimiter line: exactly `marker`, then spaces or tabs only.
bool is_delimiter(std::string_view line, std::string_view marker) {
  if (!line.starts_with(marker)) return false;
  return line.substr(marker.size()).find_first_not_of(" \t") == std::string_view::npos;
}

}  // namespace

Split split_front_matter(std::string_view text) {
  // Unicode white space ends, left; a byte order mark is not white space.
  const std::string_view trimmed = schema::trim_unicode_space(text);
  const size_t start = trimmed.empty() ? text.size() : trimmed.data() - text.data();
  const std::string_view rest = text.substr(start);
  Split none{std::nullopt, rest};
  if (rest.empty()) return none;
  const Line opening = line_at(rest, 0);
  // The opening line must end in a line break: a lone «---» has no header.
  if (!is_delimiter(opening.bytes, "---") || opening.next == rest.size()) return none;
  for (size_t at = opening.next; at < rest.size();) {
    const Line line = line_at(rest, at);
    if (is_delimiter(line.bytes, "---") || is_delimiter(line.bytes, "...")) {
      // The header keeps its trailing line breaks: a block scalar that ends
      // it keeps its last one.
      const std::string_view between = rest.substr(opening.next, at - opening.next);
      const std::string_view trimmed_header = schema::trim_unicode_space(between);
      if (trimmed_header.empty()) return none;
      Split split;
      split.header = between.substr(static_cast<size_t>(trimmed_header.data() - between.data()));
      split.body = schema::trim_unicode_space(rest.substr(line.next));
      return split;
    }
    at = line.next;
  }
  return none;
}

}  // namespace korvel::front_matter
