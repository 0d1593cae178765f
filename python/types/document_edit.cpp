// YamlDocument edits: the structural edits (_set_path, _set_many_path,
// _insert_path, _append_path, _delete_path, _rename_path, _move_path,
// _sort_keys_path) and __setitem__ / __delitem__.
//
// Every edit converts its arguments attached (values become nodes of a
// private tree), then takes exclusive access and runs the core edit detached;
// the access guard releases the document on every exit path.
#include "types/document_edit.h"

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "binding/args.h"
#include "binding/error.h"
#include "binding/ref.h"
#include "convert/to_node.h"
#include "korvel/edit/structural.h"
#include "types/document_object.h"
#include "types/document_paths.h"

namespace korvel::py {

// Exclusive access is held from before `work` starts until after any edit error is raised, and the
// guard's destructor releases it when `raise_edit_error` throws. `work` runs detached, so
// everything it needs from Python must already be converted before this is called, as every caller
// here does.
PyObject* run_document_edit(
    PyObject* self,
    const std::function<std::optional<edit::EditError>(edit::DocumentState&)>& work) {
  DocumentObject* doc = as_document(self);
  ExclusiveAccess access(doc->access);
  // `work` sees the document's state only inside the detached section; an empty optional means the
  // edit succeeded.
  auto failure = run_detached([&] { return work(doc->state); });
  // The raise throws, so `Py_RETURN_NONE` is reached only when `work` returned no failure.
  if (failure) raise_edit_error(*failure);
  Py_RETURN_NONE;
}

namespace {

// One Python value converted into a private tree of its own: `node` is its root (`kNoNode` until
// `python_to_node` fills it) and `shared` collects what the conversion records for
// `name_shared_nodes`.
struct ConvertedValue {
  tree::Tree tree;
  tree::NodeId node = tree::kNoNode;
  std::vector<edit::SharedNode> shared;

