#include "binding/int_digit_limit.h"

#include <atomic>

#include "binding/error.h"
#include "binding/ref.h"

namespace korvel::py {

namespace {

// sys.set_int_max_str_digits refuses limits from 1 to 639.
constexpr size_t kSmallestLimit = 640;

// sys.get_int_max_str_digits, looked up once: the builtin reads the
// interpreter's current limit. A second thread racing on the first lookup
// keeps its own reference alive forever (one object, once).
PyObject* limit_getter() {
  static std::atomic<PyObject*> cached{nullptr};
  PyObject* getter = cached.load(std::memory_order_acquire);
  if (getter != nullptr) return getter;
  Ref sys = require_ref(PyImport_ImportModule("sys"));
  Ref found = require_ref(PyObject_GetAttrString(sys.get(), "get_int_max_str_digits"));
  PyObject* expected = nullptr;
  if (cached.compare_exchange_strong(expected, found.get(), std::memory_order_acq_rel)) {
    return found.release();
  }
  return expected;
}

}  // namespace

uint64_t int_digit_limit_for(size_t text_bytes) {
  if (text_bytes <= kSmallestLimit) return 0;
  Ref limit = require_ref(PyObject_CallNoArgs(limit_getter()));
  long long value = PyLong_AsLongLong(limit.get());
  if (value == -1 && PyErr_Occurred()) throw PythonError{};
  return value > 0 ? static_cast<uint64_t>(value) : 0;
}

}  // namespace korvel::py
