// Tokens passed from the scanner to the event parser.
#pragma once

#include <cstdint>
#include <string_view>

#include "korvel/parser/event.h"

namespace korvel::parser::detail {

enum class TokenType : uint8_t {
  StreamStart,
  StreamEnd,
  VersionDirective,  // value = "1.2"
  TagDirective,      // handle, value = prefix
  ReservedDirective,
  DocumentStart,
  DocumentEnd,
  BlockSequenceStart,
  BlockMappingStart,
  BlockEnd,
  FlowSequenceStart,
  FlowSequenceEnd,
  FlowMappingStart,
  FlowMappingEnd,
  BlockEntry,
  FlowEntry,
  Key,
  Value,
  Alias,   // value = name
  Anchor,  // value = name
  Tag,     // handle as written ("!", "!!", "!x!", empty for verbatim), value = suffix
  Scalar,
};

struct Token {
  Token() = default;
  Token(TokenType t, const Mark& s, const Mark& e) : type(t), start(s), end(e) {}

  TokenType type = TokenType::StreamStart;
  ScalarStyle style = ScalarStyle::Plain;
  Chomping chomping = Chomping::Clip;
  bool in_source = false;  ///< `value` is a view into the whole-text input
  Mark start;
  Mark end;
  std::string_view value;
  std::string_view handle;
  /// Comments scanned before this token: indices into the scanner's comment
  /// list, released by the parser next to the event this token produces.
  uint64_t comment_begin = 0;
  uint32_t comment_count = 0;
  // PERF: a power-of-two size keeps the queue's size and index arithmetic
  // to shifts (the queue is checked on every token).
  unsigned char padding_[12];
};
static_assert(sizeof(Token) == 128);

struct CommentRecord {
  std::string_view text;
  Mark start;
  Mark end;
  bool inline_comment = false;
};

}  // namespace korvel::parser::detail
