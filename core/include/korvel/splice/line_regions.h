// Line regions: the byte ranges edits replace, found by lines.
//
// Design
// ------
// Spliced edits that rewrite entries work on whole lines: a changed pair
// becomes the lines from its key to the end of its value, a deleted item
// takes the full-line comments directly above it along (but never a line of
// the content before it: a block scalar's lines may look like comments). All
// of it is computed from a line index: the first line's start and every
// offset directly following a "\n", in order. The index is built at most once
// per period of splice mode, on the first lookup, and every lookup is a
// binary search over it.
//
//     text «a: 1\n# note\nb: 2\n»        index 0, 5, 12, 17
//     line_start(14)        = 12         next_line_start(14)   = 17
//     line_span(0, 3)       = [0, 5)     with_comment_lines(12, 0) = 5
//                                        with_comment_lines(12, 6) = 12
//
// Offsets handed to the helpers are byte offsets into the text the index was
// built from; an offset past the end counts as lying on the last line. Note
// that `next_line_start(o)` takes the line that holds byte o: for a node
// range that ends just after a "\n", pass the offset of that "\n" to stay on
// the node's last line.
//
// Thread safety: `LineRegions` only reads; it borrows the text and the index,
// which must outlive it and must not change while it is used.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "korvel/splice/splice_state.h"
#include "korvel/tree/tree.h"

namespace korvel::splice {

/// The line index of `text`: the start of its first line (0, or the offset
/// after a byte order mark, which belongs to no line) and each offset that
/// follows a "\n", in one pass.
std::vector<uint64_t> build_line_index(std::string_view text);

/// Whether `text` ends its lines with "\r\n" (as its first line break does):
/// lines an edit writes into it then end the same way.
bool uses_crlf(std::string_view text);

/// `lines` with each "\n" written "\r\n" when `crlf` (an emitted fragment
/// has no "\r" before a line break of its own).
std::string with_line_breaks(std::string lines, bool crlf);

/// The line index of the splice state's base, built on first use and kept in
/// the state until splice mode ends.
const std::vector<uint64_t>& ensure_line_index(SpliceState& splice);

class LineRegions {
 public:
  /// `line_starts` must be the line index of `text` (`build_line_index`).
  LineRegions(std::string_view text, std::span<const uint64_t> line_starts)
      : text_(text), starts_(line_starts) {}
  /// The index is built into `index` on the first lookup, unless it holds
  /// one already (PERF: an edit of a value in its own bytes needs none).
  LineRegions(std::string_view text, std::optional<std::vector<uint64_t>>& index)
      : text_(text), lazy_(&index) {}

  std::string_view text() const { return text_; }

  /// Start of the line holding byte `o`.
  uint64_t line_start(uint64_t o) const;
  /// Start of the line after the one holding byte `o`; the text length when
  /// `o` is on the last line.
  uint64_t next_line_start(uint64_t o) const;
  /// Number of " " bytes at the start of the line holding byte `o`.
  uint64_t line_indent(uint64_t o) const;
  /// Whole lines from the line of `s` through the line of `e`, including the
  /// latter's line break (if it has one).
  tree::SourceRange line_span(uint64_t s, uint64_t e) const;
  /// `line_start(s)`, moved up over the lines directly above that are
  /// full-line comments (spaces, then "#") and start at or after `floor`. A
  /// blank line or any other line stops the move, and so does `floor`: the
  /// end of the content before the entry at `s`, below which a line that
  /// looks like a comment may be content (of a block scalar, or of a quoted
  /// scalar over several lines). The text alone cannot tell; the tree can
  /// (`EditFrame::content_end_before`).
  uint64_t with_comment_lines(uint64_t s, uint64_t floor) const;

 private:
  // Position in `starts_` of the line holding byte `o`.
  size_t line_of(uint64_t o) const;

  std::span<const uint64_t> starts() const;

  std::string_view text_;
  mutable std::span<const uint64_t> starts_;  // empty until built
  std::optional<std::vector<uint64_t>>* lazy_ = nullptr;
};

}  // namespace korvel::splice
