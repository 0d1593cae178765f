// Paths at the Python boundary: segment lists in, edit failures out.
#pragma once

#include "binding/compat.h"
#include "binding/ref.h"
#include "korvel/edit/edit_error.h"
#include "korvel/edit/path.h"

namespace korvel::py {

/// Converts the `segments` argument of a path method: a list or tuple (not a
/// str) of str (a key) and integers (an index: int, bool or any __index__
/// object within 64 bits signed). A non-sequence or a str raises TypeError
/// naming `segments`; any other item raises YamlEditError
/// "ValueError: segment must be str or int".
edit::Path segments_from_python(const char* function, PyObject* segments);

/// Converts the `path` argument of a public path method: a str in the path
/// text syntax (korvel/edit/path_text.h; a malformed one raises ValueError
/// naming the path and the column) or a list or tuple of segments, converted
/// as segments_from_python converts them. Another type raises TypeError
/// naming `param`.
edit::Path path_from_python(const char* function, const char* param, PyObject* path);

/// The same argument as the segment list the underscore path methods take:
/// a str path becomes a tuple of str and int; a list or tuple is passed on
/// as it is, its items checked by the method that receives it.
Ref path_as_segments(const char* function, const char* param, PyObject* path);

/// Raises YamlEditError with the code's text as is («missing-path:b»): the
/// form of the readers (_copy_path and the metadata getters).
[[noreturn]] void raise_path_error(const edit::EditError& error);

/// Raises YamlEditError with the localised "edit failed: <code text>": the
/// form of every edit.
[[noreturn]] void raise_edit_error(const edit::EditError& error);

}  // namespace korvel::py
