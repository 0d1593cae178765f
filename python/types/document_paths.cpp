// Path methods of YamlDocument that read: _copy_path, _walk_paths and
// _scalar_paths (on the document's view, merge keys resolved as a load
// resolves them); and the conversions every path method shares.
#include "types/document_paths.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "binding/args.h"
#include "binding/error.h"
#include "binding/exceptions.h"
#include "convert/strings.h"
#include "korvel/edit/path_text.h"
#include "korvel/edit/resolve.h"
#include "korvel/edit/walk.h"
#include "korvel/i18n/translate.h"
#include "types/document_convert.h"
#include "types/document_object.h"

namespace korvel::py {

namespace {

// Every path failure raised in this file comes out as the module's edit exception with the message
// unchanged; a bad segment is therefore a YamlEditError even though its text begins "ValueError:".
[[noreturn]] void raise_edit_class(const std::string& message) {
  raise(ExceptionKind::Edit, message);
}

// Builds the result list of the two walks. The current path is a stack of
// Python objects; every visited node that qualifies gets a fresh tuple.
class PathCollector {
 public:
  // The result list is created up front; require_ref raises if the allocation fails, so result_ is
  // never null afterwards.
  PathCollector(const tree::Tree& tree, bool scalars_only)
      : tree_(tree), scalars_only_(scalars_only), result_(require_ref(PyList_New(0))) {}

  void visit(tree::NodeId node) {
    // When scalars_only is set, only Scalar and Null nodes get an entry; nodes of any other kind
    // are passed over without a tuple.
    if (scalars_only_) {
      tree::NodeKind kind = tree_.kind(node);
      if (kind != tree::NodeKind::Scalar && kind != tree::NodeKind::Null) return;
    }
    const auto size = static_cast<Py_ssize_t>(path_.size());
    // Each entry copies the current stack with new references, so later pushes and pops leave
    // tuples already appended untouched; at key a, then index 0, the tuple is ("a", 0).
    Ref tuple = require_ref(PyTuple_New(size));
    for (Py_ssize_t i = 0; i < size; ++i) {
      PyTuple_SET_ITEM(tuple.get(), i, Py_NewRef(path_[static_cast<size_t>(i)].get()));
    }
    require_status(PyList_Append(result_.get(), tuple.get()));
  }
  // A key is recorded by its scalar text, whatever type the schema would give it: the key 1 yields
  // "1", not the int 1.
  void push_key(tree::NodeId key) { path_.push_back(Ref::steal(new_str(tree_.scalar_text(key)))); }
  void push_index(uint32_t index) { path_.push_back(require_ref(PyLong_FromUnsignedLong(index))); }
  void pop() { path_.pop_back(); }

  // Moves the list out; the collector holds no result after this.
  Ref take() { return std::move(result_); }

