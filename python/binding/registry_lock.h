// The lock of a process-wide registry, taken attached: it never blocks the
// interpreter. On 3.13 and later a PyMutex, which detaches while it waits;
// before, a std::mutex taken detached when it is contended.
//
// Rules for its holders: no Python call, no Py_DECREF and no detaching while
// it is held. Copy what is needed (strong references, handles) under it,
// release it, then work.
#pragma once

#include <mutex>

#include "binding/compat.h"

namespace korvel::py {

class RegistryLock {
 public:
  RegistryLock() = default;
  RegistryLock(const RegistryLock&) = delete;
  RegistryLock& operator=(const RegistryLock&) = delete;

#if PY_VERSION_HEX >= 0x030D0000
  void lock() {
    PyMutex_Lock(&mutex_);
  }
  void unlock() {
    PyMutex_Unlock(&mutex_);
  }

 private:
  PyMutex mutex_{};
#else
  void lock() {
    if (mutex_.try_lock()) return;
    Py_BEGIN_ALLOW_THREADS mutex_.lock();
    Py_END_ALLOW_THREADS
  }
  void unlock() {
    mutex_.unlock();
  }

 private:
  std::mutex mutex_;
#endif
};

}  // namespace korvel::py
