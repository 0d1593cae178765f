// The strict JSON reader.
//
// Accepts exactly one JSON value (RFC 8259), optionally surrounded by JSON
// white space (space, tab, line feed, carriage return); nothing else may
// follow. No extensions: no comments, no trailing commas, no NaN, no
// leading "+" or zeros, no byte order mark. Input must be UTF-8; invalid
// UTF-8 inside a string is refused ("invalid unicode code point"), outside a
// string any non-ASCII byte is a syntax error anyway.
//
// The reader is iterative: containers live on an explicit stack, so the C
// stack does not grow with the input. Nesting is limited to
// `kMaxNesting` open containers; the "[" or "{" that would open one more
// fails with RECURSION_LIMIT_EXCEEDED.
//
// Integers are exact, however long. Other numbers are decoded with correct
// rounding (std::from_chars). A fraction or exponent whose magnitude exceeds
// the double range fails with NUMBER_OUT_OF_RANGE; one too small to represent
// becomes a zero of its sign.
//
// Thread safety: `parse` has no shared state; run it concurrently at will.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>

#include "korvel/json/document.h"
#include "korvel/json/parse_error.h"
#include "korvel/result.h"

namespace korvel::json {

/// The deepest nesting of arrays and objects the reader accepts.
inline constexpr size_t kMaxNesting = 128;

/// A parsed document or the reader's failure.
using ParseResult = Result<Document, ParseError>;

/// Parses `text` as one JSON value. The result does not refer to `text`. An
/// integer of more than `max_integer_digits` digits (0: no limit) fails with
/// INTEGER_TOO_LONG at its first character: hosts bound the digits they
/// convert to binary integers, as decimal conversion costs more than linear
/// time.
[[nodiscard]] ParseResult parse(std::string_view text, uint64_t max_integer_digits = 0);

}  // namespace korvel::json
