// Failure of a tree build, as a value.
//
// A build fails in one of three kinds, each raised as its own exception class
// by the binding layer. The error carries data, never a finished message: a
// parse failure keeps the parser's code and position (parse_error.h), and the
// binding composes the user's text from them when it raises. For the text
// "a: 'x" the build fails with kind Parse, source Parser, code UNCLOSED_QUOTE
// at offset 3; the user reads
// "YAML parse error: unclosed quote at char 3 line 1 column 3".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "korvel/parser/parse_error.h"
#include "korvel/result.h"

namespace korvel::tree {

/// Why a build failed. The binding layer maps each kind to one exception
/// class: Parse -> YamlParseError, DuplicateKey -> YamlDuplicateKeyError,
/// MaxDepthExceeded -> YamlMaxDepthError.
struct CoreError {
  enum class Kind : uint8_t { Parse, DuplicateKey, MaxDepthExceeded };
  /// Parse only: what failed.
  enum class ParseSource : uint8_t {
    /// The parser: `parser_error` holds its code and position.
    Parser,
    /// The builder met a scalar, comment or name of 4 GiB or more (tree
    /// texts have 32-bit lengths); no position.
    TextTooLarge,
    /// A caller outside the load path with a failure of its own, whose whole
    /// text is `detail`.
    Detail,
    /// The builder refused a scalar's value (a decimal integer with more
    /// digits than the options allow): `detail` says what and where.
    Value,
  };

  Kind kind = Kind::Parse;
  ParseSource source = ParseSource::Parser;
  /// Parse from the parser: its code, mark and (I/O failures) detail; from
  /// ParseSource::Value, the mark of the refused scalar.
  parser::ParseError parser_error;
  /// Parse from ParseSource::Detail: the text shown as it is.
  std::string detail;
  /// DuplicateKey: the key's text (a Scalar) or its flow text (emit/key_text.h).
  std::string key;
  /// DuplicateKey: byte offsets of the repeated key and of the key it
  /// repeats, where the text holds them (an alias key has no place).
  std::optional<uint64_t> key_offset;
  std::optional<uint64_t> first_key_offset;
  /// MaxDepthExceeded: the limit in force.
  uint64_t max_depth = 0;

  /// Parse from the parser: the code and the byte offset where it gave up.
  parser::ErrorCode code() const { return parser_error.code; }
  uint64_t offset() const { return parser_error.mark.offset; }

  static CoreError from_parser(parser::ParseError error) {
    CoreError e;
    e.kind = Kind::Parse;
    e.source = ParseSource::Parser;
    e.parser_error = std::move(error);
    return e;
  }
  static CoreError text_too_large() {
    CoreError e;
    e.kind = Kind::Parse;
    e.source = ParseSource::TextTooLarge;
    return e;
  }
  /// A parse failure known only as text (`ParseSource::Detail`).
  static CoreError parse(std::string detail) {
    CoreError e;
    e.kind = Kind::Parse;
    e.source = ParseSource::Detail;
    e.detail = std::move(detail);
    return e;
  }
  /// A scalar's value refused by the builder (`ParseSource::Value`): what
  /// was refused, and where the scalar starts.
  static CoreError refused_value(std::string detail, parser::Mark at) {
    CoreError e;
    e.kind = Kind::Parse;
    e.source = ParseSource::Value;
    e.detail = std::move(detail);
    e.parser_error.mark = at;
    return e;
  }
  static CoreError duplicate_key(std::string key, std::optional<uint64_t> key_offset = {},
                                 std::optional<uint64_t> first_key_offset = {}) {
    CoreError e;
    e.kind = Kind::DuplicateKey;
    e.key = std::move(key);
    e.key_offset = key_offset;
    e.first_key_offset = first_key_offset;
    return e;
  }
  static CoreError max_depth_exceeded(uint64_t limit) {
    CoreError e;
    e.kind = Kind::MaxDepthExceeded;
    e.max_depth = limit;
    return e;
  }
};

/// A value or a `CoreError`.
template <class T>
using CoreResult = Result<T, CoreError>;

}  // namespace korvel::tree
