// Raising the core's build failures as the module's exceptions.
#pragma once

#include <cstdint>

#include "korvel/tree/core_error.h"

namespace korvel::py {

/// Sets the exception for `error` (message in the current language) and
/// throws PythonError. `max_depth` is the limit in force.
[[noreturn]] void raise_core_error(const tree::CoreError& error, uint64_t max_depth);

}  // namespace korvel::py
