// Shims for the C API functions that arrived in 3.13, so the same code builds
// for GIL interpreters from 3.11 on. Below 3.13 there is always a GIL, so a
// borrowed reference followed by an incref cannot race with another thread.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#if PY_VERSION_HEX < 0x030D0000
static inline int PyDict_GetItemRef(PyObject* dict, PyObject* key, PyObject** result) {
  PyObject* item = PyDict_GetItemWithError(dict, key);
  if (item != nullptr) {
    *result = Py_NewRef(item);
    return 1;
  }
  *result = nullptr;
  return PyErr_Occurred() ? -1 : 0;
}

static inline PyObject* PyList_GetItemRef(PyObject* list, Py_ssize_t index) {
  PyObject* item = PyList_GetItem(list, index);
  Py_XINCREF(item);
  return item;
}

static inline int PyUnicode_EqualToUTF8AndSize(PyObject* unicode, const char* str,
                                               Py_ssize_t size) {
  Py_ssize_t len = 0;
  const char* utf8 = PyUnicode_AsUTF8AndSize(unicode, &len);
  if (utf8 == nullptr) {
    PyErr_Clear();
    return 0;
  }
  return len == size && memcmp(utf8, str, static_cast<size_t>(size)) == 0;
}
#endif

#if PY_VERSION_HEX < 0x030C0000
static inline PyObject* PyErr_GetRaisedException() {
  PyObject *type, *value, *traceback;
  PyErr_Fetch(&type, &value, &traceback);
  PyErr_NormalizeException(&type, &value, &traceback);
  if (value != nullptr && traceback != nullptr) PyException_SetTraceback(value, traceback);
  Py_XDECREF(type);
  Py_XDECREF(traceback);
  return value;
}
static inline void PyErr_SetRaisedException(PyObject* exc) {
  if (exc == nullptr) {
    PyErr_Clear();
    return;
  }
  PyErr_Restore(Py_NewRef(reinterpret_cast<PyObject*>(Py_TYPE(exc))), exc,
                PyException_GetTraceback(exc));
}
#endif
