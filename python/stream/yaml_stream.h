// The class `YamlStream`: parse events of chunked input, one record per
// `__next__`, in bounded memory.
#pragma once

#include <string>

#include "binding/ref.h"

namespace korvel::py {

/// A stream over a Python file object with a `read` method; raises
/// YamlTypeError "expected-readable" when it has none. Nothing is read yet.
Ref open_stream_over_file_object(PyObject* file_obj);

/// A stream over the file at `path` (file system bytes), opened here
/// without the interpreter; raises OSError "file-read-error" when it cannot
/// be opened.
Ref open_stream_over_file(const std::string& path);

}  // namespace korvel::py
