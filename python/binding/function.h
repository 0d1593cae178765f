// Declaring module functions: the fastcall signature and the method-table
// entry that goes with it.
#pragma once

#include "binding/compat.h"

namespace korvel::py {

using FastcallFunction = PyObject* (*)(PyObject* module, PyObject* const* args, Py_ssize_t nargs,
                                       PyObject* kwnames);

/// A METH_FASTCALL | METH_KEYWORDS method-table entry. `doc` starts with the
/// text signature ("name($module, /, a, b=1)\n--\n\n") so inspect.signature works.
inline PyMethodDef fastcall_method(const char* name, FastcallFunction function, const char* doc) {
  return {name, reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)(void)>(function)),
          METH_FASTCALL | METH_KEYWORDS, doc};
}

}  // namespace korvel::py
