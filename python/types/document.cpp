// The `YamlDocument` type object: layout, lifetime and the method table.
#include "types/document.h"

#include <atomic>
#include <new>
#include <utility>

#include "binding/error.h"
#include "binding/type_once.h"
#include "types/document_edit.h"
#include "types/document_object.h"

namespace korvel::py {

namespace {

// Casts a fast-call function to the generic PyCFunction type through a `void (*)(void)`
// intermediate, the usual way to avoid a cast warning between unrelated function types. The
// interpreter calls the stored pointer with the real signature only because each entry that uses
// this also carries `kFast` in its flags, so the two must always be changed together.
PyCFunction as_cfunction(FastMethod fn) {
  return reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)(void)>(fn));
}

// The dunder methods exist as slots; these entries only give them the
// documented signatures and docstrings (the slots still do the work).
PyObject* method_getitem(PyObject* self, PyObject* key) {
  // Forwards to the mapping subscript slot, so `doc.__getitem__(k)` and `doc[k]` give the same
  // value and raise the same exceptions.
  return document_subscript(self, key);
}
PyObject* method_contains(PyObject* self, PyObject* key) {
  // `document_contains` follows the `sq_contains` convention: negative with an exception set on
  // failure, otherwise 0 or 1.
  int found = document_contains(self, key);
  // Returning null passes the exception that `document_contains` already set on to the caller;
  // building a bool here would hide it.
  if (found < 0) return nullptr;
  // True and False are shared singletons, so a new reference is taken because the caller owns what
  // a method returns.
  return Py_NewRef(found ? Py_True : Py_False);
}
PyObject* method_len(PyObject* self, PyObject*) {
  // `document_length` follows the `mp_length` convention: -1 with an exception set on failure, so
  // any negative count is treated as an error, never as a size.
  Py_ssize_t n = document_length(self);
  if (n < 0) return nullptr;
  // Conversion can itself fail and return null with an exception set, which is passed straight
  // through.
  return PyLong_FromSsize_t(n);
}
PyObject* method_iter(PyObject* self, PyObject*) {
  // Same object as `iter(doc)` gives, since both go through `document_iter`.
  return document_iter(self);
}
PyObject* method_str(PyObject* self, PyObject*) {
  // Shares `document_str` with the `tp_str` slot, so `str(doc)` and `doc.__str__()` cannot differ.
  return document_str(self);
}
PyObject* method_repr(PyObject* self, PyObject*) {
  // Shares `document_repr` with the `tp_repr` slot, so `repr(doc)` and `doc.__repr__()` cannot
  // differ.
  return document_repr(self);
}

// Fast-call with keywords: positional arguments arrive as a C array with a count, and keyword
// names as a separate tuple. Every table entry whose function goes through `as_cfunction` uses
// this flag.
constexpr int kFast = METH_FASTCALL | METH_KEYWORDS;

// The closing paragraph of every public path method's docstring.
#define KORVEL_PATH_HELP                                                          \
  "\nA path is a str such as 'a.b[0].c' or a list of segments such as\n"          \
  "['a', 'b', 0, 'c']. In a str, a key holding '.', '[', ']' or '\"' is quoted\n" \
  "('labels.\"app.kubernetes.io/name\"', with \\\" inside), only brackets make\n" \
  "an index ('a.0' is the key '0'), [-1] is the last item and '' the root."

