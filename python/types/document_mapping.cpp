// The mapping protocol of YamlDocument, on the root node: get, [], in, len
// and iteration. Keys are found by their scalar text (any style, tag or
// comment), as paths and the loaders find them. Like every reader, they read
// the document's view: merge keys resolved as loading the text resolves them.
#include <string>

#include "binding/args.h"
#include "binding/error.h"
#include "binding/exceptions.h"
#include "convert/to_python.h"
#include "korvel/edit/loaded_key.h"
#include "korvel/i18n/translate.h"
#include "types/document_convert.h"
#include "types/document_object.h"

namespace korvel::py {

namespace {

using tree::NodeId;
using tree::NodeKind;

[[noreturn]] void raise_yaml_type_error(std::string_view key) {
  raise(ExceptionKind::Type, i18n::translate(key));
}

bool root_is(const tree::Tree& tree, NodeKind kind) {
  return tree.root() != tree::kNoNode && tree.kind(tree.root()) == kind;
}

// The value of the root mapping's pair for `key` (the key as the loaded data
// shows it), or kNoNode.
NodeId find_root_value(const DocumentObject* doc, std::string_view key) {
  const tree::Tree& tree = doc->state.view();
  if (!root_is(tree, NodeKind::Mapping)) return tree::kNoNode;
  auto pos = edit::find_loaded_key(tree, tree.root(), key, &doc->state.schema());
  return pos ? tree.pairs(tree.root())[*pos].value : tree::kNoNode;
}

Ref convert(const DocumentObject* doc, NodeId node) {
  return node_to_python(doc->state.view(), doc->state.schema(), node, ranges_source(doc->state));
}

}  // namespace

PyObject* document_get(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guarded([&] {
    static constexpr Param kParams[] = {{"key"}, {"default", Param::Optional}};
    auto [key_obj, default_obj] = parse_arguments("get", kParams, args, nargs, kwnames);
    std::string_view key = to_utf8("get", "key", key_obj);
    DocumentObject* doc = as_document(self);
    SharedAccess access(doc->access);
    NodeId value = find_root_value(doc, key);
    if (value == tree::kNoNode) return Py_NewRef(default_obj ? default_obj : Py_None);
    return convert(doc, value).release();
  });
}

PyObject* document_subscript(PyObject* self, PyObject* key) {
  return guarded([&] {
    DocumentObject* doc = as_document(self);
    SharedAccess access(doc->access);
    const tree::Tree& tree = doc->state.view();
    if (root_is(tree, NodeKind::Mapping)) {
      if (!PyUnicode_Check(key)) raise_yaml_type_error("key-not-string");
      std::string_view text = to_utf8("__getitem__", "key", key);
      NodeId value = find_root_value(doc, text);
      if (value == tree::kNoNode) {
        raise(PyExc_KeyError, i18n::translate("key-not-found", {{"key", text}}));
      }
      return convert(doc, value).release();
    }
    if (root_is(tree, NodeKind::Sequence)) {
      // Only non-negative integers index here; negative ones are refused
      // rather than counted from the end.
      if (!PyIndex_Check(key)) raise_yaml_type_error("index-not-integer");
      Ref index_obj = Ref::steal(PyNumber_Index(key));
      uint64_t index = 0;
      if (index_obj) index = PyLong_AsUnsignedLongLong(index_obj.get());
      if (!index_obj || (index == static_cast<uint64_t>(-1) && PyErr_Occurred())) {
        PyErr_Clear();
        raise_yaml_type_error("index-not-integer");
      }
      const uint32_t length = tree.size(tree.root());
      if (index >= length) {
        std::string index_text = std::to_string(index);
        std::string length_text = std::to_string(length);
        raise(PyExc_IndexError,
              i18n::translate("index-out-of-range", {{"index", index_text}, {"len", length_text}}));
      }
      return convert(doc, tree.items(tree.root())[index]).release();
    }
    raise_yaml_type_error("not-subscriptable");
  });
}

int document_contains(PyObject* self, PyObject* key) {
  return guarded<int>(-1, [&] {
    std::string_view text = to_utf8("__contains__", "key", key);
    DocumentObject* doc = as_document(self);
    SharedAccess access(doc->access);
    return find_root_value(doc, text) != tree::kNoNode ? 1 : 0;
  });
}

Py_ssize_t document_length(PyObject* self) {
  return guarded<Py_ssize_t>(-1, [&] {
    DocumentObject* doc = as_document(self);
    SharedAccess access(doc->access);
    const tree::Tree& tree = doc->state.view();
    if (tree.root() == tree::kNoNode) return Py_ssize_t{0};
    return static_cast<Py_ssize_t>(tree.size(tree.root()));
  });
}

PyObject* document_iter(PyObject* self) {
  return guarded([&] {
    Ref list;
    {
      DocumentObject* doc = as_document(self);
      SharedAccess access(doc->access);
      const tree::Tree& tree = doc->state.view();
      if (root_is(tree, NodeKind::Sequence)) {
        // The items of the converted root are the items converted in place,
        // aliases included, in one pass.
        list = tree_to_python(tree, doc->state.schema(), tree::kNoNode, ranges_source(doc->state));
      } else {
        list = require_ref(PyList_New(0));
        if (root_is(tree, NodeKind::Mapping)) {
          // Keys come out converted like values (under core, «1: x» yields 1).
          NodeConverter converter(tree, doc->state.schema(), ranges_source(doc->state));
          for (const tree::Pair& pair : tree.pairs(tree.root())) {
            Ref key = converter.convert(pair.key);
            require_status(PyList_Append(list.get(), key.get()));
          }
        }
      }
    }
    // A snapshot: later edits do not change what this iterator yields.
    return require(PyObject_GetIter(list.get()));
  });
}

}  // namespace korvel::py
