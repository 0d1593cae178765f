// Paths at the Python boundary: segment lists in, edit failures out.
#pragma once

#include "binding/compat.h"
#include "korvel/edit/edit_error.h"
#include "korvel/edit/path.h"

namespace korvel::py {

/// Converts the `segments` argument of a path method: a list or tuple (not a
/// str) of str (a key) and integers (an index: int, bool or any __index__
/// object within 64 bits signed). A non-sequence or a str raises TypeError
/// naming `segments`; any other item raises YamlEditError
/// "ValueError: segment must be str or int".
edit::Path segments_from_python(const char* function, PyObject* segments);

/// Raises YamlEditError with the code's text as is («missing-path:b»): the
/// form of the readers (_copy_path and the metadata getters).
[[noreturn]] void raise_path_error(const edit::EditError& error);

/// Raises YamlEditError with the localised "edit failed: <code text>": the
/// form of every edit.
[[noreturn]] void raise_edit_error(const edit::EditError& error);

}  // namespace korvel::py
