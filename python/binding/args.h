// Argument parsing for METH_FASTCALL | METH_KEYWORDS functions.
//
// Each function declares its parameters once:
//
//   static constexpr Param kParams[] = {{"text"}, {"schema", Param::Optional}};
//   auto [text, schema] = parse_arguments("safe_load", kParams, args, nargs, kwnames);
//
// Values come back as borrowed references (null when an optional argument
// was not given); argument arrays and kwnames are owned by the caller's frame
// for the whole call, so borrowing is safe even without a GIL. Messages use
// one fixed wording on every interpreter version (CPython's 3.13 form).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "binding/error.h"

namespace korvel::py {

struct Param {
  enum Kind : uint8_t { Required, Optional, KeywordOnly };
  const char* name;
  Kind kind = Required;
};

/// Parses into `out` (size = number of params). Throws PythonError with a
/// TypeError on a missing, duplicated, unexpected or surplus argument.
void parse_arguments_into(const char* function, const Param* params, size_t count,
                          PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                          PyObject** out);

template <size_t N>
std::array<PyObject*, N> parse_arguments(const char* function, const Param (&params)[N],
                                         PyObject* const* args, Py_ssize_t nargs,
                                         PyObject* kwnames) {
  std::array<PyObject*, N> out{};
  parse_arguments_into(function, params, N, args, nargs, kwnames, out.data());
  return out;
}

/// The name CPython shows for an argument's type in messages.
const char* type_name(PyObject* obj);

/// Raises TypeError "<function>() argument '<param>' must be <expected>, not <type>".
[[noreturn]] void raise_wrong_type(const char* function, const char* param, const char* expected,
                                   PyObject* got);

/// A `str` argument as UTF-8; the view lives as long as `obj`.
std::string_view to_utf8(const char* function, const char* param, PyObject* obj);
/// A file path argument: a `str`, `bytes` or `os.PathLike`, as the file
/// system's bytes (a `str` in its encoding, as `open()` takes it). A path
/// with a NUL byte raises ValueError, as `open()` does; another type raises
/// TypeError "<function>() argument '<param>' must be str, not <type>".
std::string to_path(const char* function, const char* param, PyObject* obj);
/// A `bool` argument (only True or False are accepted).
bool to_bool(const char* function, const char* param, PyObject* obj);
/// An `int` argument within the unsigned 64-bit range; OverflowError outside it.
uint64_t to_u64(const char* function, const char* param, PyObject* obj);
/// An `int` argument within the signed 64-bit range; OverflowError outside it.
int64_t to_i64(const char* function, const char* param, PyObject* obj);
/// A sequence of `str` (not a `str` itself), copied out as UTF-8 strings.
std::vector<std::string> to_str_list(const char* function, const char* param, PyObject* obj);

}  // namespace korvel::py

namespace korvel::py {

/// As parse_arguments_into, for the (args tuple, kwargs dict) calling
/// convention of tp_new and tp_init.
void parse_tuple_arguments_into(const char* function, const Param* params, size_t count,
                                PyObject* args, PyObject* kwargs, PyObject** out);

template <size_t N>
std::array<PyObject*, N> parse_tuple_arguments(const char* function, const Param (&params)[N],
                                               PyObject* args, PyObject* kwargs) {
  std::array<PyObject*, N> out{};
  parse_tuple_arguments_into(function, params, N, args, kwargs, out.data());
  return out;
}

}  // namespace korvel::py
