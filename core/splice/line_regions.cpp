/*
 * Indexes the start offset of each line of a text and answers line questions from it.
 * build_line_index counts the "\n" bytes first, then records the byte after each as a line start,
 * and the first line starts after a UTF-8 byte order mark when there is one. LineRegions builds
 * that index on first use, keeps it in the slot `lazy_` points to, and finds a line by binary
 * search over it. uses_crlf and with_line_breaks detect CRLF text and put a "\r" back before each
 * "\n" that is written.
 */
#include "korvel/splice/line_regions.h"

#include <algorithm>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace korvel::splice {

namespace {

// Calls on_newline(offset) for every "\n" of `text`, in order.
template <class OnNewline>
void for_each_newline(std::string_view text, OnNewline&& on_newline) {
  const char* const begin = text.data();
  const size_t size = text.size();
  size_t i = 0;
#ifdef __SSE2__
  // PERF: sixteen bytes per step; short lines make a call per line costly.
  const __m128i newline = _mm_set1_epi8('\n');
  for (; i + 16 <= size; i += 16) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(begin + i));
    auto mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, newline)));
    while (mask != 0) {
      // ctz gives the lowest set bit, which is the first break left in the chunk, and clearing
      // that bit keeps the calls in text order.
      on_newline(i + static_cast<unsigned>(__builtin_ctz(mask)));
      mask &= mask - 1;
    }
  }
#endif
  // This covers the tail under sixteen bytes, or the whole text when SSE2 is not available.
  for (; i < size; ++i) {
    if (begin[i] == '\n') on_newline(i);
  }
}

}  // namespace

std::vector<uint64_t> build_line_index(std::string_view text) {
  // PERF: counting first sizes the index exactly; growing it instead copies
  // it into fresh pages several times over on large texts.
  size_t lines = 1;
  for_each_newline(text, [&](size_t) { ++lines; });
  std::vector<uint64_t> starts;
  starts.reserve(lines);
  starts.push_back(text.starts_with("\xEF\xBB\xBF") ? 3 : 0);
  for_each_newline(text, [&](size_t at) { starts.push_back(at + 1); });
  return starts;
}

bool uses_crlf(std::string_view text) {
  const size_t newline = text.find('\n');
  // Only the first break decides, so "a\r\nb\nc" counts as CRLF.
  return newline != std::string_view::npos && newline > 0 && text[newline - 1] == '\r';
}

std::string with_line_breaks(std::string lines, bool crlf) {
  if (!crlf || lines.find('\n') == std::string::npos) return lines;
  std::string out;
  out.reserve(lines.size() + lines.size() / 16 + 2);
  for (const char c : lines) {
    if (c == '\n') out.push_back('\r');
    out.push_back(c);
  }
  return out;
}

const std::vector<uint64_t>& ensure_line_index(SpliceState& splice) {
  if (!splice.line_starts) splice.line_starts = build_line_index(splice.base.view());
  return *splice.line_starts;
}

std::span<const uint64_t> LineRegions::starts() const {
  if (starts_.empty() && lazy_ != nullptr) {
    // The index is built at most once into *lazy_, and later calls read starts_.
    if (!*lazy_) *lazy_ = build_line_index(text_);
    starts_ = **lazy_;
  }
  return starts_;
}

size_t LineRegions::line_of(uint64_t o) const {
  // The greatest entry <= o; a byte of a byte order mark counts as the
  // first line's.
  const std::span<const uint64_t> starts = this->starts();
  auto it = std::upper_bound(starts.begin(), starts.end(), o);
  return it == starts.begin() ? 0 : static_cast<size_t>(it - starts.begin()) - 1;
}

uint64_t LineRegions::line_start(uint64_t o) const {
  return starts()[line_of(o)];
}

uint64_t LineRegions::next_line_start(uint64_t o) const {
  const size_t line = line_of(o);
  return line + 1 < starts().size() ? starts()[line + 1] : text_.size();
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

uint64_t LineRegions::with_comment_lines(uint64_t s, uint64_t floor) const {
  size_t line = line_of(s);
  // Steps back over lines at or past floor whose first non-space byte is "#"; a blank line or a
  // code line stops it.
  while (line > 0 && starts()[line - 1] >= floor) {
    uint64_t p = starts()[line - 1];
    const uint64_t stop = starts()[line];
    while (p < stop && text_[p] == ' ') ++p;
    if (p == stop || text_[p] != '#') break;
    --line;
  }
  return starts()[line];
}

}  // namespace korvel::splice
