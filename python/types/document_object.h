// Inside `YamlDocument`: the object layout and the method implementations
// that the type's method table gathers from the document_* files.
//
// Every method takes shared or exclusive access to the object's counter
// first and keeps it for the whole call, detached stretches included; the
// RAII guards release it on every exit path. A conflicting call fails at once
// with RuntimeError; nothing waits. The state is touched only under access.
#pragma once

#include "binding/compat.h"
#include "binding/threads.h"
#include "korvel/edit/document.h"

namespace korvel::py {

// The object layout: the header comes first so that as_document can cast a PyObject pointer
// straight to this struct. Code in the shown files touches `state` only after constructing a
// SharedAccess or ExclusiveAccess guard on `access`.
struct DocumentObject {
  // The counter each method guards: pure readers take SharedAccess, while methods that flush or
  // render (source, flush_source, to_yaml, __str__, __repr__) take ExclusiveAccess, because a
  // flush writes into the state.
  PyObject_HEAD AccessCounter access;
  // Holds the tree, the schema, the source text and the revision; readers go through view(), which
  // resolves merge keys, while root_type reads tree().
  edit::DocumentState state;
};

// Does no type check: it is valid only for a self that is a YamlDocument instance, as the type's
// own slots and method table pass.
inline DocumentObject* as_document(PyObject* self) {
  return reinterpret_cast<DocumentObject*>(self);
}

using FastMethod = PyObject* (*)(PyObject*, PyObject* const*, Py_ssize_t, PyObject*);

// ---- state, text and transactions (document_text.cpp) --------------------
PyObject* document_source(PyObject* self, PyObject*);
// Takes exclusive access, brings the source text up to date and returns None; a flush failure
// raises YamlSerializeError.
PyObject* document_flush_source(PyObject* self, PyObject*);
// Reads the state's revision counter under shared access and returns it as an int.
PyObject* document_revision(PyObject* self, PyObject*);
PyObject* document_version(PyObject* self, PyObject*);
PyObject* document_root_type(PyObject* self, PyObject*);
PyObject* document_to_yaml(PyObject* self, PyObject*);
// Every parameter is optional; indent_mapping and indent_sequence default to the indent_size
// given, and None also selects that default.
PyObject* document_to_yaml_with_options(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                        PyObject* kwnames);
PyObject* document_to_dict(PyObject* self, PyObject*);
// Refuses documents whose aliases would expand past 100 times the document's size plus 10 MB, then
// calls json.dumps outside access.
PyObject* document_to_json(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                           PyObject* kwnames);
PyObject* document_validate(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                            PyObject* kwnames);
// Both this and document_repr render with indent 2 and fall back instead of raising when flush or
// emission fails.
PyObject* document_str(PyObject* self);
PyObject* document_repr(PyObject* self);

// ---- reparse and transactions (document_lifecycle.cpp) -------------------
PyObject* document_reparse(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                           PyObject* kwnames);
PyObject* document_enter(PyObject* self, PyObject*);
PyObject* document_exit(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);

// ---- mapping protocol (document_mapping.cpp) -----------------------------
PyObject* document_get(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
// A mapping root takes a str key (KeyError if absent), a sequence root a non-negative integer
// (IndexError if at or past the length); any other root raises TypeError.
PyObject* document_subscript(PyObject* self, PyObject* key);
// Returns 1 or 0 for found or not, and -1 with an exception set on failure.
int document_contains(PyObject* self, PyObject* key);
// Counts the root's pairs or items; a document without a root has length 0.
Py_ssize_t document_length(PyObject* self);
// Iterates a list built under access, so edits made later do not change what is yielded.
PyObject* document_iter(PyObject* self);

// ---- paths (document_paths.cpp) ------------------------------------------
PyObject* document_copy_path(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                             PyObject* kwnames);
// Each returns a list of path tuples; a document without a root yields [()].
PyObject* document_walk_paths(PyObject* self, PyObject*);
PyObject* document_scalar_paths(PyObject* self, PyObject*);

// ---- public path methods (document_path_api.cpp) -------------------------
PyObject* document_value(PyObject*, PyObject* const*, Py_ssize_t, PyObject*);
// From here on each method turns a str path into a segment tuple, calls its underscore twin, and
// rewords a TypeError or OverflowError that names the twin so that it names this method.
PyObject* document_set(PyObject*, PyObject* const*, Py_ssize_t, PyObject*);
PyObject* document_set_many(PyObject*, PyObject* const*, Py_ssize_t, PyObject*);
PyObject* document_insert(PyObject*, PyObject* const*, Py_ssize_t, PyObject*);
PyObject* document_append(PyObject*, PyObject* const*, Py_ssize_t, PyObject*);
PyObject* document_delete(PyObject*, PyObject* const*, Py_ssize_t, PyObject*);
PyObject* document_rename(PyObject*, PyObject* const*, Py_ssize_t, PyObject*);
PyObject* document_move(PyObject*, PyObject* const*, Py_ssize_t, PyObject*);
PyObject* document_copy(PyObject*, PyObject* const*, Py_ssize_t, PyObject*);
PyObject* document_sort_keys(PyObject*, PyObject* const*, Py_ssize_t, PyObject*);
PyObject* document_comment(PyObject*, PyObject* const*, Py_ssize_t, PyObject*);
PyObject* document_anchor(PyObject*, PyObject* const*, Py_ssize_t, PyObject*);
PyObject* document_tag(PyObject*, PyObject* const*, Py_ssize_t, PyObject*);
PyObject* document_scalar_style(PyObject*, PyObject* const*, Py_ssize_t, PyObject*);
PyObject* document_flow_style(PyObject*, PyObject* const*, Py_ssize_t, PyObject*);
PyObject* document_chomping(PyObject*, PyObject* const*, Py_ssize_t, PyObject*);
PyObject* document_set_comment(PyObject*, PyObject* const*, Py_ssize_t, PyObject*);
PyObject* document_remove_comment(PyObject*, PyObject* const*, Py_ssize_t, PyObject*);
PyObject* document_set_tag(PyObject*, PyObject* const*, Py_ssize_t, PyObject*);
PyObject* document_remove_tag(PyObject*, PyObject* const*, Py_ssize_t, PyObject*);
PyObject* document_set_anchor(PyObject*, PyObject* const*, Py_ssize_t, PyObject*);
PyObject* document_remove_anchor(PyObject*, PyObject* const*, Py_ssize_t, PyObject*);
PyObject* document_set_scalar_style(PyObject*, PyObject* const*, Py_ssize_t, PyObject*);
PyObject* document_set_chomping(PyObject*, PyObject* const*, Py_ssize_t, PyObject*);
PyObject* document_set_flow_style(PyObject*, PyObject* const*, Py_ssize_t, PyObject*);

}  // namespace korvel::py
