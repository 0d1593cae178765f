// The type plugins at work: converting tagged scalars when loading, writing
// objects of a plugin's type when dumping or editing, and naming a plugin's
// type. The registry itself is load/type_registry.h.
//
// A handler is any object; these use its attributes `python_type`,
// `can_parse(value)`, `from_yaml(value)` and `to_yaml(obj)` when needed.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "binding/ref.h"

namespace korvel::py {

/// The value a scalar tagged `tag` loads as, given `value`, the value the
/// schema made of it: the handler registered under `tag` converts it with
/// `from_yaml` when its `can_parse` says True; otherwise `value` itself.
/// `can_parse` must return a bool (TypeError otherwise); the handler's own
/// exceptions propagate. Runs attached; throws PythonError.
Ref convert_tagged_scalar(std::string_view tag, Ref value);

/// What a type plugin writes for an object: a scalar text under a local tag.
struct PluginScalar {
  /// The registration name without its leading "!" characters: the tag is
  /// "!" followed by it.
  std::string tag_suffix;
  std::string text;
};

/// Asks the handlers, most recent registration first, whether one's
/// `python_type` takes `obj` (failures to read it or to test it skip the
/// handler); the first that does decides: its `to_yaml(obj)` gives the text,
/// or, returning anything but a str, leaves `obj` unwritten (nullopt). An
/// exception of `to_yaml` propagates. Runs attached; throws PythonError.
std::optional<PluginScalar> write_with_type_plugin(PyObject* obj);

/// The handler's type text: the repr() of its `python_type`, or "" when the
/// attribute is missing or its repr() fails. Never raises.
std::string plugin_type_text(PyObject* handler);

/// Whether `obj` is an instance of `handler.python_type`; false, with no
/// exception, when the attribute is missing or None or the test fails.
bool plugin_takes(PyObject* handler, PyObject* obj);

/// The bool `result` of the handler method `method`; TypeError when it is
/// not a bool.
bool plugin_verdict(PyObject* result, const char* method);

}  // namespace korvel::py
