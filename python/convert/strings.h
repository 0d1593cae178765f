// Python strings and UTF-8 text: new strings with an ASCII fast path, and
// the UTF-8 view of an existing one.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

#include "binding/error.h"

namespace korvel::py {

/// True when every byte of `text` is below 0x80 (checked eight bytes at a time).
inline bool is_ascii(std::string_view text) {
  const char* p = text.data();
  size_t n = text.size();
  uint64_t acc = 0;
  while (n >= 8) {
    uint64_t word;
    std::memcpy(&word, p, 8);
    acc |= word;
    p += 8;
    n -= 8;
  }
  while (n > 0) {
    acc |= static_cast<unsigned char>(*p++);
    --n;
  }
  return (acc & 0x8080808080808080ull) == 0;
}

/// A new `str` for UTF-8 `text`. PERF: ASCII text is copied straight into a
/// compact one-byte string, skipping the decoder.
inline PyObject* new_str(std::string_view text) {
  auto size = static_cast<Py_ssize_t>(text.size());
  if (is_ascii(text)) {
    PyObject* s = require(PyUnicode_New(size, 127));
    std::memcpy(PyUnicode_1BYTE_DATA(s), text.data(), text.size());
    return s;
  }
  return require(PyUnicode_DecodeUTF8(text.data(), size, "surrogatepass"));
}

/// The UTF-8 text of `str`, kept by the object itself: valid while `str`
/// lives. A str holding lone surrogates has none: the codec's
/// UnicodeEncodeError is set and PythonError thrown.
inline std::string_view utf8_view(PyObject* str) {
  Py_ssize_t size = 0;
  const char* data = PyUnicode_AsUTF8AndSize(str, &size);
  if (data == nullptr) throw PythonError{};
  return {data, static_cast<size_t>(size)};
}

}  // namespace korvel::py
