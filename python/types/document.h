// The class `YamlDocument`: one parsed YAML document, editable by path,
// that keeps the text it was parsed from.
#pragma once

#include "binding/ref.h"
#include "korvel/edit/document.h"

namespace korvel::py {

/// The process-wide `YamlDocument` type object (borrowed), created on first
/// use; null with an exception set on failure. Must be called attached.
PyObject* document_type();

/// A new `YamlDocument` owning `state`. Throws PythonError on failure.
Ref wrap_document(edit::DocumentState state);

}  // namespace korvel::py
