// The interpreter's bound on decimal integer texts.
#pragma once

#include <cstddef>
#include <cstdint>

namespace korvel::py {

/// The most digits a decimal text may have to be converted to an int
/// (`sys.get_int_max_str_digits()`; 0: no limit), for an input of
/// `text_bytes` bytes. Read at every call, since a program may change it at
/// any time, except when the input is too short to hold an integer beyond
/// the smallest limit the interpreter accepts (then 0, at no cost). Must be
/// called attached; throws PythonError when sys fails.
uint64_t int_digit_limit_for(size_t text_bytes);

}  // namespace korvel::py