// Each docstring opens with `name(signature)\n--\n\n`, the form from which the interpreter takes
// `__text_signature__` for `inspect.signature`. The public path methods get KORVEL_PATH_HELP
// appended by string-literal concatenation. The dunder entries carry METH_COEXIST so they are
// installed alongside the slot wrappers of the same name rather than being replaced by them.
// `__setitem__` uses METH_FASTCALL without METH_KEYWORDS, so both of its arguments are positional
// only. The table ends with an all-null sentinel entry, which must stay last.
PyMethodDef document_methods[] = {
    {"source", document_source, METH_NOARGS,
     "source($self, /)\n--\n\nReturn the current YAML source string."},
    {"flush_source", document_flush_source, METH_NOARGS,
     "flush_source($self, /)\n--\n\n"
     "Lazily re-serialize the AST into `source` if edits have occurred."},
    {"_revision", document_revision, METH_NOARGS,
     "_revision($self, /)\n--\n\n"
     "Return the current revision number (incremented on each edit)."},
    {"version", document_version, METH_NOARGS,
     "version($self, /)\n--\n\nReturn the YAML version string."},
    {"root_type", document_root_type, METH_NOARGS,
     "root_type($self, /)\n--\n\n"
     "Return the root node type: `scalar`/`mapping`/`sequence`/`null`/`alias`."},
    {"reparse", as_cfunction(document_reparse), kFast,
     "reparse($self, /, resolve_merges=True, schema='core')\n--\n\n"
     "Reparse the current source, optionally changing merge behavior and schema."},
    {"to_yaml", document_to_yaml, METH_NOARGS,
     "to_yaml($self, /)\n--\n\n"
     "Serialize the document to a YAML string (default 2-space indent)."},
    {"to_yaml_with_options", as_cfunction(document_to_yaml_with_options), kFast,
     "to_yaml_with_options($self, /, indent_size=2, explicit_start=False, explicit_end=False, "
     "sort_keys=False, max_depth=1000, width=80, indent_mapping=None, indent_sequence=None, "
     "indent_offset=None)\n--\n\n"
     "Serialize with customizable indent, sorting, and explicit start/end markers."},
    {"to_dict", document_to_dict, METH_NOARGS,
     "to_dict($self, /)\n--\n\n"
     "Convert the document to a Python dict/list, resolving anchor references."},
    {"validate", as_cfunction(document_validate), kFast,
     "validate($self, /, schema)\n--\n\n"
     "Validate the document against a JSON Schema.\n\n"
     "`schema` is JSON text or an object such as a dict. The document's data,\n"
     "as to_dict() gives it, is checked by the `jsonschema` package's\n"
     "validate(), imported at each call (ModuleNotFoundError when it is not\n"
     "installed). Returns None when the data is valid; otherwise raises\n"
     "YamlValidateError with the package's short message."},
    {"to_json", as_cfunction(document_to_json), kFast,
     "to_json($self, /, indent=2)\n--\n\n"
     "Serialize to a JSON string (via Python `json.dumps`).\n\n"
     "JSON has no aliases: an aliased value is written out at every alias. When\n"
     "that would make the JSON larger than 100 times the document's own size\n"
     "plus 10 MB, YamlSerializeError is raised instead."},
    {"__enter__", document_enter, METH_NOARGS,
     "__enter__($self, /)\n--\n\n"
     "Enter a transaction scope: snapshot AST + splice state. `with doc:` exits cleanly\n"
     "preserving edits; exceptions roll back the snapshot."},
    {"__exit__", as_cfunction(document_exit), kFast,
     "__exit__($self, /, exc_type=None, exc_value=None, tb=None)\n--\n\n"},
    {"get", as_cfunction(document_get), kFast,
     "get($self, /, key, default=None)\n--\n\n"
     "Access a value by top-level mapping key, returning `default` if not found.\n"
     "Path-based access is available via `find()` / `node()`."},
    {"__getitem__", method_getitem, METH_O | METH_COEXIST,
     "__getitem__($self, key, /)\n--\n\n"
     "Access a child node by key (mapping) or index (sequence)."},
    {"__contains__", method_contains, METH_O | METH_COEXIST,
     "__contains__($self, key, /)\n--\n\nCheck if a key exists in the mapping."},
    {"__len__", method_len, METH_NOARGS | METH_COEXIST,
     "__len__($self, /)\n--\n\nReturn the number of mapping entries or sequence length."},
    {"__iter__", method_iter, METH_NOARGS | METH_COEXIST,
     "__iter__($self, /)\n--\n\n"
     "Return an iterator over keys (mapping) or values (sequence)."},
    {"__str__", method_str, METH_NOARGS | METH_COEXIST,
     "__str__($self, /)\n--\n\nReturn the YAML string representation."},
    {"__repr__", method_repr, METH_NOARGS | METH_COEXIST,
     "__repr__($self, /)\n--\n\nReturn a `YamlDocument(...)` representation."},
    {"value", as_cfunction(document_value), kFast,
     "value($self, /, path)\n--\n\n"
     "Return the Python value at `path`, converted as subscripting converts it.\n"
     "KeyError or IndexError when a key or an index on the way is missing.\n"
     "\n"
     "    >>> doc.value('jobs.build.steps[0].uses')\n"
     "    'actions/checkout@v4'\n" KORVEL_PATH_HELP},
    {"set", as_cfunction(document_set), kFast,
     "set($self, /, path, value, create_missing=False)\n--\n\n"
     "Set the value at `path`; lines the edit does not touch stay as written.\n"
     "With `create_missing`, missing keys on the way become mappings.\n"
     "\n"
     "    >>> doc.set('server.port', 8080)\n"
     "    >>> doc.set('server.tls.enabled', True, create_missing=True)\n" KORVEL_PATH_HELP},
    {"set_many", as_cfunction(document_set_many), kFast,
     "set_many($self, /, pairs)\n--\n\n"
     "Set several values in one edit; `pairs` holds (path, value) pairs.\n"
     "\n"
     "    >>> doc.set_many([('server.port', 8080), ('server.host', "
     "'example.org')])\n" KORVEL_PATH_HELP},
    {"insert", as_cfunction(document_insert), kFast,
     "insert($self, /, path, index, value)\n--\n\n"
     "Insert `value` at position `index` of the sequence at `path`.\n"
     "\n"
     "    >>> doc.insert('steps', 0, {'run': 'make'})\n" KORVEL_PATH_HELP},
    {"append", as_cfunction(document_append), kFast,
     "append($self, /, path, value)\n--\n\n"
     "Append `value` to the sequence at `path`.\n"
     "\n"
     "    >>> doc.append('steps', {'run': 'make test'})\n" KORVEL_PATH_HELP},
    {"delete", as_cfunction(document_delete), kFast,
     "delete($self, /, path)\n--\n\n"
     "Delete the node at `path`: its mapping pair or sequence item.\n"
     "\n"
     "    >>> doc.delete('steps[-1]')\n" KORVEL_PATH_HELP},
    {"rename", as_cfunction(document_rename), kFast,
     "rename($self, /, path, new_key)\n--\n\n"
     "Rename the mapping key at `path` to `new_key`; the value stays.\n"
     "\n"
     "    >>> doc.rename('server.port', 'listen_port')\n" KORVEL_PATH_HELP},
    {"move", as_cfunction(document_move), kFast,
     "move($self, /, src, dst)\n--\n\n"
     "Move the subtree at path `src` to path `dst`.\n"
     "\n"
     "    >>> doc.move('old.settings', 'settings')\n" KORVEL_PATH_HELP},
    {"copy", as_cfunction(document_copy), kFast,
     "copy($self, /, path)\n--\n\n"
     "Return the subtree at `path` as a standalone Python object (core schema).\n"
     "\n"
     "    >>> doc.copy('server')\n"
     "    {'port': 8080}\n" KORVEL_PATH_HELP},
    {"sort_keys", as_cfunction(document_sort_keys), kFast,
     "sort_keys($self, /, path)\n--\n\n"
     "Sort the keys of the mapping at `path` in place.\n"
     "\n"
     "    >>> doc.sort_keys('server')\n" KORVEL_PATH_HELP},
    {"comment", as_cfunction(document_comment), kFast,
     "comment($self, /, path)\n--\n\n"
     "Return the comment text on the node at `path`, or None.\n"
     "\n"
     "    >>> doc.comment('server.port')\n"
     "    'public port'\n" KORVEL_PATH_HELP},
    {"set_comment", as_cfunction(document_set_comment), kFast,
     "set_comment($self, /, path, text, standalone=True)\n--\n\n"
     "Set the comment on the node at `path`.\n"
     "\n"
     "    >>> doc.set_comment('server.port', 'public port')\n" KORVEL_PATH_HELP},
    {"remove_comment", as_cfunction(document_remove_comment), kFast,
     "remove_comment($self, /, path)\n--\n\n"
     "Remove the comment on the node at `path`.\n"
     "\n"
     "    >>> doc.remove_comment('server.port')\n" KORVEL_PATH_HELP},
    {"tag", as_cfunction(document_tag), kFast,
     "tag($self, /, path)\n--\n\n"
     "Return the YAML tag on the node at `path`, or None.\n"
     "\n"
     "    >>> doc.tag('version')\n"
     "    '!!str'\n" KORVEL_PATH_HELP},
    {"set_tag", as_cfunction(document_set_tag), kFast,
     "set_tag($self, /, path, tag)\n--\n\n"
     "Set the YAML tag on the node at `path`.\n"
     "\n"
     "    >>> doc.set_tag('version', '!!str')\n" KORVEL_PATH_HELP},
    {"remove_tag", as_cfunction(document_remove_tag), kFast,
     "remove_tag($self, /, path)\n--\n\n"
     "Remove the YAML tag on the node at `path`.\n"
     "\n"
     "    >>> doc.remove_tag('version')\n" KORVEL_PATH_HELP},
    {"anchor", as_cfunction(document_anchor), kFast,
     "anchor($self, /, path)\n--\n\n"
     "Return the anchor name on the node at `path`, or None.\n"
     "\n"
     "    >>> doc.anchor('defaults')\n"
     "    'base'\n" KORVEL_PATH_HELP},
    {"set_anchor", as_cfunction(document_set_anchor), kFast,
     "set_anchor($self, /, path, name)\n--\n\n"
     "Set the anchor on the node at `path`.\n"
     "\n"
     "    >>> doc.set_anchor('defaults', 'base')\n" KORVEL_PATH_HELP},
    {"remove_anchor", as_cfunction(document_remove_anchor), kFast,
     "remove_anchor($self, /, path)\n--\n\n"
     "Remove the anchor on the node at `path`.\n"
     "\n"
     "    >>> doc.remove_anchor('defaults')\n" KORVEL_PATH_HELP},
    {"scalar_style", as_cfunction(document_scalar_style), kFast,
     "scalar_style($self, /, path)\n--\n\n"
     "Return the style of the scalar at `path`: 'plain', 'single_quoted',\n"
     "'double_quoted', 'literal' or 'folded'; None for any other node.\n"
     "\n"
     "    >>> doc.scalar_style('name')\n"
     "    'single_quoted'\n" KORVEL_PATH_HELP},
    {"set_scalar_style", as_cfunction(document_set_scalar_style), kFast,
     "set_scalar_style($self, /, path, style)\n--\n\n"
     "Set the style of the scalar at `path`.\n"
     "\n"
     "    >>> doc.set_scalar_style('name', 'double_quoted')\n" KORVEL_PATH_HELP},
    {"flow_style", as_cfunction(document_flow_style), kFast,
     "flow_style($self, /, path)\n--\n\n"
     "Return True for a flow collection at `path`, False for a block one, None\n"
     "for any other node.\n"
     "\n"
     "    >>> doc.flow_style('ports')\n"
     "    True\n" KORVEL_PATH_HELP},
    {"set_flow_style", as_cfunction(document_set_flow_style), kFast,
     "set_flow_style($self, /, path, flow)\n--\n\n"
     "Write the collection at `path` in flow (True) or block (False) style.\n"
     "\n"
     "    >>> doc.set_flow_style('ports', False)\n" KORVEL_PATH_HELP},
    {"chomping", as_cfunction(document_chomping), kFast,
     "chomping($self, /, path)\n--\n\n"
     "Return the chomping indicator of the scalar at `path`: 'strip', 'clip' or\n"
     "'keep'; None for any other node.\n"
     "\n"
     "    >>> doc.chomping('script')\n"
     "    'keep'\n" KORVEL_PATH_HELP},
    {"set_chomping", as_cfunction(document_set_chomping), kFast,
     "set_chomping($self, /, path, chomping)\n--\n\n"
     "Set the chomping indicator of the scalar at `path`.\n"
     "\n"
     "    >>> doc.set_chomping('script', 'strip')\n" KORVEL_PATH_HELP},
    {"_copy_path", as_cfunction(document_copy_path), kFast,
     "_copy_path($self, /, segments)\n--\n\n"
     "Copy the subtree at `segments` as a standalone Python object (internal)."},
    {"_walk_paths", document_walk_paths, METH_NOARGS,
     "_walk_paths($self, /)\n--\n\n"
     "Walk the AST depth-first, returning a list of path tuples.\n"
     "Each path tuple contains strings (mapping keys) and ints (sequence indices).\n"
     "The first element is always the root node (empty path)."},
    {"_scalar_paths", document_scalar_paths, METH_NOARGS,
     "_scalar_paths($self, /)\n--\n\n"
     "Walk only scalar/null nodes, returning their path tuples."},
    {"_set_path", as_cfunction(document_set_path), kFast,
     "_set_path($self, /, segments, value, create_missing=False)\n--\n\n"
     "Set a value by path (internal, called by `__setitem__`)."},
    {"_set_many_path", as_cfunction(document_set_many_path), kFast,
     "_set_many_path($self, /, pairs)\n--\n\n"
     "Set multiple values at once (internal). Each pair is (segments, value)."},
    {"_insert_path", as_cfunction(document_insert_path), kFast,
     "_insert_path($self, /, segments, index, value)\n--\n\n"
     "Insert a value by path (internal, inserts at a sequence position)."},
    {"_append_path", as_cfunction(document_append_path), kFast,
     "_append_path($self, /, segments, value)\n--\n\n"
     "Append a value by path (internal, appends to a sequence)."},
    {"_delete_path", as_cfunction(document_delete_path), kFast,
     "_delete_path($self, /, segments)\n--\n\n"
     "Delete a node by path (internal, called by `__delitem__`)."},
    {"_rename_path", as_cfunction(document_rename_path), kFast,
     "_rename_path($self, /, segments, new_key)\n--\n\n"
     "Rename a mapping key by path (internal)."},
    {"_move_path", as_cfunction(document_move_path), kFast,
     "_move_path($self, /, src_segments, dst_segments)\n--\n\n"
     "Move a subtree from `src_segments` to `dst_segments` (internal)."},
    {"_sort_keys_path", as_cfunction(document_sort_keys_path), kFast,
     "_sort_keys_path($self, /, segments)\n--\n\n"
     "Sort the keys of the mapping at `segments` in place (internal)."},
    {"_get_comment", as_cfunction(document_get_comment), kFast,
     "_get_comment($self, /, segments)\n--\n\n"
     "Get the comment text on the node at `segments` (internal)."},
    {"_get_anchor", as_cfunction(document_get_anchor), kFast,
     "_get_anchor($self, /, segments)\n--\n\n"
     "Get the anchor name on the node at `segments` (internal)."},
    {"_get_tag", as_cfunction(document_get_tag), kFast,
     "_get_tag($self, /, segments)\n--\n\n"
     "Get the YAML tag on the node at `segments` (internal)."},
    {"_get_scalar_style", as_cfunction(document_get_scalar_style), kFast,
     "_get_scalar_style($self, /, segments)\n--\n\n"
     "Get the scalar style on the node at `segments` (internal)."},
    {"_get_flow_style", as_cfunction(document_get_flow_style), kFast,
     "_get_flow_style($self, /, segments)\n--\n\n"
     "Get the flow style on the node at `segments` (internal)."},
    {"_get_chomping", as_cfunction(document_get_chomping), kFast,
     "_get_chomping($self, /, segments)\n--\n\n"
     "Get the chomping indicator on the node at `segments` (internal)."},
    {"_set_comment_path", as_cfunction(document_set_comment_path), kFast,
     "_set_comment_path($self, /, segments, text, standalone=True)\n--\n\n"
     "Set a comment on the node at `segments` (internal)."},
    {"_remove_comment_path", as_cfunction(document_remove_comment_path), kFast,
     "_remove_comment_path($self, /, segments)\n--\n\n"
     "Remove the comment on the node at `segments` (internal)."},
    {"_set_tag_path", as_cfunction(document_set_tag_path), kFast,
     "_set_tag_path($self, /, segments, tag)\n--\n\n"
     "Set a YAML tag on the node at `segments` (internal)."},
    {"_remove_tag_path", as_cfunction(document_remove_tag_path), kFast,
     "_remove_tag_path($self, /, segments)\n--\n\n"
     "Remove the YAML tag on the node at `segments` (internal)."},
    {"_set_anchor_path", as_cfunction(document_set_anchor_path), kFast,
     "_set_anchor_path($self, /, segments, name)\n--\n\n"
     "Set an anchor on the node at `segments` (internal)."},
    {"_remove_anchor_path", as_cfunction(document_remove_anchor_path), kFast,
     "_remove_anchor_path($self, /, segments)\n--\n\n"
     "Remove the anchor on the node at `segments` (internal)."},
    {"_set_scalar_style_path", as_cfunction(document_set_scalar_style_path), kFast,
     "_set_scalar_style_path($self, /, segments, style)\n--\n\n"
     "Set the scalar style on the node at `segments` (internal)."},
    {"_set_chomping_path", as_cfunction(document_set_chomping_path), kFast,
     "_set_chomping_path($self, /, segments, chomping)\n--\n\n"
     "Set the chomping indicator on the node at `segments` (internal)."},
    {"_set_flow_style_path", as_cfunction(document_set_flow_style_path), kFast,
     "_set_flow_style_path($self, /, segments, flow)\n--\n\n"
     "Set the flow style on the node at `segments` (internal)."},
    {"__setitem__",
     reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)(void)>(document_setitem_method)),
     METH_FASTCALL | METH_COEXIST,
     "__setitem__($self, key, value, /)\n--\n\nSet the value for a mapping key, `doc['key'] = "
     "value`."},
    {"__delitem__", document_delitem_method, METH_O | METH_COEXIST,
     "__delitem__($self, key, /)\n--\n\nDelete a mapping key, `del doc['key']`."},
    {nullptr, nullptr, 0, nullptr},
};

