/*
 * Converts Python call arguments for the binding's functions into borrowed object pointers and C++
 * values, raising TypeError, ValueError or OverflowError with fixed messages, or throwing
 * PythonError when the interpreter has already set an exception. parse_arguments_into does the
 * matching on the vectorcall layout: positionals fill the first slots, each keyword name is looked
 * up in the Param table, and any Required slot still empty fails. parse_tuple_arguments_into
 * rebuilds a (tuple, dict) call into that same layout and delegates to it. The to_* helpers each
 * check and convert one argument, sharing type_name and raise_wrong_type for their messages.
 */
#include "binding/args.h"

#include <string>

#include "binding/ref.h"

namespace korvel::py {

namespace {

// The length comes from the C string, so the whole name must match; any result other than 1 counts
// as no match.
bool name_matches(PyObject* name, const char* expected) {
  return PyUnicode_EqualToUTF8AndSize(
             name, expected, static_cast<Py_ssize_t>(std::char_traits<char>::length(expected))) ==
         1;
}

[[noreturn]] void raise_type_error(const std::string& message) {
  raise(PyExc_TypeError, message);
}

}  // namespace

void parse_arguments_into(const char* function, const Param* params, size_t count,
                          PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                          PyObject** out) {
  // Counting stops at the first KeywordOnly param. For example, with {text, schema Optional, sort
  // KeywordOnly} the count is 2, and three positionals give "f() takes at most 2 positional
  // arguments (3 given)".
  size_t positional_max = 0;
  while (positional_max < count && params[positional_max].kind != Param::KeywordOnly)
    ++positional_max;
  if (static_cast<size_t>(nargs) > positional_max) {
    std::string message = std::string(function) + "() takes ";
    if (positional_max == 0)
      message += "no positional arguments";
    else
      message += "at most " + std::to_string(positional_max) + " positional argument" +
                 (positional_max == 1 ? "" : "s");
    message += " (" + std::to_string(nargs) + " given)";
    raise_type_error(message);
  }
  // Slots past nargs start as null, which the duplicate and missing checks below read as "not
  // given".
  for (size_t i = 0; i < count; ++i) out[i] = i < static_cast<size_t>(nargs) ? args[i] : nullptr;

  Py_ssize_t keyword_count = kwnames == nullptr ? 0 : PyTuple_GET_SIZE(kwnames);
  for (Py_ssize_t k = 0; k < keyword_count; ++k) {
    PyObject* name = PyTuple_GET_ITEM(kwnames, k);
    // count serves as the sentinel for a name that matches no parameter.
    size_t match = count;
    for (size_t i = 0; i < count; ++i) {
      if (name_matches(name, params[i].name)) {
        match = i;
        break;
      }
    }
    if (match == count) {
      // If the name cannot be turned into UTF-8, the interpreter's own exception propagates
      // instead of the TypeError.
      const char* text = PyUnicode_AsUTF8(name);
      if (text == nullptr) throw PythonError{};
      raise_type_error(std::string(function) + "() got an unexpected keyword argument '" + text +
                       "'");
    }
    // A slot that is already set was filled earlier in this call; its 1-based position goes into
    // the message.
    if (out[match] != nullptr) {
      raise_type_error(std::string("argument for ") + function + "() given by name ('" +
                       params[match].name + "') and position (" + std::to_string(match + 1) + ")");
    }
    // Keyword values follow the nargs positionals in args, in kwnames order, so the k-th name's
    // value sits at args[nargs + k].
    out[match] = args[nargs + k];
  }
  // Only Required params are checked here; an Optional or KeywordOnly slot left null means the
  // argument was not given.
  for (size_t i = 0; i < count; ++i) {
    if (out[i] == nullptr && params[i].kind == Param::Required) {
      raise_type_error(std::string(function) + "() missing required argument '" + params[i].name +
                       "' (pos " + std::to_string(i + 1) + ")");
    }
  }
}

const char* type_name(PyObject* obj) {
  return obj == Py_None ? "None" : Py_TYPE(obj)->tp_name;
}

void raise_wrong_type(const char* function, const char* param, const char* expected,
                      PyObject* got) {
  raise_type_error(std::string(function) + "() argument '" + param + "' must be " + expected +
                   ", not " + type_name(got));
}

// The view points into the UTF-8 buffer PyUnicode_AsUTF8AndSize caches on obj. A str that cannot
// be encoded, such as one with a lone surrogate, throws PythonError.
std::string_view to_utf8(const char* function, const char* param, PyObject* obj) {
  if (!PyUnicode_Check(obj)) raise_wrong_type(function, param, "str", obj);
  Py_ssize_t size = 0;
  const char* data = PyUnicode_AsUTF8AndSize(obj, &size);
  if (data == nullptr) throw PythonError{};
  return {data, static_cast<size_t>(size)};
}

// A TypeError from PyOS_FSPath means obj is not str, bytes or PathLike, so it is replaced with
// this module's wording; other exceptions, such as one raised inside __fspath__, propagate.
std::string to_path(const char* function, const char* param, PyObject* obj) {
  PyObject* fs = PyOS_FSPath(obj);  // str and bytes as they are, os.PathLike's __fspath__
  if (fs == nullptr) {
    if (!PyErr_ExceptionMatches(PyExc_TypeError)) throw PythonError{};
    PyErr_Clear();
    raise_wrong_type(function, param, "str", obj);
  }
  // After this step owned always holds bytes, either returned by PyOS_FSPath or produced by
  // encoding its str. Reassigning owned releases the str.
  Ref owned = Ref::steal(fs);
  if (PyUnicode_Check(fs)) {
    PyObject* encoded = PyUnicode_EncodeFSDefault(fs);
    if (encoded == nullptr) throw PythonError{};
    owned = Ref::steal(encoded);
  }
  const char* data = PyBytes_AS_STRING(owned.get());
  const auto size = static_cast<size_t>(PyBytes_GET_SIZE(owned.get()));
  std::string path(data, size);
  if (path.find('\0') != std::string::npos) raise(PyExc_ValueError, "embedded null byte");
  return path;
}

bool to_bool(const char* function, const char* param, PyObject* obj) {
  if (!PyBool_Check(obj)) raise_wrong_type(function, param, "bool", obj);
  return obj == Py_True;
}

uint64_t to_u64(const char* function, const char* param, PyObject* obj) {
  if (!PyLong_Check(obj) || PyBool_Check(obj)) raise_wrong_type(function, param, "int", obj);
  int overflow = 0;
  // The value is read as signed first, so -1 gives as_signed -1 with overflow 0 and is refused.
  // Values from 2^63 to 2^64-1 set overflow to 1 and are read again as unsigned below.
  long long as_signed = PyLong_AsLongLongAndOverflow(obj, &overflow);
  if (as_signed == -1 && PyErr_Occurred()) throw PythonError{};
  if (overflow < 0 || (overflow == 0 && as_signed < 0)) {
    raise(PyExc_OverflowError,
          std::string(function) + "() argument '" + param + "' must be non-negative");
  }
  if (overflow == 0) return static_cast<uint64_t>(as_signed);
  unsigned long long value = PyLong_AsUnsignedLongLong(obj);
  // From 2^64 up, the unsigned read fails; its OverflowError is cleared and replaced with this
  // message.
  if (value == static_cast<unsigned long long>(-1) && PyErr_Occurred()) {
    PyErr_Clear();
    raise(PyExc_OverflowError, std::string(function) + "() argument '" + param + "' is too large");
  }
  return value;
}

int64_t to_i64(const char* function, const char* param, PyObject* obj) {
  if (!PyLong_Check(obj) || PyBool_Check(obj)) raise_wrong_type(function, param, "int", obj);
  int overflow = 0;
  long long value = PyLong_AsLongLongAndOverflow(obj, &overflow);
  if (value == -1 && PyErr_Occurred()) throw PythonError{};
  if (overflow != 0) {
    raise(PyExc_OverflowError, std::string(function) + "() argument '" + param + "' is " +
                                   (overflow > 0 ? "too large" : "too small"));
  }
  return value;
}

std::vector<std::string> to_str_list(const char* function, const char* param, PyObject* obj) {
  // str, bytes and bytearray pass PySequence_Check, so they are refused first; otherwise "ab"
  // would be taken as ["a", "b"].
  if (PyUnicode_Check(obj) || PyBytes_Check(obj) || PyByteArray_Check(obj) ||
      !PySequence_Check(obj)) {
    raise_wrong_type(function, param, "a sequence of str", obj);
  }
  // PySequence_Tuple snapshots a list under its own lock, so another thread
  // resizing the caller's list cannot hand us a dangling item.
  Ref snapshot = require_ref(PySequence_Tuple(obj));
  Py_ssize_t size = PyTuple_GET_SIZE(snapshot.get());
  std::vector<std::string> out;
  out.reserve(static_cast<size_t>(size));
  for (Py_ssize_t i = 0; i < size; ++i) {
    PyObject* item = PyTuple_GET_ITEM(snapshot.get(), i);
    if (!PyUnicode_Check(item)) {
      raise_type_error(std::string(function) + "() argument '" + param +
                       "' must contain str, not " + type_name(item));
    }
    // Each view is copied into a std::string while snapshot still keeps its item alive.
    out.emplace_back(to_utf8(function, param, item));
  }
  return out;
}

}  // namespace korvel::py

