#include "binding/int_digit_limit.h"

#include "binding/error.h"
#include "binding/ref.h"

namespace korvel::py {

uint64_t int_max_str_digits() {
  PyObject* get = PySys_GetObject("get_int_max_str_digits");  // borrowed
  if (get == nullptr) return 0;  // an interpreter without the limit
  Ref limit = require_ref(PyObject_CallNoArgs(get));
  long long value = PyLong_AsLongLong(limit.get());
  if (value == -1 && PyErr_Occurred()) throw PythonError{};
  return value > 0 ? static_cast<uint64_t>(value) : 0;
}

}  // namespace korvel::py