 private:
  const tree::Tree& tree_;
  bool scalars_only_;
  Ref result_;
  std::vector<Ref> path_;
};

// Both walks share this body and hold shared access for the whole walk.
PyObject* walk(PyObject* self, bool scalars_only) {
  return guarded([&] {
    DocumentObject* doc = as_document(self);
    SharedAccess access(doc->access);
    const tree::Tree& tree = doc->state.view();
    // A missing root yields exactly one empty path, for _scalar_paths as well as _walk_paths.
    if (tree.root() == tree::kNoNode) {
      // A tree without a root stands for the empty (null) document.
      Ref list = require_ref(PyList_New(1));
      PyList_SET_ITEM(list.get(), 0, require(PyTuple_New(0)));
      return list.release();
    }
    PathCollector collector(tree, scalars_only);
    edit::walk_paths(tree, collector);
    return collector.take().release();
  });
}

}  // namespace

// A str is refused first and by name: it passes the sequence check and would otherwise be read as
// one key segment per character.
edit::Path segments_from_python(const char* function, PyObject* segments) {
  if (PyUnicode_Check(segments)) {
    raise(PyExc_TypeError, std::string(function) +
                               "() argument 'segments' must be a list, not str "
                               "(a str cannot be taken as a list of segments)");
  }
  // Objects that fail the sequence check, and dicts, raise TypeError naming the `segments`
  // parameter.
  if (!PySequence_Check(segments) || PyDict_Check(segments)) {
    raise_wrong_type(function, "segments", "list", segments);
  }
  // A snapshot: another thread may resize a list while we read it.
  Ref items = require_ref(PySequence_Tuple(segments));
  const Py_ssize_t count = PyTuple_GET_SIZE(items.get());
  edit::Path path;
  path.reserve(static_cast<size_t>(count));
  for (Py_ssize_t i = 0; i < count; ++i) {
    PyObject* item = PyTuple_GET_ITEM(items.get(), i);
    if (PyUnicode_Check(item)) {
      path.push_back(edit::PathSegment::make_key(std::string(to_utf8(function, "segments", item))));
      continue;
    }
    // bool passes the __index__ check, so True becomes index 1; negative values pass here and are
    // left to the resolver.
    if (PyIndex_Check(item)) {
      Ref index = Ref::steal(PyNumber_Index(item));
      if (index) {
        int overflow = 0;
        // The value must fit in a signed 64-bit long long; an overflow or a failed conversion is
        // cleared and falls through to the edit error below.
        long long value = PyLong_AsLongLongAndOverflow(index.get(), &overflow);
        if (overflow == 0 && !(value == -1 && PyErr_Occurred())) {
          path.push_back(edit::PathSegment::make_index(value));
          continue;
        }
      }
      PyErr_Clear();
    }
    // Reached by a float, None, any other non-str and non-index object, and by integers out of
    // range.
    raise_edit_class("ValueError: segment must be str or int");
  }
  return path;
}

namespace {

// A str path parsed; anything but a str, list or tuple refused.
std::optional<edit::Path> parse_text_path(const char* function, const char* param, PyObject* path) {
  // nullopt tells the callers that the argument is already a segment list.
  if (PyList_Check(path) || PyTuple_Check(path)) return std::nullopt;
  if (!PyUnicode_Check(path)) raise_wrong_type(function, param, "str, list or tuple", path);
  std::string_view text = to_utf8(function, param, path);
  auto parsed = edit::parse_path_text(text);
  // The parser's error builds the message from the text, so the ValueError can point at the place
  // in the path.
  if (!parsed.ok()) raise(PyExc_ValueError, parsed.error().message(text));
  return std::move(parsed.value());
}

}  // namespace

edit::Path path_from_python(const char* function, const char* param, PyObject* path) {
  if (auto parsed = parse_text_path(function, param, path)) return std::move(*parsed);
  return segments_from_python(function, path);
}

Ref path_as_segments(const char* function, const char* param, PyObject* path) {
  auto parsed = parse_text_path(function, param, path);
  // A list or tuple is passed on borrowed and unchecked; the underscore method that receives it
  // validates its items.
  if (!parsed) return Ref::borrow(path);
  Ref tuple = require_ref(PyTuple_New(static_cast<Py_ssize_t>(parsed->size())));
  for (size_t i = 0; i < parsed->size(); ++i) {
    const edit::PathSegment& segment = (*parsed)[i];
    // A parsed str path is rebuilt as str keys and int indexes: «a.b[0].c» becomes ("a", "b", 0,
    // "c").
    PyObject* item = segment.is_key() ? new_str(segment.key) : PyLong_FromLongLong(segment.index);
    PyTuple_SET_ITEM(tuple.get(), static_cast<Py_ssize_t>(i), require(item));
  }
  return tuple;
}

// The bare code text is used, as the readers report it; raise_edit_error below wraps the same text
// in the translated "edit-error" message.
void raise_path_error(const edit::EditError& error) {
  raise_edit_class(error.text());
}

void raise_edit_error(const edit::EditError& error) {
  std::string detail = error.text();
  raise_edit_class(i18n::translate("edit-error", {{"detail", detail}}));
}

PyObject* document_copy_path(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                             PyObject* kwnames) {
  return guarded([&] {
    static constexpr Param kParams[] = {{"segments"}};
    auto [segments_obj] = parse_arguments("_copy_path", kParams, args, nargs, kwnames);
    edit::Path path = segments_from_python("_copy_path", segments_obj);
    DocumentObject* doc = as_document(self);
    SharedAccess access(doc->access);
    // Keys are matched under the document's schema, but the value found is converted under the
    // core schema below.
    auto resolved = edit::resolve_path(doc->state.view(), path, &doc->state.schema());
    if (!resolved.ok()) raise_path_error(resolved.error());
    // A copy is independent of the document's schema: always the core schema.
    return node_to_python(doc->state.view(), schema::BuiltinSchema::Core, resolved.value(),
                          ranges_source(doc->state))
        .release();
  });
}

PyObject* document_walk_paths(PyObject* self, PyObject*) {
  return walk(self, false);
}

PyObject* document_scalar_paths(PyObject* self, PyObject*) {
  return walk(self, true);
}

}  // namespace korvel::py