// Instances of a heap type hold a strong reference to their type (released in `document_dealloc`),
// so the collector has to be told about that edge. Nothing else is visited because the object
// stores no Python references of its own.
int document_traverse(PyObject* self, visitproc visit, void* arg) {
  // The document holds no Python object; only its heap type is visited.
  Py_VISIT(Py_TYPE(self));
  // Zero tells the collector that the traversal completed; a nonzero value from `Py_VISIT` returns
  // early instead.
  return 0;
}

// The two members were built with placement new in `wrap_document`, and `tp_free` only releases
// raw memory, so their destructors must be run by hand here, in reverse order of construction.
void document_dealloc(PyObject* self) {
  // The type is read before the object's memory is freed, because it is needed after `tp_free` for
  // the final decref.
  PyTypeObject* type = Py_TYPE(self);
  // Untracking comes before any member is destroyed, so a collection that runs during destruction
  // never traverses a half-destroyed object.
  PyObject_GC_UnTrack(self);
  DocumentObject* doc = as_document(self);
  // No access can be held here: every call holds a reference to the object.
  doc->state.~DocumentState();
  // `access` was constructed before `state` in `wrap_document` and is therefore destroyed after
  // it.
  doc->access.~AccessCounter();
  // Releases the memory obtained from `tp_alloc`; `self` must not be touched after this call.
  type->tp_free(self);
  // Drops the reference the instance held on its heap type. It comes last because this may be the
  // final reference, and the type can be freed here.
  Py_DECREF(type);
}

