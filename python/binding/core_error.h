// Raising the core's build failures as the module's exceptions.
#pragma once

#include <cstdint>

#include "korvel/tree/core_error.h"

namespace korvel::py {

/// Sets the exception for `error` and throws PythonError. The text is made
/// here from the error's data: duplicate-key and depth messages in the
/// current language, parse failures in English from the parser's code and
/// position ("YAML parse error: <text> at char N line L column C").
/// `max_depth` is the limit in force.
[[noreturn]] void raise_core_error(const tree::CoreError& error, uint64_t max_depth);

}  // namespace korvel::py
