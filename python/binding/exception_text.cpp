/*
 * Renders an exception as its type's qualified name and its str(), putting in placeholders and
 * clearing the errors of any step that fails.
 */
#include "binding/exception_text.h"

#include "binding/ref.h"

namespace korvel::py {

std::string exception_display_text(PyObject* exception) {
  std::string out = "<unknown>";
  if (Ref name = Ref::steal(PyType_GetQualName(Py_TYPE(exception)))) {
    if (const char* utf8 = PyUnicode_AsUTF8(name.get())) out = utf8;
  }
  // Clears an error from either name step, which leaves "<unknown>" in place.
  PyErr_Clear();
  out += ": ";
  Ref text = Ref::steal(PyObject_Str(exception));
  Py_ssize_t size = 0;
  const char* utf8 = text ? PyUnicode_AsUTF8AndSize(text.get(), &size) : nullptr;
  if (utf8 == nullptr) {
    PyErr_Clear();
    return out + "<exception str() failed>";
  }
  return out.append(utf8, static_cast<size_t>(size));
}

}  // namespace korvel::py
