/*
 * Builds and queries an index of line start offsets, so edits can map byte offsets to lines,
 * indents and whole-line spans. A splice state keeps one index of its base text, built on first
 * use. Without one, the index of `source` is rebuilt into the caller's `scratch` on each call.
 */
#include "korvel/edit/regions.h"

#include <algorithm>
#include <cstring>

namespace korvel::edit {

// Each entry after the first is the offset just past a '\n'. «a\nb\n» gives {0, 2, 4}, so text
// ending in a newline has a last entry equal to its size.
std::vector<uint64_t> build_line_index(std::string_view text) {
  std::vector<uint64_t> starts;
  // PERF: YAML lines are rarely shorter than 16 bytes, so this first guess
  // seldom has to grow.
  starts.reserve(text.size() / 16 + 1);
  starts.push_back(0);
  const char* const begin = text.data();
  const char* const end = begin + text.size();
  const char* p = begin;
  while (p < end) {
    const void* nl = std::memchr(p, '\n', static_cast<size_t>(end - p));
    if (nl == nullptr) break;
    p = static_cast<const char*>(nl) + 1;
    starts.push_back(static_cast<uint64_t>(p - begin));
  }
  return starts;
}

const std::vector<uint64_t>& ensure_line_index(SpliceState& splice) {
  if (!splice.line_starts) splice.line_starts = build_line_index(splice.base.view());
  return *splice.line_starts;
}

LineRegions edit_regions(std::optional<SpliceState>& splice, std::string_view source,
                         std::vector<uint64_t>& scratch) {
  if (splice) return LineRegions(splice->base.view(), ensure_line_index(*splice));
  scratch = build_line_index(source);
  return LineRegions(source, scratch);
}

size_t LineRegions::line_of(uint64_t o) const {
  // The greatest entry <= o; entry 0 is always 0, so there is one.
  auto it = std::upper_bound(starts_.begin(), starts_.end(), o);
  return static_cast<size_t>(it - starts_.begin()) - 1;
}

uint64_t LineRegions::line_start(uint64_t o) const { return starts_[line_of(o)]; }

uint64_t LineRegions::next_line_start(uint64_t o) const {
  const size_t line = line_of(o);
  // The last line ends at the text's size.
  return line + 1 < starts_.size() ? starts_[line + 1] : text_.size();
}

uint64_t LineRegions::line_indent(uint64_t o) const {
  const uint64_t start = line_start(o);
  uint64_t p = start;
  while (p < text_.size() && text_[p] == ' ') ++p;
  return p - start;
}

tree::SourceRange LineRegions::line_span(uint64_t s, uint64_t e) const {
  return tree::SourceRange{line_start(s), next_line_start(e)};
}

// Moves the start up over directly preceding lines whose first non-space byte is '#'. It stops at
// the first line that is blank or holds anything else.
uint64_t LineRegions::with_comment_lines(uint64_t s) const {
  size_t line = line_of(s);
  while (line > 0) {
    uint64_t p = starts_[line - 1];
    const uint64_t stop = starts_[line];
    while (p < stop && text_[p] == ' ') ++p;
    if (p == stop || text_[p] != '#') break;
    --line;
  }
  return starts_[line];
}

}  // namespace korvel::edit
