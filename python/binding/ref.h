// Owned Python references with explicit ownership transfer.
//
//   Ref r = Ref::steal(PyUnicode_FromString("x"));   // takes a new reference
//   Ref b = Ref::borrow(obj);                          // increfs a borrowed one
//   return r.release();                                // hands ownership back to CPython
#pragma once

#include <utility>

#include "binding/compat.h"

namespace korvel::py {

class Ref {
 public:
  Ref() = default;
  static Ref steal(PyObject* obj) { return Ref(obj); }
  static Ref borrow(PyObject* obj) {
    Py_XINCREF(obj);
    return Ref(obj);
  }
  Ref(const Ref& other) : obj_(other.obj_) { Py_XINCREF(obj_); }
  Ref(Ref&& other) noexcept : obj_(std::exchange(other.obj_, nullptr)) {}
  Ref& operator=(Ref other) noexcept {
    std::swap(obj_, other.obj_);
    return *this;
  }
  ~Ref() { Py_XDECREF(obj_); }

  PyObject* get() const { return obj_; }
  /// Gives up ownership: the caller now owns the reference.
  [[nodiscard]] PyObject* release() { return std::exchange(obj_, nullptr); }
  explicit operator bool() const { return obj_ != nullptr; }

 private:
  explicit Ref(PyObject* obj) : obj_(obj) {}
  PyObject* obj_ = nullptr;
};

}  // namespace korvel::py