// The slots do the real work for `str()`, `repr()`, `iter()`, subscripting, item assignment and
// deletion, `len()` and `in`. There is no `tp_new`, so together with DISALLOW_INSTANTIATION the
// only way to obtain an instance is `wrap_document`.
PyType_Slot document_slots[] = {
    {Py_tp_dealloc, reinterpret_cast<void*>(document_dealloc)},
    {Py_tp_traverse, reinterpret_cast<void*>(document_traverse)},
    {Py_tp_methods, document_methods},
    {Py_tp_str, reinterpret_cast<void*>(document_str)},
    {Py_tp_repr, reinterpret_cast<void*>(document_repr)},
    {Py_tp_iter, reinterpret_cast<void*>(document_iter)},
    {Py_mp_subscript, reinterpret_cast<void*>(document_subscript)},
    {Py_mp_ass_subscript, reinterpret_cast<void*>(document_ass_subscript)},
    {Py_mp_length, reinterpret_cast<void*>(document_length)},
    {Py_sq_contains, reinterpret_cast<void*>(document_contains)},
    {Py_tp_doc, const_cast<char*>("Round-trip editable YAML document with transaction support, "
                                  "path editing, and source preservation.")},
    {0, nullptr},
};

// The basic size is the whole C++ layout and the item size is zero. HAVE_GC requires the
// `tp_traverse` slot given above and makes `tp_alloc` return collector-tracked memory.
// IMMUTABLETYPE forbids setting attributes on the type from Python, and DISALLOW_INSTANTIATION
// makes calling `YamlDocument()` raise TypeError.
PyType_Spec document_spec = {
    "korvel.YamlDocument",
    sizeof(DocumentObject),
    0,
    Py_TPFLAGS_DEFAULT | Py_TPFLAGS_HAVE_GC | Py_TPFLAGS_IMMUTABLETYPE |
        Py_TPFLAGS_DISALLOW_INSTANTIATION,
    document_slots,
};

