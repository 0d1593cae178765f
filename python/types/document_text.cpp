// YamlDocument readers of state and text: source, flush_source, _revision,
// version, root_type, to_yaml, to_yaml_with_options, to_dict, to_json,
// __str__ and __repr__.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

#include "binding/args.h"
#include "binding/error.h"
#include "binding/exceptions.h"
#include "convert/strings.h"
#include "convert/to_python.h"
#include "korvel/i18n/translate.h"
#include "korvel/tree/expansion.h"
#include "types/document_convert.h"
#include "types/document_object.h"
#include "types/document_render.h"

namespace korvel::py {

namespace {

// Wraps the emitter's text in the translated "yaml-serialize-error" message and raises the
// module's serialize exception.
[[noreturn]] void raise_serialize(const emit::EmitError& error) {
  raise(ExceptionKind::Serialize,
        i18n::translate("yaml-serialize-error", {{"detail", error.text()}}));
}

// JSON has no aliases: to_json writes an aliased value again at every alias.
// Past this bound (the document's own size times 100, plus 10 MB) the
// output is refused instead of built: a few hundred bytes of nested aliases
// would otherwise expand to gigabytes.
constexpr uint64_t kJsonExpansionFactor = 100;
// Worked bound: a 1,000-byte document may expand to 1,000 × 100 + 10,000,000 = 10,100,000 bytes of
// JSON before to_json refuses it.
constexpr uint64_t kJsonExpansionAllowance = 10 * 1000 * 1000;

// Walks the tree (detached), then raises attached.
void check_json_expansion(const edit::DocumentState& state) {
  // Carries the two sizes out of the detached stretch, because the exception is raised only after
  // that stretch returns.
  struct Sizes {
    uint64_t expanded;
    uint64_t bound;
  };
  const Sizes sizes = run_detached([&] {
    const tree::Tree& tree = state.view();
    const tree::ExpansionSize size = tree::expansion_size(tree, tree.root());
    // The larger of the tree's own size and the source length is used; with no source text, the
    // source counts as 0.
    const uint64_t own = std::max<uint64_t>(size.own, state.source() ? state.source()->size() : 0);
    return Sizes{size.expanded, own * kJsonExpansionFactor + kJsonExpansionAllowance};
  });
  const uint64_t bound = sizes.bound;
  // An expansion exactly equal to the bound is still accepted.
  if (sizes.expanded <= bound) return;
  raise(ExceptionKind::Serialize,
        i18n::translate("yaml-serialize-error",
                        {{"detail", "to_json: the aliases of this document expand to more than " +
                                        std::to_string(bound) +
                                        " bytes of JSON (100 times the document's size plus "
                                        "10 MB)"}}));
}

// The flag keeps flush failures apart from emission failures, because render_document raises a
// different exception for each.
struct Rendered {
  std::string text;
  std::optional<emit::EmitError> error;
  bool failed_in_flush = false;
};

// Flush and emission in one detached stretch.
Rendered render_detached(DocumentObject* doc, const emit::EmitOptions& options) {
  return run_detached([&] {
    Rendered out;
    // The flush runs first and a failure stops before emission, so emit never runs on a state
    // whose flush failed.
    if (auto failure = doc->state.flush()) {
      out.error = std::move(failure);
      out.failed_in_flush = true;
      return out;
    }
    auto emitted = doc->state.emit(options);
    if (emitted.ok()) {
      out.text = std::move(emitted.value());
    } else {
      out.error = emitted.error();
    }
    return out;
  });
}

// Indent 2 with every other option at its default, shared by to_yaml, __str__ and __repr__.
emit::EmitOptions default_options() {
  return emit::EmitOptions::with_indent(2);
}

// __str__ and __repr__ fall back instead of raising for flush and emitter
// failures; an access conflict is still raised.
std::optional<std::string> render_quietly(PyObject* self) {
  DocumentObject* doc = as_document(self);
  // Exclusive access, because rendering flushes the state; an access conflict raises here and is
  // not turned into the fallback text.
  ExclusiveAccess access(doc->access);
  Rendered rendered = render_detached(doc, default_options());
  // Any flush or emission error gives nullopt, whatever its kind.
  if (rendered.error) return std::nullopt;
  return std::move(rendered.text);
}

}  // namespace

void flush_document(DocumentObject* doc) {
  auto failure = run_detached([&] { return doc->state.flush(); });
  if (failure) raise_serialize(*failure);
}

// The error is mapped in this order: a flush failure is always a serialize error; an emission that
// exceeds the depth limit is YamlMaxDepthError naming options.max_depth; any other emission
// failure is a serialize error.
std::string render_document(DocumentObject* doc, const emit::EmitOptions& options) {
  Rendered rendered = render_detached(doc, options);
  if (!rendered.error) return std::move(rendered.text);
  if (rendered.failed_in_flush) raise_serialize(*rendered.error);
  if (rendered.error->kind == emit::EmitError::Kind::MaxDepthExceeded) {
    std::string limit = std::to_string(options.max_depth);
    raise(ExceptionKind::MaxDepth, i18n::translate("max-depth-exceeded", {{"max_depth", limit}}));
  }
  raise_serialize(*rendered.error);
}

PyObject* document_source(PyObject* self, PyObject*) {
  return guarded([&] {
    DocumentObject* doc = as_document(self);
    // Exclusive access, because the text is flushed before it is read; a state without source text
    // returns an empty str.
    ExclusiveAccess access(doc->access);
    flush_document(doc);
    const auto& source = doc->state.source();
    return new_str(source ? source->view() : std::string_view());
  });
}

PyObject* document_flush_source(PyObject* self, PyObject*) {
  return guarded([&]() -> PyObject* {
    DocumentObject* doc = as_document(self);
    ExclusiveAccess access(doc->access);
    flush_document(doc);
    Py_RETURN_NONE;
  });
}

PyObject* document_revision(PyObject* self, PyObject*) {
  return guarded([&] {
    DocumentObject* doc = as_document(self);
    SharedAccess access(doc->access);
    return require(PyLong_FromUnsignedLongLong(doc->state.revision()));
  });
}

PyObject* document_version(PyObject* self, PyObject*) {
  return guarded([&] {
    DocumentObject* doc = as_document(self);
    SharedAccess access(doc->access);
    return new_str(edit::DocumentState::version());
  });
}

PyObject* document_root_type(PyObject* self, PyObject*) {
  return guarded([&] {
    DocumentObject* doc = as_document(self);
    SharedAccess access(doc->access);
    // Reads tree() rather than the view() that the other readers use.
    return new_str(edit::root_type_name(doc->state.tree()));
  });
}

PyObject* document_to_yaml(PyObject* self, PyObject*) {
  return guarded([&] {
    DocumentObject* doc = as_document(self);
    ExclusiveAccess access(doc->access);
    return new_str(render_document(doc, default_options()));
  });
}

PyObject* document_to_yaml_with_options(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                        PyObject* kwnames) {
  return guarded([&] {
    static constexpr const char* kName = "to_yaml_with_options";
    static constexpr Param kParams[] = {
        {"indent_size", Param::Optional},    {"explicit_start", Param::Optional},
        {"explicit_end", Param::Optional},   {"sort_keys", Param::Optional},
        {"max_depth", Param::Optional},      {"width", Param::Optional},
        {"indent_mapping", Param::Optional}, {"indent_sequence", Param::Optional},
        {"indent_offset", Param::Optional},
    };
    auto [indent_obj, start_obj, end_obj, sort_obj, depth_obj, width_obj, mapping_obj, sequence_obj,
          offset_obj] = parse_arguments(kName, kParams, args, nargs, kwnames);
    // size_t is 64 bits wide on every platform the module builds for.
    static_assert(sizeof(size_t) == sizeof(uint64_t));
    // An omitted argument takes the fallback; a given one must convert through to_u64, or to_u64
    // reports the error under this method's name.
    auto size_arg = [&](const char* name, PyObject* obj, uint64_t fallback) -> size_t {
      return obj == nullptr ? fallback : to_u64(kName, name, obj);
    };
    // indent_mapping, indent_sequence and indent_offset also take None.
    auto optional_size_arg = [&](const char* name, PyObject* obj, uint64_t fallback) -> size_t {
      // None and omission both select the fallback: with indent_size=4 and indent_mapping=None,
      // mappings indent by 4.
      return obj == Py_None ? fallback : size_arg(name, obj, fallback);
    };
    auto bool_arg = [&](const char* name, PyObject* obj) {
      // An omitted flag is false; a given one goes through to_bool.
      return obj != nullptr && to_bool(kName, name, obj);
    };
    emit::EmitOptions options;
    options.indent_size = size_arg("indent_size", indent_obj, 2);
    options.explicit_start = bool_arg("explicit_start", start_obj);
    options.explicit_end = bool_arg("explicit_end", end_obj);
    options.sort_keys = bool_arg("sort_keys", sort_obj);
    options.max_depth = size_arg("max_depth", depth_obj, 1000);
    options.width = size_arg("width", width_obj, 80);
    options.indent_mapping = optional_size_arg("indent_mapping", mapping_obj, options.indent_size);
    options.indent_sequence =
        optional_size_arg("indent_sequence", sequence_obj, options.indent_size);
    options.indent_offset = optional_size_arg("indent_offset", offset_obj, 0);
    // Access is taken only after every argument has converted, so an argument error never meets an
    // access conflict.
    DocumentObject* doc = as_document(self);
    ExclusiveAccess access(doc->access);
    return new_str(render_document(doc, options));
  });
}

PyObject* document_to_dict(PyObject* self, PyObject*) {
  return guarded([&] {
    DocumentObject* doc = as_document(self);
    SharedAccess access(doc->access);
    return tree_to_python(doc->state.view(), doc->state.schema(), tree::kNoNode,
                          ranges_source(doc->state))
        .release();
  });
}

PyObject* document_to_json(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                           PyObject* kwnames) {
  return guarded([&] {
    static constexpr Param kParams[] = {{"indent", Param::Optional}};
    auto [indent_obj] = parse_arguments("to_json", kParams, args, nargs, kwnames);
    // The default indent is 2; a given indent must convert through to_u64.
    uint64_t indent = indent_obj ? to_u64("to_json", "indent", indent_obj) : 2;
    Ref value;
    {
      DocumentObject* doc = as_document(self);
      SharedAccess access(doc->access);
      // The expansion is checked before converting, still under shared access, so an oversized
      // document is refused before any Python objects are built.
      check_json_expansion(doc->state);
      value = tree_to_python(doc->state.view(), doc->state.schema(), tree::kNoNode,
                             ranges_source(doc->state));
    }
    // The converted value is the caller's own from here on: json.dumps runs
    // without holding the document.
    Ref json = require_ref(PyImport_ImportModule("json"));
    Ref dumps = require_ref(PyObject_GetAttrString(json.get(), "dumps"));
    Ref indent_value = require_ref(PyLong_FromUnsignedLongLong(indent));
    Ref kwargs = require_ref(PyDict_New());
    require_status(PyDict_SetItemString(kwargs.get(), "indent", indent_value.get()));
    Ref positional = require_ref(PyTuple_Pack(1, value.get()));
    // json.dumps receives indent as a keyword; any error it raises, such as for a value JSON
    // cannot hold, propagates as is.
    return require(PyObject_Call(dumps.get(), positional.get(), kwargs.get()));
  });
}

PyObject* document_str(PyObject* self) {
  return guarded([&] {
    std::optional<std::string> text = render_quietly(self);
    // If rendering fails, str() returns "YamlDocument(error)".
    return new_str(text ? *text : std::string("YamlDocument(error)"));
  });
}

PyObject* document_repr(PyObject* self) {
  return guarded([&] {
    std::optional<std::string> text = render_quietly(self);
    // If rendering fails, the text is empty and repr() reads "YamlDocument()".
    return new_str("YamlDocument(" + text.value_or(std::string()) + ")");
  });
}

}  // namespace korvel::py
