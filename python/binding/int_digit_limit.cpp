#include "binding/int_digit_limit.h"

#include "binding/error.h"
#include "binding/ref.h"

namespace korvel::py {

uint64_t int_max_str_digits() {
  // Strong references throughout: sys attributes may be replaced by any thread.
  Ref sys = require_ref(PyImport_ImportModule("sys"));
  Ref name = require_ref(PyUnicode_FromString("get_int_max_str_digits"));
  Ref limit = require_ref(PyObject_CallMethodNoArgs(sys.get(), name.get()));
  long long value = PyLong_AsLongLong(limit.get());
  if (value == -1 && PyErr_Occurred()) throw PythonError{};
  return value > 0 ? static_cast<uint64_t>(value) : 0;
}

}  // namespace korvel::py
