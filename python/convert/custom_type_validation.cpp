#include "convert/custom_type_validation.h"

#include <string>
#include <vector>

#include "binding/error.h"
#include "binding/ref.h"
#include "convert/type_plugins.h"
#include "load/type_registry.h"

namespace korvel::py {

namespace {

// A container being walked: the next of its items to visit. `items` is a
// list read live, item by item under its own lock, or a snapshot (a dict's
// values, a set's elements) or a tuple.
struct Level {
  Ref items;
  Py_ssize_t next = 0;
};

// The items of a container to walk, or null for a leaf.
Ref items_of(PyObject* obj) {
  if (PyDict_Check(obj)) return require_ref(PyDict_Values(obj));
  if (PyList_Check(obj) || PyTuple_Check(obj)) return Ref::borrow(obj);
  if (PyAnySet_Check(obj)) return require_ref(PySequence_List(obj));
  return Ref();
}

// The next item of `level` (a new reference), or null when it is done.
PyObject* next_item(Level& level) {
  PyObject* items = level.items.get();
  if (PyTuple_Check(items)) {
    if (level.next >= PyTuple_GET_SIZE(items)) return nullptr;
    return Py_NewRef(PyTuple_GET_ITEM(items, level.next++));
  }
  // A list another thread shrinks meanwhile ends early.
  if (level.next >= PyList_Size(items)) return nullptr;
  PyObject* item = PyList_GetItemRef(items, level.next++);
  if (item == nullptr) PyErr_Clear();
  return item;
}

void validate_leaf(PyObject* leaf, const std::vector<TypePlugin>& plugins) {
  for (const TypePlugin& plugin : plugins) {
    if (!plugin_takes(plugin.handler.get(), leaf)) continue;
    Ref verdict = require_ref(PyObject_CallMethod(plugin.handler.get(), "validate", "(O)", leaf));
    if (plugin_verdict(verdict.get(), "validate")) return;
    const std::string message = "value failed validation for custom type '" + plugin.tag + "'";
    PyErr_SetString(PyExc_ValueError, message.c_str());
    throw PythonError{};
  }
}

}  // namespace

void validate_custom_types(PyObject* obj) {
  const std::vector<TypePlugin> plugins = type_handler_snapshot();
  if (plugins.empty()) return;
  // Iterative, so that deep nesting costs heap, not C stack; bounded by the
  // interpreter's recursion limit, so that a structure containing itself
  // ends with RecursionError instead of running out of memory.
  const size_t limit = static_cast<size_t>(Py_GetRecursionLimit());
  std::vector<Level> stack;
  Ref root = items_of(obj);
  if (!root) {
    validate_leaf(obj, plugins);
    return;
  }
  stack.push_back(Level{std::move(root)});
  while (!stack.empty()) {
    Ref item = Ref::steal(next_item(stack.back()));
    if (!item) {
      stack.pop_back();
      continue;
    }
    Ref items = items_of(item.get());
    if (!items) {
      validate_leaf(item.get(), plugins);
      continue;
    }
    if (stack.size() >= limit) {
      PyErr_SetString(PyExc_RecursionError,
                      "maximum recursion depth exceeded while validating custom types");
      throw PythonError{};
    }
    stack.push_back(Level{std::move(items)});
  }
}

}  // namespace korvel::py
