// The interpreter's bound on decimal integer texts.
#pragma once

#include <cstdint>

namespace korvel::py {

/// The most digits a decimal text may have to be converted to an int
/// (`sys.get_int_max_str_digits()`; 0: no limit). Read at every call, since a
/// program may change it at any time. Must be called attached; throws
/// PythonError when sys fails.
uint64_t int_max_str_digits();

}  // namespace korvel::py
