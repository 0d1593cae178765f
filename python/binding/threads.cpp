/*
 * A constructor throws when its counter refuses access, so no destructor runs and nothing is
 * released that was not granted.
 */
#include "binding/threads.h"

#include "binding/error.h"

namespace korvel::py {

SharedAccess::SharedAccess(AccessCounter& counter) : counter_(counter) {
  if (!counter_.try_shared()) raise(PyExc_RuntimeError, "Already mutably borrowed");
}

ExclusiveAccess::ExclusiveAccess(AccessCounter& counter) : counter_(counter) {
  if (!counter_.try_exclusive()) raise(PyExc_RuntimeError, "Already borrowed");
}

}  // namespace korvel::py
