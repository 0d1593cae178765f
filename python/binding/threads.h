// Thread-state helpers: detaching around pure C++ work, per-object critical
// sections, and the never-waiting shared/exclusive access counter that guards
// our own objects.
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

#include "binding/compat.h"

namespace korvel::py {

/// Detaches the calling thread from the interpreter for its lifetime. While
/// detached no C API call, refcount change or PyErr_* is allowed; only memory
/// pinned beforehand may be read.
class Detached {
 public:
  Detached() : state_(PyEval_SaveThread()) {}
  ~Detached() { PyEval_RestoreThread(state_); }
  Detached(const Detached&) = delete;
  Detached& operator=(const Detached&) = delete;

 private:
  PyThreadState* state_;
};

/// Runs `work` detached and returns its result. C++ exceptions thrown by
/// `work` are carried across and rethrown once the thread is attached again.
template <class Work>
auto run_detached(Work&& work) -> decltype(work()) {
  std::exception_ptr failure;
  using Result = decltype(work());
  if constexpr (std::is_void_v<Result>) {
    {
      Detached detached;
      try {
        work();
      } catch (...) {
        failure = std::current_exception();
      }
    }
    if (failure) std::rethrow_exception(failure);
  } else {
    std::optional<Result> result;
    {
      Detached detached;
      try {
        result.emplace(work());
      } catch (...) {
        failure = std::current_exception();
      }
    }
    if (failure) std::rethrow_exception(failure);
    return std::move(*result);
  }
}

/// Locks `obj`'s per-object mutex on free-threaded builds; a no-op with a GIL.
/// The lock is suspended whenever the thread detaches or blocks, so inside
/// one only copy strong references out and work on the copy afterwards.
class CriticalSection {
 public:
#ifdef Py_GIL_DISABLED
  explicit CriticalSection(PyObject* obj) {
    PyCriticalSection_Begin(&section_, obj);
  }
  ~CriticalSection() {
    PyCriticalSection_End(&section_);
  }
#else
  explicit CriticalSection(PyObject*) {}
#endif
  CriticalSection(const CriticalSection&) = delete;
  CriticalSection& operator=(const CriticalSection&) = delete;

 private:
#ifdef Py_GIL_DISABLED
  PyCriticalSection section_;
#endif
};

/// Shared/exclusive access counter of one of our objects: 0 free, n > 0
/// readers, -1 one writer. A conflicting request fails at once; nothing waits,
/// so holding access while detached can never deadlock.
class AccessCounter {
 public:
  [[nodiscard]] bool try_shared() {
    int64_t current = state_.load(std::memory_order_relaxed);
    while (current >= 0) {
      if (state_.compare_exchange_weak(current, current + 1, std::memory_order_acquire,
                                       std::memory_order_relaxed))
        return true;
    }
    return false;
  }
  [[nodiscard]] bool try_exclusive() {
    int64_t expected = 0;
    return state_.compare_exchange_strong(expected, -1, std::memory_order_acquire,
                                          std::memory_order_relaxed);
  }
  void end_shared() { state_.fetch_sub(1, std::memory_order_release); }
  void end_exclusive() { state_.store(0, std::memory_order_release); }
  bool idle() const { return state_.load(std::memory_order_acquire) == 0; }

 private:
  std::atomic<int64_t> state_{0};
};

/// RAII shared access; throws PythonError with RuntimeError("Already mutably
/// borrowed") when a writer holds the object.
class SharedAccess {
 public:
  explicit SharedAccess(AccessCounter& counter);
  ~SharedAccess() { counter_.end_shared(); }
  SharedAccess(const SharedAccess&) = delete;
  SharedAccess& operator=(const SharedAccess&) = delete;

 private:
  AccessCounter& counter_;
};

/// RAII exclusive access; throws PythonError with RuntimeError("Already
/// borrowed") when anyone else holds the object.
class ExclusiveAccess {
 public:
  explicit ExclusiveAccess(AccessCounter& counter);
  ~ExclusiveAccess() { counter_.end_exclusive(); }
  ExclusiveAccess(const ExclusiveAccess&) = delete;
  ExclusiveAccess& operator=(const ExclusiveAccess&) = delete;

 private:
  AccessCounter& counter_;
};

}  // namespace korvel::py
