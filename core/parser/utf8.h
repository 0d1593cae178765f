// UTF-8 validation of the input, including YAML's printable-character rule.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "common/utf8_encode.h"
#include "korvel/parser/parse_error.h"

namespace korvel::parser::detail {

struct Utf8Check {
  size_t valid = 0;                ///< bytes from the start that are valid
  std::optional<ErrorCode> error;  ///< set when the byte at `valid` is invalid
  bool ascii = true;               ///< no byte >= 0x80 in the valid part
};

/// Checks `n` bytes. When `at_end` is false an incomplete sequence at the end
/// is not an error: `valid` stops before it so the caller can wait for more.
Utf8Check check_utf8(const char* p, size_t n, bool at_end);

using korvel::detail::append_utf8;

}  // namespace korvel::parser::detail
