// Comment lines that an edited text would read as a block scalar's body.
//
// Design
// ------
// A block scalar's body runs over every following line indented at least as
// deep as its first one, comment lines included. Full-line comments that
// stood below other content become part of a block scalar's body when an
// edit writes one right above them, or removes the lines that stood between
// them and one:
//
//     «a: 1\n  # trail\n»   value of a written literal   «a: |-\n  x\n  # trail\n»
//
// reads "x\n# trail". Such comment lines keep their text but move left, to
// the indentation of the line that opens the block scalar, where they end
// its body instead. That changes lines no edit addressed; it is the lesser
// evil next to a comment turning into data. Comment lines already shallower
// than the body stay byte for byte.
//
// The block scalar is found from the text above the comment lines alone:
// going up over lines indented deeper than any line below them, the first
// one shallower that ends in a block scalar indicator («|», «>-», «|2+»...)
// opens it.
//
// Thread safety: pure functions of their arguments.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace korvel::splice {

/// Whether `after` (text that starts at a line start) opens with blank and
/// comment lines of which one is indented: only then may a block scalar
/// above take it in. Cheap; it reads no further than those lines.
bool opens_with_indented_comment_lines(std::string_view after);

/// The comment lines moved clear of a block scalar: the first `length`
/// bytes of `after` are to be replaced by `text`.
struct MovedCommentLines {
  uint64_t length = 0;
  std::string text;
};

/// When `before` (text ending with a line break) ends inside a block
/// scalar's body and the blank and comment lines `after` starts with would
/// continue it, those lines re-indented so that they end it instead;
/// nothing when they already do.
std::optional<MovedCommentLines> move_comment_lines_clear(std::string_view before,
                                                          std::string_view after);

}  // namespace korvel::splice
