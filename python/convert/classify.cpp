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

// `unwrap`: whether an array of no dimensions stands for its element (once:
// an element that is itself an array stays one).
PyValue classify(PyObject* obj, bool unwrap) {
  PyValue value;
  value.object = obj;
  if (obj == Py_None) {
    value.kind = ValueKind::None;
    return value;
  }
  if (PyUnicode_Check(obj)) {
    value.kind = ValueKind::Str;
    value.text = utf8_view(obj);
    return value;
  }
  if (PyDict_Check(obj)) {
    value.kind = ValueKind::Dict;
    return value;
  }
  if (PyList_Check(obj)) {
    value.kind = ValueKind::List;
    return value;
  }
  if (PyBool_Check(obj) || is_numpy_bool(obj)) {
    value.kind = ValueKind::Bool;
    value.boolean = require_status(PyObject_IsTrue(obj)) != 0;
    return value;
  }
  if (PyLong_Check(obj)) {
    read_integer(obj, value);
    return value;
  }
  if (PyFloat_Check(obj)) {
    value.kind = ValueKind::Float;
    value.real = PyFloat_AS_DOUBLE(obj);
    return value;
  }
  if (is_numpy_array(obj)) {
    if (!unwrap || !has_no_dimensions(obj)) {
      value.kind = ValueKind::Array;
      return value;
    }
    Ref element = require_ref(PyObject_CallMethod(obj, "tolist", nullptr));
    PyValue inner = classify(element.get(), false);
    inner.element = std::move(element);
    return inner;
  }
  if (PyTuple_Check(obj)) return value;
  // Integers by __index__ (NumPy integers), then floats by __float__
  // (Decimal, NumPy floats).
  if (PyIndex_Check(obj)) {
    if (PyObject* index = PyNumber_Index(obj)) {
      Ref owned = Ref::steal(index);
      read_integer(index, value);
      return value;
    }
    PyErr_Clear();
  }
  double real = PyFloat_AsDouble(obj);
  if (real == -1.0 && PyErr_Occurred()) {
    PyErr_Clear();
    return value;
  }
  value.kind = ValueKind::Float;
  value.real = real;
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
