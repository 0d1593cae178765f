#include "convert/to_node.h"

#include <cstring>
#include <string>
#include <string_view>

#include "binding/error.h"
#include "binding/exceptions.h"
#include "binding/ref.h"
#include "korvel/common/float_text.h"
#include "korvel/emit/scalar_writer.h"
#include "korvel/i18n/translate.h"

namespace korvel::py {

namespace {

constexpr size_t kMaxDepth = 1000;

std::string_view utf8_of(PyObject* str) {
  Py_ssize_t size = 0;
  const char* data = PyUnicode_AsUTF8AndSize(str, &size);
  if (data == nullptr) throw PythonError{};
  return {data, static_cast<size_t>(size)};
}

bool is_numpy_bool(PyObject* obj) {
  const char* name = Py_TYPE(obj)->tp_name;
  return std::strcmp(name, "numpy.bool_") == 0 || std::strcmp(name, "numpy.bool") == 0;
}

bool is_numpy_array(PyObject* obj) {
  return std::strcmp(Py_TYPE(obj)->tp_name, "numpy.ndarray") == 0;
}

// Floats read back as floats ("2.0", not "2"), with the core schema's own
// spellings of infinity and not-a-number.
constexpr FloatSpelling kFloatSpelling{.point = true, .dotted_non_finite = true};

// An integer (already an int) as its exact decimal digits.
tree::NodeId integer_node(tree::Tree& tree, PyObject* integer) {
  int overflow = 0;
  long long value = PyLong_AsLongLongAndOverflow(integer, &overflow);
  if (value == -1 && PyErr_Occurred()) throw PythonError{};
  if (overflow == 0) return tree.add_scalar(std::to_string(value));
  // Beyond 64 bits the digits are kept exactly, as loading and dumping do.
  Ref digits = require_ref(PyNumber_ToBase(integer, 10));
  return tree.add_scalar(utf8_of(digits.get()));
}

tree::NodeId string_node(tree::Tree& tree, PyObject* str) {
  std::string_view text = utf8_of(str);
  return tree.add_scalar(text, emit::needs_quotes(text) ? ScalarStyle::DoubleQuoted
                                                        : ScalarStyle::Plain);
}

class Converter {
 public:
  explicit Converter(tree::Tree& tree) : tree_(tree) {}

  tree::NodeId convert(PyObject* obj, size_t depth) {
    if (depth >= kMaxDepth) {
      raise(ExceptionKind::MaxDepth,
                 i18n::translate("max-depth-exceeded", {{"max_depth", "1000"}}));
    }
    if (obj == Py_None) return tree_.add_null();
    if (PyDict_Check(obj)) return mapping(obj, depth);
    if (PyList_Check(obj)) return sequence(obj, depth);
    if (PyBool_Check(obj) || is_numpy_bool(obj)) {
      int truth = PyObject_IsTrue(obj);
      if (truth < 0) throw PythonError{};
      return tree_.add_scalar(truth ? "true" : "false");
    }
    if (PyLong_Check(obj)) return integer_node(tree_, obj);
    if (PyUnicode_Check(obj)) return string_node(tree_, obj);
    if (PyFloat_Check(obj))
      return tree_.add_scalar(float_text(PyFloat_AS_DOUBLE(obj), kFloatSpelling));
    if (is_numpy_array(obj)) {
      Ref list = require_ref(PyObject_CallMethod(obj, "tolist", nullptr));
      return convert(list.get(), depth);
    }
    if (!PyTuple_Check(obj)) {
      // Integers by __index__ (NumPy integers), then floats by __float__
      // (Decimal, NumPy floats); a failed conversion is not an error here.
      if (PyIndex_Check(obj)) {
        if (PyObject* index = PyNumber_Index(obj)) {
          Ref owned = Ref::steal(index);
          return integer_node(tree_, index);
        }
        PyErr_Clear();
      }
      double real = PyFloat_AsDouble(obj);
      if (!(real == -1.0 && PyErr_Occurred()))
        return tree_.add_scalar(float_text(real, kFloatSpelling));
      PyErr_Clear();
    }
    raise(ExceptionKind::Type, i18n::translate("unsupported-type"));
  }

 private:
  tree::NodeId mapping(PyObject* dict, size_t depth) {
    // A snapshot of the items: another thread may change the dict meanwhile.
    Ref items = require_ref(PyDict_Items(dict));
    const Py_ssize_t count = PyList_GET_SIZE(items.get());
    tree::NodeId map = tree_.add_mapping(false);
    for (Py_ssize_t i = 0; i < count; ++i) {
      PyObject* item = PyList_GET_ITEM(items.get(), i);
      PyObject* key = PyTuple_GET_ITEM(item, 0);
      tree::NodeId key_node =
          PyUnicode_Check(key) ? string_node(tree_, key) : convert(key, depth + 1);
      tree::NodeId value_node = convert(PyTuple_GET_ITEM(item, 1), depth + 1);
      tree_.append_pair(map, key_node, value_node);
    }
    return map;
  }

  tree::NodeId sequence(PyObject* list, size_t depth) {
    Ref items = require_ref(PySequence_Tuple(list));
    const Py_ssize_t count = PyTuple_GET_SIZE(items.get());
    tree::NodeId seq = tree_.add_sequence(false);
    for (Py_ssize_t i = 0; i < count; ++i) {
      tree_.append_item(seq, convert(PyTuple_GET_ITEM(items.get(), i), depth + 1));
    }
    return seq;
  }

  tree::Tree& tree_;
};

}  // namespace

tree::NodeId python_to_node(tree::Tree& tree, PyObject* obj) {
  return Converter(tree).convert(obj, 0);
}

}  // namespace korvel::py
