// Python objects to YAML text directly, without building a node tree.
#pragma once

#include <string>

#include "binding/compat.h"

namespace korvel::py {

/// Writes `obj` as one YAML document in block style with two-space steps.
/// Scalars go through the emitter's scalar writers and quoting rules; NumPy
/// arrays through a node tree and the emitter; floats and other objects a
/// type plugin writes as its tagged scalar, "!tag text", on the line of their
/// key or dash (convert/type_plugins.h). Nesting deeper than 1000
/// levels (self-containing lists and dicts included) raises
/// YamlMaxDepthError; unsupported objects and keys raise YamlTypeError.
/// Runs attached; throws PythonError with the exception set.
std::string dump_python(PyObject* obj, bool sort_keys);

}  // namespace korvel::py
