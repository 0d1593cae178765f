// The class `YAML`: a loader configured once (type, schema, limits).
#pragma once

#include "binding/compat.h"

namespace korvel::py {

/// The process-wide `YAML` type object (borrowed), created on first use;
/// null with an exception set on failure.
PyObject* yaml_type();

}  // namespace korvel::py