  // The value as it goes into `state`: its anchors get names the document
  // does not hold yet (under the edit's exclusive access, so no other edit
  // can take them meanwhile).
  edit::ValueNode placed_in(const edit::DocumentState& state) {
    // The `ValueNode` points into `this->tree`, so the `ConvertedValue` must outlive the edit
    // call; each caller keeps it on the stack until `run_document_edit` returns.
    edit::name_shared_nodes(tree, shared, state.tree());
    return edit::ValueNode{&tree, node};
  }
};

// Runs attached, before the document is locked, so a conversion error leaves the document
// untouched.
ConvertedValue convert_value(PyObject* obj) {
  ConvertedValue value;
  value.node = python_to_node(value.tree, obj, value.shared);
  return value;
}

// Only a `str` key is accepted; any other type raises a wrong-type error naming `function`. The
// text is copied into an owned string.
std::string key_text(const char* function, PyObject* key) {
  if (!PyUnicode_Check(key)) raise_wrong_type(function, "key", "str", key);
  return std::string(to_utf8(function, "key", key));
}

}  // namespace

// The path is parsed before the value is converted, so bad segments raise before any conversion.
// `create_missing` is false when omitted; any given object goes through `to_bool`.
PyObject* document_set_path(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                            PyObject* kwnames) {
  return guarded([&] {
    static constexpr Param kParams[] = {
        {"segments"}, {"value"}, {"create_missing", Param::Optional}};
    auto [segments, value, create] = parse_arguments("_set_path", kParams, args, nargs, kwnames);
    edit::Path path = segments_from_python("_set_path", segments);
    const bool create_missing = create != nullptr && to_bool("_set_path", "create_missing", create);
    ConvertedValue node = convert_value(value);
    return run_document_edit(self, [&](edit::DocumentState& state) {
      // `placed_in` is called inside the work, so anchor names are picked against the tree as it
      // is under exclusive access.
      return edit::set_path(state, path, node.placed_in(state), create_missing);
    });
  });
}

// Every pair is validated and converted before the document is locked, so a bad pair anywhere in
// `pairs` raises before any pair is applied.
PyObject* document_set_many_path(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                 PyObject* kwnames) {
  return guarded([&] {
    static constexpr Param kParams[] = {{"pairs"}};
    auto [pairs_obj] = parse_arguments("_set_many_path", kParams, args, nargs, kwnames);
    // A `str` is a sequence of characters, so it is rejected explicitly instead of being read as
    // pairs.
    if (PyUnicode_Check(pairs_obj) || !PySequence_Check(pairs_obj)) {
      raise_wrong_type("_set_many_path", "pairs", "list", pairs_obj);
    }
    // Copying to a tuple fixes the count and items for the loop, whatever kind of sequence was
    // given.
    Ref items = require_ref(PySequence_Tuple(pairs_obj));
    const Py_ssize_t count = PyTuple_GET_SIZE(items.get());
    // One tree holds every converted value; all conversion happens before
    // anything changes.
    tree::Tree values;
    // A single `shared` list for all values lets one `name_shared_nodes` call name every pair's
    // anchors together.
    std::vector<edit::SharedNode> shared;
    std::vector<std::pair<edit::Path, edit::ValueNode>> pairs;
    pairs.reserve(static_cast<size_t>(count));
    for (Py_ssize_t i = 0; i < count; ++i) {
      PyObject* item = PyTuple_GET_ITEM(items.get(), i);
      // For example, `("a", 1)` or `["a", 1]` passes, while a three-item tuple or a dict raises
      // `TypeError`.
      if (!(PyTuple_Check(item) || PyList_Check(item)) || PySequence_Size(item) != 2) {
        raise(PyExc_TypeError,
              "_set_many_path() argument 'pairs' must hold (segments, value) pairs, not " +
                  std::string(type_name(item)));
      }
      Ref pair = require_ref(PySequence_Tuple(item));
      edit::Path path = segments_from_python("_set_many_path", PyTuple_GET_ITEM(pair.get(), 0));
      tree::NodeId node = python_to_node(values, PyTuple_GET_ITEM(pair.get(), 1), shared);
      // Every `ValueNode` points into the same local `values` tree, which lives until the edit
      // returns.
      pairs.emplace_back(std::move(path), edit::ValueNode{&values, node});
    }
    return run_document_edit(self, [&](edit::DocumentState& state) {
      edit::name_shared_nodes(values, shared, state.tree());
      return edit::set_many_path(state, pairs);
    });
  });
}

// `index` must be an `int` and is passed to `insert_path` as a signed 64-bit value; what a
// negative or out-of-range index means is decided there.
PyObject* document_insert_path(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                               PyObject* kwnames) {
  return guarded([&] {
    static constexpr Param kParams[] = {{"segments"}, {"index"}, {"value"}};
    auto [segments, index_obj, value] =
        parse_arguments("_insert_path", kParams, args, nargs, kwnames);
    edit::Path path = segments_from_python("_insert_path", segments);
    if (!PyLong_Check(index_obj)) raise_wrong_type("_insert_path", "index", "int", index_obj);
    const int64_t index = to_i64("_insert_path", "index", index_obj);
    ConvertedValue node = convert_value(value);
    return run_document_edit(self, [&](edit::DocumentState& state) {
      return edit::insert_path(state, path, index, node.placed_in(state));
    });
  });
}

PyObject* document_append_path(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                               PyObject* kwnames) {
  return guarded([&] {
    static constexpr Param kParams[] = {{"segments"}, {"value"}};
    auto [segments, value] = parse_arguments("_append_path", kParams, args, nargs, kwnames);
    edit::Path path = segments_from_python("_append_path", segments);
    ConvertedValue node = convert_value(value);
    return run_document_edit(self, [&](edit::DocumentState& state) {
      return edit::append_path(state, path, node.placed_in(state));
    });
  });
}

// No value is converted here, only the path.
PyObject* document_delete_path(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                               PyObject* kwnames) {
  return guarded([&] {
    static constexpr Param kParams[] = {{"segments"}};
    auto [segments] = parse_arguments("_delete_path", kParams, args, nargs, kwnames);
    edit::Path path = segments_from_python("_delete_path", segments);
    return run_document_edit(
        self, [&](edit::DocumentState& state) { return edit::delete_path(state, path); });
  });
}

// `new_key` gets no explicit `str` check of its own, unlike `key_text`; its type is left to
// `to_utf8`.
PyObject* document_rename_path(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                               PyObject* kwnames) {
  return guarded([&] {
    static constexpr Param kParams[] = {{"segments"}, {"new_key"}};
    auto [segments, key_obj] = parse_arguments("_rename_path", kParams, args, nargs, kwnames);
    edit::Path path = segments_from_python("_rename_path", segments);
    std::string new_key(to_utf8("_rename_path", "new_key", key_obj));
    return run_document_edit(
        self, [&](edit::DocumentState& state) { return edit::rename_path(state, path, new_key); });
  });
}

PyObject* document_move_path(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                             PyObject* kwnames) {
  return guarded([&] {
    static constexpr Param kParams[] = {{"src_segments"}, {"dst_segments"}};
    auto [src_obj, dst_obj] = parse_arguments("_move_path", kParams, args, nargs, kwnames);
    edit::Path src = segments_from_python("_move_path", src_obj);
    // Both paths are parsed before locking, and source errors are raised before destination
    // errors.
    edit::Path dst = segments_from_python("_move_path", dst_obj);
    return run_document_edit(
        self, [&](edit::DocumentState& state) { return edit::move_path(state, src, dst); });
  });
}

PyObject* document_sort_keys_path(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                  PyObject* kwnames) {
  return guarded([&] {
    static constexpr Param kParams[] = {{"segments"}};
    auto [segments] = parse_arguments("_sort_keys_path", kParams, args, nargs, kwnames);
    edit::Path path = segments_from_python("_sort_keys_path", segments);
    return run_document_edit(
        self, [&](edit::DocumentState& state) { return edit::sort_keys_path(state, path); });
  });
}

// The mapping-assignment slot: a null `value` means `del doc[key]`. Either way the path is a
// single top-level key, and `guarded(-1, ...)` turns a raised error into -1.
int document_ass_subscript(PyObject* self, PyObject* key, PyObject* value) {
  return guarded(-1, [&] {
    if (value == nullptr) {
      edit::Path path{edit::PathSegment::make_key(key_text("__delitem__", key))};
      // `run_document_edit` returns a new reference to None; stealing it into `done` releases it
      // when the lambda returns.
      Ref done = Ref::steal(run_document_edit(
          self, [&](edit::DocumentState& state) { return edit::delete_path(state, path); }));
      return 0;
    }
    edit::Path path{edit::PathSegment::make_key(key_text("__setitem__", key))};
    ConvertedValue node = convert_value(value);
    Ref done = Ref::steal(run_document_edit(self, [&](edit::DocumentState& state) {
      // `create_missing` is false because a one-key path has no intermediate levels to create.
      return edit::set_path(state, path, node.placed_in(state), false);
    }));
    return 0;
  });
}

// Explicit method form of item assignment: exactly two positional arguments, with the slot's -1
// mapped to a null return.
PyObject* document_setitem_method(PyObject* self, PyObject* const* args, Py_ssize_t nargs) {
  if (nargs != 2) {
    PyErr_Format(PyExc_TypeError, "__setitem__ expected 2 arguments, got %zd", nargs);
    return nullptr;
  }
  if (document_ass_subscript(self, args[0], args[1]) < 0) return nullptr;
  Py_RETURN_NONE;
}

// Method form of item deletion; it goes through the same slot with a null value.
PyObject* document_delitem_method(PyObject* self, PyObject* key) {
  if (document_ass_subscript(self, key, nullptr) < 0) return nullptr;
  Py_RETURN_NONE;
}

}  // namespace korvel::py
