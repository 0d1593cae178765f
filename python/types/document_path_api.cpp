// The public path methods of YamlDocument: value, set, set_many, insert,
// append, delete, rename, move, copy, sort_keys and the metadata getters and
// setters. Each takes a path as a str («a.b[0].c», korvel/edit/path_text.h)
// or as a list of segments, and hands it, as segments, to the underscore
// method that does the work: one implementation, so the public and the
// internal spelling cannot drift apart in behaviour or in their errors (a
// message about a wrong argument names the method the caller called).
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "binding/args.h"
#include "binding/error.h"
#include "binding/exceptions.h"
#include "binding/ref.h"
#include "korvel/edit/resolve.h"
#include "korvel/i18n/translate.h"
#include "types/document_convert.h"
#include "types/document_edit.h"
#include "types/document_object.h"
#include "types/document_paths.h"

namespace korvel::py {

namespace {

// The twin checks the arguments after the path and words a wrong one as
// «_set_comment_path() argument 'text' must be str, not int»; the caller
// called the public method, so the message names that one. The parameter
// names are the same in both.
void name_the_public_method(const char* twin, const char* function) {
  if (!PyErr_ExceptionMatches(PyExc_TypeError) && !PyErr_ExceptionMatches(PyExc_OverflowError)) {
    return;
  }
  Ref raised = Ref::steal(PyErr_GetRaisedException());
  const PyTypeObject* type = Py_TYPE(raised.get());
  if (type == reinterpret_cast<PyTypeObject*>(PyExc_TypeError) ||
      type == reinterpret_cast<PyTypeObject*>(PyExc_OverflowError)) {
    Ref text = Ref::steal(PyObject_Str(raised.get()));
    Py_ssize_t size = 0;
    const char* utf8 = text ? PyUnicode_AsUTF8AndSize(text.get(), &size) : nullptr;
    const std::string prefix = std::string(twin) + "()";
    if (utf8 != nullptr && std::string_view(utf8, static_cast<size_t>(size)).starts_with(prefix)) {
      std::string message =
          std::string(function) + "()" +
          std::string(utf8 + prefix.size(), static_cast<size_t>(size) - prefix.size());
      PyErr_SetString(reinterpret_cast<PyObject*>(Py_TYPE(raised.get())), message.c_str());
      return;
    }
    PyErr_Clear();
  }
  PyErr_SetRaisedException(raised.release());
}

// Parses the arguments under the public names, turns the first `paths`
// parameters into segment lists and calls `twin` with the arguments given
// (optional parameters come last, so the given ones are a prefix).
template <size_t N>
PyObject* forward(const char* function, const Param (&params)[N], size_t paths, FastMethod twin,
                  const char* twin_name, PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                  PyObject* kwnames) {
  return guarded([&]() -> PyObject* {
    std::array<PyObject*, N> given = parse_arguments(function, params, args, nargs, kwnames);
    std::array<Ref, N> converted;
    std::array<PyObject*, N> argv{};
    size_t count = 0;
    for (; count < N && given[count] != nullptr; ++count) {
      if (count < paths) {
        converted[count] = path_as_segments(function, params[count].name, given[count]);
        argv[count] = converted[count].get();
      } else {
        argv[count] = given[count];
      }
    }
    PyObject* result = twin(self, argv.data(), static_cast<Py_ssize_t>(count), nullptr);
    if (result == nullptr) name_the_public_method(twin_name, function);
    return result;
  });
}

// KeyError or IndexError for the segment that found nothing, worded as
// subscripting words them; other resolution failures as the readers report
// them.
[[noreturn]] void raise_missing(const tree::Tree& tree, const edit::Path& path,
                                const std::vector<tree::NodeId>& chain,
                                const edit::EditError& error) {
  // `chain` holds the root and the node of every segment that resolved.
  if (error.code != edit::EditErrorCode::MissingPathAt || chain.empty() ||
      chain.size() > path.size()) {
    raise_path_error(error);
  }
  const edit::PathSegment& segment = path[chain.size() - 1];
  if (segment.is_key()) {
    raise(PyExc_KeyError, i18n::translate("key-not-found", {{"key", segment.key}}));
  }
  std::string index_text = std::to_string(segment.index);
  std::string length_text = std::to_string(tree.size(chain.back()));
  raise(PyExc_IndexError,
        i18n::translate("index-out-of-range", {{"index", index_text}, {"len", length_text}}));
}

}  // namespace

PyObject* document_value(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                         PyObject* kwnames) {
  return guarded([&] {
    static constexpr Param kParams[] = {{"path"}};
    auto [path_obj] = parse_arguments("value", kParams, args, nargs, kwnames);
    edit::Path path = path_from_python("value", "path", path_obj);
    DocumentObject* doc = as_document(self);
    SharedAccess access(doc->access);
    const tree::Tree& tree = doc->state.view();
    std::vector<tree::NodeId> chain;
    auto resolved = edit::resolve_chain(tree, path, chain, &doc->state.schema());
    if (!resolved.ok()) raise_missing(tree, path, chain, resolved.error());
    // Converted as subscripting converts: with the document's schema.
    return node_to_python(tree, doc->state.schema(), resolved.value(), ranges_source(doc->state))
        .release();
  });
}

PyObject* document_set_many(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                            PyObject* kwnames) {
  return guarded([&]() -> PyObject* {
    static constexpr Param kParams[] = {{"pairs"}};
    auto [pairs_obj] = parse_arguments("set_many", kParams, args, nargs, kwnames);
    if (PyUnicode_Check(pairs_obj) || !PySequence_Check(pairs_obj)) {
      raise_wrong_type("set_many", "pairs", "list", pairs_obj);
    }
    Ref items = require_ref(PySequence_Tuple(pairs_obj));
    const Py_ssize_t count = PyTuple_GET_SIZE(items.get());
    Ref pairs = require_ref(PyList_New(count));
    for (Py_ssize_t i = 0; i < count; ++i) {
      PyObject* item = PyTuple_GET_ITEM(items.get(), i);
      if (!(PyTuple_Check(item) || PyList_Check(item)) || PySequence_Size(item) != 2) {
        raise(PyExc_TypeError, "set_many() argument 'pairs' must hold (path, value) pairs, not " +
                                   std::string(type_name(item)));
      }
      Ref pair = require_ref(PySequence_Tuple(item));
      Ref segments = path_as_segments("set_many", "pairs", PyTuple_GET_ITEM(pair.get(), 0));
      PyObject* converted =
          require(PyTuple_Pack(2, segments.get(), PyTuple_GET_ITEM(pair.get(), 1)));
      PyList_SET_ITEM(pairs.get(), i, converted);
    }
    PyObject* argv[] = {pairs.get()};
    PyObject* result = document_set_many_path(self, argv, 1, nullptr);
    if (result == nullptr) name_the_public_method("_set_many_path", "set_many");
    return result;
  });
}

#define KORVEL_FORWARD(fn, name, paths, twin, twin_name, ...)                           \
  PyObject* fn(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kw) { \
    static constexpr Param kParams[] = {__VA_ARGS__};                                   \
    return forward(name, kParams, paths, twin, twin_name, self, args, nargs, kw);       \
  }
constexpr Param::Kind kOptional = Param::Optional;
KORVEL_FORWARD(document_set, "set", 1, document_set_path, "_set_path", {"path"}, {"value"},
               {"create_missing", kOptional})
KORVEL_FORWARD(document_insert, "insert", 1, document_insert_path, "_insert_path", {"path"},
               {"index"}, {"value"})
KORVEL_FORWARD(document_append, "append", 1, document_append_path, "_append_path", {"path"},
               {"value"})
KORVEL_FORWARD(document_delete, "delete", 1, document_delete_path, "_delete_path", {"path"})
KORVEL_FORWARD(document_rename, "rename", 1, document_rename_path, "_rename_path", {"path"},
               {"new_key"})
KORVEL_FORWARD(document_move, "move", 2, document_move_path, "_move_path", {"src"}, {"dst"})
KORVEL_FORWARD(document_copy, "copy", 1, document_copy_path, "_copy_path", {"path"})
KORVEL_FORWARD(document_sort_keys, "sort_keys", 1, document_sort_keys_path, "_sort_keys_path",
               {"path"})
KORVEL_FORWARD(document_comment, "comment", 1, document_get_comment, "_get_comment", {"path"})
KORVEL_FORWARD(document_anchor, "anchor", 1, document_get_anchor, "_get_anchor", {"path"})
KORVEL_FORWARD(document_tag, "tag", 1, document_get_tag, "_get_tag", {"path"})
KORVEL_FORWARD(document_scalar_style, "scalar_style", 1, document_get_scalar_style,
               "_get_scalar_style", {"path"})
KORVEL_FORWARD(document_flow_style, "flow_style", 1, document_get_flow_style, "_get_flow_style",
               {"path"})
KORVEL_FORWARD(document_chomping, "chomping", 1, document_get_chomping, "_get_chomping", {"path"})
KORVEL_FORWARD(document_set_comment, "set_comment", 1, document_set_comment_path,
               "_set_comment_path", {"path"}, {"text"}, {"standalone", kOptional})
KORVEL_FORWARD(document_remove_comment, "remove_comment", 1, document_remove_comment_path,
               "_remove_comment_path", {"path"})
KORVEL_FORWARD(document_set_tag, "set_tag", 1, document_set_tag_path, "_set_tag_path", {"path"},
               {"tag"})
KORVEL_FORWARD(document_remove_tag, "remove_tag", 1, document_remove_tag_path, "_remove_tag_path",
               {"path"})
KORVEL_FORWARD(document_set_anchor, "set_anchor", 1, document_set_anchor_path, "_set_anchor_path",
               {"path"}, {"name"})
KORVEL_FORWARD(document_remove_anchor, "remove_anchor", 1, document_remove_anchor_path,
               "_remove_anchor_path", {"path"})
KORVEL_FORWARD(document_set_scalar_style, "set_scalar_style", 1, document_set_scalar_style_path,
               "_set_scalar_style_path", {"path"}, {"style"})
KORVEL_FORWARD(document_set_chomping, "set_chomping", 1, document_set_chomping_path,
               "_set_chomping_path", {"path"}, {"chomping"})
KORVEL_FORWARD(document_set_flow_style, "set_flow_style", 1, document_set_flow_style_path,
               "_set_flow_style_path", {"path"}, {"flow"})
#undef KORVEL_FORWARD

}  // namespace korvel::py
