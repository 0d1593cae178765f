// A heap type made once per process and kept for its lifetime.
#pragma once

#include <atomic>

#include "binding/compat.h"

namespace korvel::py {

/// The type `spec` describes, made on the first call and kept in `slot`:
/// published with a compare-and-swap, which never blocks (a thread that loses
/// the race drops its own copy, which nobody saw). Null with an exception set
/// when the type cannot be made. Attached only.
inline PyObject* type_once(std::atomic<PyObject*>& slot, PyType_Spec& spec) {
  if (PyObject* existing = slot.load(std::memory_order_acquire)) return existing;
  PyObject* candidate = PyType_FromSpec(&spec);
  if (candidate == nullptr) return nullptr;
  PyObject* seen = nullptr;
  if (!slot.compare_exchange_strong(seen, candidate, std::memory_order_acq_rel,
                                    std::memory_order_acquire)) {
    Py_DECREF(candidate);
    return seen;
  }
  return candidate;
}

}  // namespace korvel::py
