// Method table of the streaming module functions (`parse_stream`,
// `safe_load_iter`); ends with a null sentinel entry.
#pragma once

#include "binding/compat.h"

namespace korvel::py {

extern PyMethodDef kStreamFunctions[];

/// `safe_load_iter(source, schema='core', max_depth=1000,
/// allow_duplicate_keys=False)`.
PyObject* safe_load_iter(PyObject* module, PyObject* const* args, Py_ssize_t nargs,
                         PyObject* kwnames);

}  // namespace korvel::py
