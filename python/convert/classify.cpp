#include "convert/classify.h"

#include <charconv>
#include <cstring>

#include "binding/error.h"
#include "convert/strings.h"

namespace korvel::py {

namespace {

bool is_numpy_bool(PyObject* obj) {
  const char* name = Py_TYPE(obj)->tp_name;
  return std::strcmp(name, "numpy.bool_") == 0 || std::strcmp(name, "numpy.bool") == 0;
}

// Exactly numpy.ndarray, known by name: NumPy is never imported here.
// Subclasses (matrices, masked arrays) are classified by what they convert to.
bool is_numpy_array(PyObject* obj) {
  return std::strcmp(Py_TYPE(obj)->tp_name, "numpy.ndarray") == 0;
}

bool has_no_dimensions(PyObject* array) {
  Ref ndim = require_ref(PyObject_GetAttrString(array, "ndim"));
  long count = PyLong_AsLong(ndim.get());
  if (count == -1 && PyErr_Occurred()) throw PythonError{};
  return count == 0;
}

// An int as Int, or, beyond 64 bits, as BigInt with its exact digits.
void read_integer(PyObject* integer, PyValue& out) {
  int overflow = 0;
  long long value = PyLong_AsLongLongAndOverflow(integer, &overflow);
  if (value == -1 && PyErr_Occurred()) throw PythonError{};
  if (overflow == 0) {
    out.kind = ValueKind::Int;
    out.integer = value;
    return;
  }
  out.digits = require_ref(PyNumber_ToBase(integer, 10));
  out.kind = ValueKind::BigInt;
  out.text = utf8_view(out.digits.get());
}

// Drops the error of a conversion attempt that did not apply: one of the
// exceptions a conversion raises for a value it does not take. Any other
// (KeyboardInterrupt, MemoryError, a handler's own failure) goes on up.
void drop_conversion_error() {
  if (PyErr_ExceptionMatches(PyExc_TypeError) || PyErr_ExceptionMatches(PyExc_ValueError) ||
      PyErr_ExceptionMatches(PyExc_OverflowError)) {
    PyErr_Clear();
    return;
  }
  throw PythonError{};
}

// Integers by __index__ (NumPy integers), then floats by __float__
// (Decimal, NumPy floats); an object that converts to neither stays Other.
void read_number(PyObject* obj, PyValue& out) {
  if (PyIndex_Check(obj)) {
    if (PyObject* index = PyNumber_Index(obj)) {
      Ref owned = Ref::steal(index);
      read_integer(index, out);
      return;
    }
    drop_conversion_error();
  }
  double real = PyFloat_AsDouble(obj);
  if (real == -1.0 && PyErr_Occurred()) {
    drop_conversion_error();
    return;
  }
  out.kind = ValueKind::Float;
  out.real = real;
}

// `unwrap`: whether an array of no dimensions stands for its element (once:
// an element that is itself an array stays one).
PyValue classify(PyObject* obj, bool unwrap) {
  PyValue value;
  value.object = obj;
  if (obj == Py_None) {
    value.kind = ValueKind::None;
  } else if (PyUnicode_Check(obj)) {
    value.kind = ValueKind::Str;
    value.text = utf8_view(obj);
  } else if (PyDict_Check(obj)) {
    value.kind = ValueKind::Dict;
  } else if (PyList_Check(obj)) {
    value.kind = ValueKind::List;
  } else if (PyBool_Check(obj) || is_numpy_bool(obj)) {
    value.kind = ValueKind::Bool;
    value.boolean = require_status(PyObject_IsTrue(obj)) != 0;
  } else if (PyLong_Check(obj)) {
    read_integer(obj, value);
  } else if (PyFloat_Check(obj)) {
    value.kind = ValueKind::Float;
    value.real = PyFloat_AS_DOUBLE(obj);
  } else if (is_numpy_array(obj)) {
    if (unwrap && has_no_dimensions(obj)) {
      Ref element = require_ref(PyObject_CallMethod(obj, "tolist", nullptr));
      PyValue inner = classify(element.get(), false);
      inner.element = std::move(element);
      return inner;
    }
    value.kind = ValueKind::Array;
  } else if (!PyTuple_Check(obj)) {
    read_number(obj, value);
  }
  return value;
}

}  // namespace

PyValue classify(PyObject* obj) {
  return classify(obj, true);
}

void append_scalar_text(std::string& out, const PyValue& value, FloatSpelling spelling) {
  switch (value.kind) {
    case ValueKind::Str:
    case ValueKind::BigInt:
      out += value.text;
      return;
    case ValueKind::Bool:
      out += value.boolean ? "true" : "false";
      return;
    case ValueKind::Int: {
      char digits[24];
      out.append(digits, std::to_chars(digits, digits + sizeof digits, value.integer).ptr);
      return;
    }
    case ValueKind::Float:
      append_float_text(out, value.real, spelling);
      return;
    default:
      return;
  }
}

}  // namespace korvel::py
