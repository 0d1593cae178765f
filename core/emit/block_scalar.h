// Literal and folded scalars (private to the emitter).
//
// A block scalar is written with the header its node asks for whenever that
// reads back as the same text. Otherwise the nearest form that does:
//   - the chomping indicator follows the text's trailing line breaks when the
//     stored one would add or drop some;
//   - a folded scalar whose line breaks would fold into spaces is written
//     literal;
//   - a first line starting with white space gets an indentation indicator;
//   - a text holding a carriage return or a control character, or needing
//     an indicator where none can be written, is written double-quoted.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "korvel/emit/indent_cache.h"
#include "korvel/style.h"

namespace korvel::emit::detail {

struct BlockScalarPlan {
  enum class Form : uint8_t { Literal, Folded, DoubleQuoted };
  Form form = Form::Literal;
  Chomping chomping = Chomping::Clip;
  /// The header carries an indentation indicator (the body's offset from
  /// the enclosing collection's column).
  bool indicator = false;
};

/// Chooses the form for `text` stored as `style` (Literal or Folded) with
/// `chomping`. `indicator_limit` is the indentation indicator the body would
/// need (1..9), or 0 when no indicator can be written there.
BlockScalarPlan plan_block_scalar(std::string_view text, ScalarStyle style, Chomping chomping,
                                  size_t indicator_limit);

/// "|" or ">", the indentation indicator when planned, the chomping indicator.
void write_block_header(std::string& out, const BlockScalarPlan& plan, size_t indicator);

/// The body: each line of `text` on its own line, non-empty lines indented
/// by `indent`, empty lines empty. No line break after the last line. The
/// empty text has no lines at all: the caller writes no line break after the
/// header then.
void write_block_body(std::string& out, IndentCache& indents, std::string_view text, size_t indent);

}  // namespace korvel::emit::detail
