// YamlDocument edit methods (document_edit.cpp, document_edit_meta.cpp).
#pragma once

#include <functional>
#include <optional>

#include "binding/compat.h"
#include "korvel/edit/document.h"
#include "korvel/edit/edit_error.h"

namespace korvel::py {

/// Takes exclusive access, runs `work` detached and raises its failure as
/// YamlEditError "edit failed: <code text>". Returns a new reference to None.
/// Throws PythonError.
PyObject* run_document_edit(
    PyObject* self,
    const std::function<std::optional<edit::EditError>(edit::DocumentState&)>& work);

// ---- structural edits (document_edit.cpp) --------------------------------
PyObject* document_set_path(PyObject*, PyObject* const*, Py_ssize_t, PyObject*);
// Applies a list of (segments, value) pairs as one edit, and is exposed under the name
// `_set_many_path`.
PyObject* document_set_many_path(PyObject*, PyObject* const*, Py_ssize_t, PyObject*);
PyObject* document_insert_path(PyObject*, PyObject* const*, Py_ssize_t, PyObject*);
PyObject* document_append_path(PyObject*, PyObject* const*, Py_ssize_t, PyObject*);
// These structural entry points take the fast-call arguments with keyword names, and each returns
// a new reference to None on success.
PyObject* document_delete_path(PyObject*, PyObject* const*, Py_ssize_t, PyObject*);
PyObject* document_rename_path(PyObject*, PyObject* const*, Py_ssize_t, PyObject*);
PyObject* document_move_path(PyObject*, PyObject* const*, Py_ssize_t, PyObject*);
PyObject* document_sort_keys_path(PyObject*, PyObject* const*, Py_ssize_t, PyObject*);
// Slot form: returns 0 or -1, and a null `value` deletes the key.
int document_ass_subscript(PyObject* self, PyObject* key, PyObject* value);
// Takes exactly two positional arguments, (key, value).
PyObject* document_setitem_method(PyObject* self, PyObject* const* args, Py_ssize_t nargs);
PyObject* document_delitem_method(PyObject* self, PyObject* key);

// ---- metadata getters and setters (document_edit_meta.cpp) ---------------
PyObject* document_get_comment(PyObject*, PyObject* const*, Py_ssize_t, PyObject*);
// The getters take only `segments` and read under shared access, returning str, bool or None.
PyObject* document_get_anchor(PyObject*, PyObject* const*, Py_ssize_t, PyObject*);
PyObject* document_get_tag(PyObject*, PyObject* const*, Py_ssize_t, PyObject*);
PyObject* document_get_scalar_style(PyObject*, PyObject* const*, Py_ssize_t, PyObject*);
PyObject* document_get_flow_style(PyObject*, PyObject* const*, Py_ssize_t, PyObject*);
PyObject* document_get_chomping(PyObject*, PyObject* const*, Py_ssize_t, PyObject*);
// Setters take `segments` plus one value; removers take only `segments`. Both run as edits under
// exclusive access.
PyObject* document_set_comment_path(PyObject*, PyObject* const*, Py_ssize_t, PyObject*);
PyObject* document_remove_comment_path(PyObject*, PyObject* const*, Py_ssize_t, PyObject*);
PyObject* document_set_tag_path(PyObject*, PyObject* const*, Py_ssize_t, PyObject*);
PyObject* document_remove_tag_path(PyObject*, PyObject* const*, Py_ssize_t, PyObject*);
PyObject* document_set_anchor_path(PyObject*, PyObject* const*, Py_ssize_t, PyObject*);
PyObject* document_remove_anchor_path(PyObject*, PyObject* const*, Py_ssize_t, PyObject*);
// The accepted style names are plain, single_quoted, double_quoted, literal and folded.
PyObject* document_set_scalar_style_path(PyObject*, PyObject* const*, Py_ssize_t, PyObject*);
// The accepted chomping names are strip, clip and keep.
PyObject* document_set_chomping_path(PyObject*, PyObject* const*, Py_ssize_t, PyObject*);
// `flow` is read as a bool.
PyObject* document_set_flow_style_path(PyObject*, PyObject* const*, Py_ssize_t, PyObject*);

}  // namespace korvel::py
