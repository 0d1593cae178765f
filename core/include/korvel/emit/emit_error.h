// Failure of an emission, as a value.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "korvel/result.h"

namespace korvel::emit {

/// Why an emission failed. The emitter itself only ever produces
/// `MaxDepthExceeded`; `Internal` exists for callers that wrap it.
struct EmitError {
  enum class Kind : uint8_t { MaxDepthExceeded, Internal };

  Kind kind = Kind::Internal;
  /// MaxDepthExceeded: the limit in force.
  uint64_t max_depth = 0;
  /// Internal: what went wrong.
  std::string message;

  static EmitError max_depth_exceeded(uint64_t limit) {
    EmitError e;
    e.kind = Kind::MaxDepthExceeded;
    e.max_depth = limit;
    return e;
  }
  static EmitError internal(std::string msg) {
    EmitError e;
    e.kind = Kind::Internal;
    e.message = std::move(msg);
    return e;
  }

  /// "max depth exceeded (max=N)" or "internal-error: <message>". Callers
  /// match on the first form's prefix, so it must not change.
  std::string text() const {
    if (kind == Kind::MaxDepthExceeded) {
      return "max depth exceeded (max=" + std::to_string(max_depth) + ")";
    }
    return "internal-error: " + message;
  }
};

/// A value or an `EmitError`.
template <class T>
using EmitResult = Result<T, EmitError>;

}  // namespace korvel::emit
