/*
 * Bridges registered type plugins into loading and dumping. On load, convert_tagged_scalar finds
 * the handler for a tag and calls from_yaml only after can_parse answers True, and plugin_verdict
 * insists that the answer is a real bool. On dump, write_with_type_plugin walks a snapshot of the
 * handlers, and the first one whose python_type accepts the object (as judged by plugin_takes)
 * writes it. plugin_takes and plugin_type_text clear Python errors instead of raising, so a
 * handler without a usable python_type is passed over or shown as empty text.
 */
#include "convert/type_plugins.h"

#include "binding/error.h"
#include "convert/strings.h"
#include "load/type_registry.h"

namespace korvel::py {

Ref convert_tagged_scalar(std::string_view tag, Ref value) {
  Ref handler = type_plugin_for(tag);
  if (!handler) return value;
  Ref answer = require_ref(PyObject_CallMethod(handler.get(), "can_parse", "(O)", value.get()));
  // A False answer keeps the value the schema produced, unchanged.
  if (!plugin_verdict(answer.get(), "can_parse")) return value;
  return require_ref(PyObject_CallMethod(handler.get(), "from_yaml", "(O)", value.get()));
}

bool plugin_verdict(PyObject* result, const char* method) {
  if (!PyBool_Check(result)) {
    PyErr_Format(PyExc_TypeError, "%s() should return bool, returned %.200s", method,
                 Py_TYPE(result)->tp_name);
    throw PythonError{};
  }
  return result == Py_True;
}

bool plugin_takes(PyObject* handler, PyObject* obj) {
  Ref type = Ref::steal(PyObject_GetAttrString(handler, "python_type"));
  if (!type) {
    PyErr_Clear();
    return false;
  }
  if (type.get() == Py_None) return false;
  const int is_instance = PyObject_IsInstance(obj, type.get());
  if (is_instance < 0) PyErr_Clear();
  return is_instance > 0;
}

std::optional<PluginScalar> write_with_type_plugin(PyObject* obj) {
  for (const TypePlugin& plugin : type_handler_snapshot()) {
    if (!plugin_takes(plugin.handler.get(), obj)) continue;
    Ref text = require_ref(PyObject_CallMethod(plugin.handler.get(), "to_yaml", "(O)", obj));
    // The first matching handler decides even when its result is not a str: later handlers are
    // never tried.
    if (!PyUnicode_Check(text.get())) return std::nullopt;
    // Leading "!" characters are stripped: "!!point" gives "point", and a tag made only of "!"
    // gives an empty suffix.
    const size_t bangs = plugin.tag.find_first_not_of('!');
    return PluginScalar{bangs == std::string::npos ? std::string() : plugin.tag.substr(bangs),
                        std::string(utf8_view(text.get()))};
  }
  return std::nullopt;
}

std::string plugin_type_text(PyObject* handler) {
  Ref type = Ref::steal(PyObject_GetAttrString(handler, "python_type"));
  Ref repr = type ? Ref::steal(PyObject_Repr(type.get())) : Ref();
  Py_ssize_t size = 0;
  const char* utf8 = repr ? PyUnicode_AsUTF8AndSize(repr.get(), &size) : nullptr;
  if (utf8 == nullptr) {
    PyErr_Clear();
    return {};
  }
  return std::string(utf8, static_cast<size_t>(size));
}

}  // namespace korvel::py
