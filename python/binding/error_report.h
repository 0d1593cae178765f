// Raising a failure with its place: the attributes `lineno`, `colno` and
// `pos` that json.JSONDecodeError has, and the source excerpt as a note
// (BaseException.add_note), which a traceback shows under the message.
#pragma once

#include <string_view>

#include "binding/exceptions.h"
#include "korvel/diagnostics/error_report.h"

namespace korvel::py {

/// Sets an exception of `kind` with `message` (UTF-8), the place and note of
/// `report` when it has them, and throws PythonError. Must be called
/// attached.
[[noreturn]] void raise_reported(ExceptionKind kind, std::string_view message,
                                 const diagnostics::ErrorReport& report);

}  // namespace korvel::py
