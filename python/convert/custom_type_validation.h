// Checking the objects of a Python structure with the validators of the
// type plugins (load/type_registry.h).
#pragma once

#include "binding/compat.h"

namespace korvel::py {

/// Walks `obj` depth-first: the values of dicts, the items of lists and
/// tuples, the elements of sets and frozensets (subclasses included); every
/// other object is a leaf. Each leaf goes to the first handler, most recent
/// registration first, whose `python_type` it is an instance of; that
/// handler's `validate(leaf)` must return True, else ValueError "value failed
/// validation for custom type '<tag>'" (a non-bool result: TypeError; its own
/// exceptions propagate). With no plugin registered `obj` is not looked at.
/// Nesting deeper than the interpreter's recursion limit (a structure that
/// contains itself) raises RecursionError. Runs attached; throws PythonError.
void validate_custom_types(PyObject* obj);

}  // namespace korvel::py
