// Failure of a tree build, as a value.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "korvel/result.h"

namespace korvel::tree {

/// Why a build failed. The binding layer maps each kind to one exception
/// class: Parse -> YamlParseError, DuplicateKey -> YamlDuplicateKeyError,
/// MaxDepthExceeded -> YamlMaxDepthError.
struct CoreError {
  enum class Kind : uint8_t { Parse, DuplicateKey, MaxDepthExceeded };

  Kind kind = Kind::Parse;
  /// Parse: "YAML parse error: " + the parser's failure text.
  std::string message;
  /// DuplicateKey: the key's text (a Scalar) or its debug rendering.
  std::string key;
  /// MaxDepthExceeded: the limit in force.
  uint64_t max_depth = 0;

  static CoreError parse(std::string message) {
    CoreError e;
    e.kind = Kind::Parse;
    e.message = std::move(message);
    return e;
  }
  static CoreError duplicate_key(std::string key) {
    CoreError e;
    e.kind = Kind::DuplicateKey;
    e.key = std::move(key);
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