namespace korvel::py {

void parse_tuple_arguments_into(const char* function, const Param* params, size_t count,
                                PyObject* args, PyObject* kwargs, PyObject** out) {
  // Lay the call out as a vectorcall: positionals, then keyword values, with
  // their names in a tuple. `kwargs` is the call's own fresh dict.
  Py_ssize_t nargs = PyTuple_GET_SIZE(args);
  std::vector<PyObject*> stack(static_cast<size_t>(nargs));
  for (Py_ssize_t i = 0; i < nargs; ++i) stack[static_cast<size_t>(i)] = PyTuple_GET_ITEM(args, i);
  Ref kwnames;
  // A null or empty dict leaves kwnames null, which parse_arguments_into reads as no keywords.
  // Names get new references owned by the tuple, and values are appended in the same dict order,
  // so the k-th name matches stack[nargs + k].
  if (kwargs != nullptr && PyDict_GET_SIZE(kwargs) > 0) {
    kwnames = require_ref(PyTuple_New(PyDict_GET_SIZE(kwargs)));
    Py_ssize_t pos = 0, index = 0;
    PyObject *key, *value;
    while (PyDict_Next(kwargs, &pos, &key, &value)) {
      PyTuple_SET_ITEM(kwnames.get(), index++, Py_NewRef(key));
      stack.push_back(value);
    }
  }
  parse_arguments_into(function, params, count, stack.data(), nargs, kwnames.get(), out);
}

}  // namespace korvel::py
