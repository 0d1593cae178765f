/*
 * Decodes the UTF-8 message, replacing bad bytes, sets it on `cls` and throws; a failed decode
 * leaves its own error set instead.
 */
#include "binding/error.h"

namespace korvel::py {

void raise(PyObject* cls, std::string_view message) {
  Ref text = Ref::steal(
      PyUnicode_DecodeUTF8(message.data(), static_cast<Py_ssize_t>(message.size()), "replace"));
  if (text) PyErr_SetObject(cls, text.get());
  throw PythonError{};
}

}  // namespace korvel::py
