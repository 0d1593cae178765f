// How errors cross the boundary between C++ and CPython.
//
// Inside the binding code a failed C API call throws `PythonError`, which
// means "a Python exception is already set". Every entry point runs its body
// through `guarded`, the single place that turns C++ exceptions into Python
// ones, so nothing can unwind into the interpreter or end the process.
#pragma once

#include <new>
#include <stdexcept>

#include "binding/ref.h"

namespace korvel::py {

/// Thrown after a C API call failed and left its exception set.
struct PythonError {};

/// Throws PythonError when `obj` is null (a failed C API call).
inline PyObject* require(PyObject* obj) {
  if (obj == nullptr) throw PythonError{};
  return obj;
}
inline Ref require_ref(PyObject* obj) {
  return Ref::steal(require(obj));
}
inline int require_status(int status) {
  if (status < 0) throw PythonError{};
  return status;
}

/// Sets `cls` with `message` (UTF-8) and throws PythonError.
[[noreturn]] void raise(PyObject* cls, std::string_view message);

/// Runs `body` and converts any escaping C++ exception into the matching
/// Python exception; returns `failure` in that case.
template <class R, class Body>
R guarded(R failure, Body&& body) noexcept {
  try {
    return body();
  } catch (const PythonError&) {
  } catch (const std::bad_alloc&) {
    PyErr_NoMemory();
  } catch (const std::exception& e) {
    PyErr_Format(PyExc_SystemError, "korvel internal error: %s", e.what());
  } catch (...) {
    PyErr_SetString(PyExc_SystemError, "korvel internal error");
  }
  return failure;
}

template <class Body>
PyObject* guarded(Body&& body) noexcept {
  return guarded<PyObject*>(nullptr, [&]() -> PyObject* { return body(); });
}

}  // namespace korvel::py