// Starts null and is handed to `type_once` together with `document_spec`; being atomic, it can be
// read from more than one thread.
std::atomic<PyObject*> g_document_type{nullptr};

}  // namespace

PyObject* document_type() {
  // `wrap_document` passes this result through `require` before using it, so a failure to build
  // the type surfaces there rather than as a null dereference.
  return type_once(g_document_type, document_spec);
}

// `state` is taken by value and moved into the new object. If either allocation step fails, it is
// destroyed as an ordinary parameter, so nothing leaks.
Ref wrap_document(edit::DocumentState state) {
  auto* type = reinterpret_cast<PyTypeObject*>(require(document_type()));
  // With a nitems of 0, `tp_alloc` returns zeroed memory in which no C++ constructor has run. For
  // this GC type the object is already tracked at this point, which is harmless only because
  // `document_traverse` reads the type and never the members that are still unbuilt.
  PyObject* self = require(type->tp_alloc(type, 0));
  DocumentObject* doc = as_document(self);
  // Placement new is needed because the storage came from `tp_alloc`; a plain assignment would act
  // on a member that was never constructed.
  new (&doc->access) AccessCounter();
  // Moved in after `access`, matching the reverse order in which `document_dealloc` destroys them.
  new (&doc->state) edit::DocumentState(std::move(state));
  // Takes ownership of the single reference `tp_alloc` returned, without adding another.
  return Ref::steal(self);
}

}  // namespace korvel::py
