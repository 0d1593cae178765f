// NumPy arrays as YAML, read through the buffer protocol (no NumPy headers:
// NumPy stays an optional run-time dependency).
#pragma once

#include <string>

#include "binding/compat.h"

namespace korvel::py {

/// When `obj` is a NumPy array (NumPy already imported) of booleans, 8- to
/// 64-bit integers or 32/64-bit floats, appends it as nested block sequences
/// with the root at `column` and returns true. Returns false, writing
/// nothing, for anything else. Elements are converted detached.
bool append_numpy_array(std::string& out, PyObject* obj, size_t column);

}  // namespace korvel::py
