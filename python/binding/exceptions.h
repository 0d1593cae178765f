// The module's ten exception classes. Each is created once per process, on
// first use or at import, whichever comes first, and the same class object
// serves every later import of the module.
#pragma once

#include <string_view>

#include "binding/compat.h"

namespace korvel::py {

enum class ExceptionKind : int {
  DuplicateKey,
  Edit,
  MaxDepth,
  Parse,
  Path,
  Serialize,
  Tag,
  TagSkip,
  Type,
  Validate,
  Count,
};

/// The class object for `kind` (a borrowed reference that lives for the
/// process), or null with an exception set if it could not be created.
/// Must be called attached.
PyObject* exception_class(ExceptionKind kind);

/// Sets the class of `kind` with `message` (UTF-8) and throws PythonError.
[[noreturn]] void raise(ExceptionKind kind, std::string_view message);

/// The class name without the module prefix, e.g. "YamlParseError".
const char* exception_name(ExceptionKind kind);

}  // namespace korvel::py
