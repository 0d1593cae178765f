// The streaming writers of the YAML class: many documents taken one at a
// time from a Python iterable and written to a file object or a file, with
// memory bounded by one document's text and one batch of pending text.
#pragma once

#include "binding/compat.h"

namespace korvel::py {

/// YAML.dump_stream(file_obj, iterable, explicit_start=False,
/// explicit_end=False, sort_keys=False).
PyObject* yaml_dump_stream(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                           PyObject* kwnames);

/// YAML.dump_file(path, iterable, explicit_start=False, explicit_end=False,
/// sort_keys=False).
PyObject* yaml_dump_file(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                         PyObject* kwnames);

}  // namespace korvel::py
