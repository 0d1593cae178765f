// YAML front matter of a Markdown text: the header between two delimiter
// lines at its start, and the body after it.
//
//     ---
//     title: Pre---Post        the header: «title: Pre---Post»
//     ---
//
//     # Body                   the body: «# Body»
//
// Leading white space is skipped (a byte order mark is no white space, so a
// text that starts with one has no front matter). The header opens with a
// line that is exactly «---» and closes at the next line that is exactly
// «---» or «...»; trailing spaces and tabs are allowed on both, and lines
// end at "\n" or "\r\n". A «---» inside a line is text: a value such as
// «Pre---Post» stays whole. The body is trimmed of white space at both
// ends, the header at its start only: a block scalar that ends the header
// keeps its last line break. A text without a closed header, or whose header is blank,
// keeps its delimiters: its body is the whole (left-trimmed) text.
#pragma once

#include <optional>
#include <string_view>

namespace korvel::front_matter {

struct Split {
  /// The header's text, from its first character on; none when the text has no front matter
  /// (the delimiters then stay in the body).
  std::optional<std::string_view> header;
  std::string_view body;
};

/// Splits `text` (views into it).
Split split_front_matter(std::string_view text);

}  // namespace korvel::front_matter
