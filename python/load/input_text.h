// The text a load reads: a caller's str or bytes argument, or a file.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "binding/compat.h"
#include "korvel/tree/shared_text.h"

namespace korvel::py {

/// The text of one load: a view of a caller's str (`borrowed`, valid only
/// for the call: its UTF-8 buffer is pinned by the argument) or a text of its
/// own (`owned`).
struct InputText {
  tree::SharedText owned;
  std::string_view borrowed;
  bool is_owned = false;

  static InputText borrow(std::string_view text) { return {{}, text, false}; }
  static InputText own(tree::SharedText text) { return {std::move(text), {}, true}; }
};

/// The text of a `yaml` argument that may be str or bytes: a str as is;
/// bytes, a bytearray (copied under its lock) or a sequence of integers
/// 0..255 as UTF-8 bytes, or as UTF-16 or UTF-32 when they start with that
/// encoding's byte order mark (decoded to UTF-8; YamlParseError when they do
/// not decode). Raises YamlTypeError "expected-str-or-bytes" for
/// anything else and YamlParseError "invalid-utf8" for bytes that are not
/// UTF-8. A str comes back borrowed; bytes as an owned text.
InputText text_from_str_or_bytes(PyObject* obj);

/// A whole file's bytes, or the errno of the failure.
struct FileRead {
  std::string text;
  int error = 0;
};

/// Reads the file `name` whole. Touches no Python object: it runs detached
/// (opening and reading may wait on a FIFO or a slow disk).
FileRead read_whole_file(const std::string& name);

/// The whole file at `path` as UTF-8 (decoded from UTF-16 or UTF-32 when it
/// starts with a byte order mark); raises OSError "file-read-error".
tree::SharedText text_from_file(std::string_view path);

/// Why bytes are not UTF-8, in the form the "invalid-utf8" message shows
/// ("invalid utf-8 sequence of 1 bytes from index 0", "incomplete utf-8 byte
/// sequence from index 3"); empty when they are valid.
std::string utf8_error_detail(std::string_view bytes);

}  // namespace korvel::py
