// Raising the core's build failures as the module's exceptions.
#pragma once

#include <cstdint>
#include <string>

#include "korvel/diagnostics/error_report.h"
#include "korvel/tree/core_error.h"

namespace korvel::py {

/// Sets the exception for `error` and throws PythonError. The text is made
/// here from the error's data: duplicate-key and depth messages in the
/// current language, parse failures in English from the parser's code and
/// position ("YAML parse error: <text> at char N line L column C").
/// `max_depth` is the limit in force.
/// With `source`, the text the error's positions point into, the exception
/// also carries the place and a note showing it (binding/error_report.h);
/// without, only the place of a parse failure.
[[noreturn]] void raise_core_error(const tree::CoreError& error, uint64_t max_depth,
                                   const SourceText* source = nullptr);

/// The English text of `error` as schema definitions and validated data
/// report it, never translated: "YAML parse error: <text>", "duplicate key:
/// <key>" or "max depth exceeded (max=<limit>)".
std::string core_error_text(const tree::CoreError& error);

}  // namespace korvel::py
