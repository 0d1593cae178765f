// YamlDocument metadata getters (shared access, on the document's view,
// failures as the bare code text) and setters (edits: exclusive access,
// "edit failed: ..." failures).
#include <array>
#include <string>
#include <string_view>

#include "binding/args.h"
#include "binding/error.h"
#include "binding/exceptions.h"
#include "binding/threads.h"
#include "convert/strings.h"
#include "korvel/edit/anchor_name.h"
#include "korvel/edit/metadata.h"
#include "korvel/edit/resolve.h"
#include "types/document_edit.h"
#include "types/document_object.h"
#include "types/document_paths.h"

namespace korvel::py {

namespace {

// Index i is the name of `static_cast<ScalarStyle>(i)` both when reading and when writing, so the
// order must follow the enum; for example, "literal" is index 3.
constexpr std::array<std::string_view, 5> kStyleNames = {"plain", "single_quoted", "double_quoted",
                                                         "literal", "folded"};
// Same index-to-enum rule for `Chomping`: "clip" is index 1 and converts to
// `static_cast<Chomping>(1)`.
constexpr std::array<std::string_view, 3> kChompingNames = {"strip", "clip", "keep"};

// The message is raised as given, without the "edit failed:" prefix that `run_document_edit` adds.
[[noreturn]] void raise_edit_text(const std::string& message) {
  raise(ExceptionKind::Edit, message);
}

// ---- getters ----------------------------------------------------------------

enum class Property : uint8_t { Comment, Anchor, Tag, Style, Flow, Chomping };

// Every property returns None where it does not apply: on an empty document, style and chomping on
// non-scalars, flow on non-collections, and a missing comment, anchor or tag.
PyObject* read_property(const char* function, PyObject* self, PyObject* const* args,
                        Py_ssize_t nargs, PyObject* kwnames, Property property) {
  return guarded([&]() -> PyObject* {
    static constexpr Param kParams[] = {{"segments"}};
    auto [segments] = parse_arguments(function, kParams, args, nargs, kwnames);
    edit::Path path = segments_from_python(function, segments);
    DocumentObject* doc = as_document(self);
    SharedAccess access(doc->access);
    const tree::Tree& t = doc->state.view();
    // Comments are looked up from the path itself through `comment_at` instead of from a resolved
    // node, so they are handled before `resolve_path`.
    if (property == Property::Comment) {
      auto comment = edit::comment_at(t, path, doc->state.schema());
      if (!comment.ok()) raise_path_error(comment.error());
      if (comment.value()) return new_str(comment.value()->text);
      Py_RETURN_NONE;
    }
    auto resolved = edit::resolve_path(t, path, &doc->state.schema());
    if (!resolved.ok()) raise_path_error(resolved.error());
    const tree::NodeId node = resolved.value();
    if (node == tree::kNoNode) Py_RETURN_NONE;  // the empty document
    const tree::NodeKind kind = t.kind(node);
    switch (property) {
      case Property::Comment:
        break;  // read above
      case Property::Anchor:
        if (auto a = t.anchor(node)) return new_str(*a);
        Py_RETURN_NONE;
      case Property::Tag:
        if (auto tag = t.tag(node)) return new_str(tag->text());
        Py_RETURN_NONE;
      case Property::Style:
        if (kind != tree::NodeKind::Scalar) Py_RETURN_NONE;
        // The enum's integer value indexes `kStyleNames`, for example literal gives "literal".
        return new_str(kStyleNames[static_cast<size_t>(t.style(node))]);
      case Property::Flow:
        if (!t.is_collection(node)) Py_RETURN_NONE;
        // `Py_NewRef` returns a new reference to the shared True or False object.
        return Py_NewRef(t.flow_style(node) ? Py_True : Py_False);
      case Property::Chomping:
        if (kind != tree::NodeKind::Scalar) Py_RETURN_NONE;
        return new_str(kChompingNames[static_cast<size_t>(t.chomping(node))]);
    }
    // Reached only through the Comment case, which has already returned above.
    Py_RETURN_NONE;
  });
}

// ---- setters ----------------------------------------------------------------

using Kind = edit::MetadataChange::Kind;

// A setter with one argument after `segments` (or none, for the removers).
PyObject* write_property(const char* function, const char* param, PyObject* self,
                         PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames, Kind kind) {
  // Arguments are parsed in one of three shapes: removers (`param` is null) take only `segments`;
  // `SetComment` takes `text` plus an optional `standalone`; every other kind takes one required
  // argument named by `param`.
  return guarded([&]() -> PyObject* {
    edit::MetadataChange change;
    change.kind = kind;
    PyObject* segments = nullptr;
    if (param == nullptr) {
      static constexpr Param kParams[] = {{"segments"}};
      auto [s] = parse_arguments(function, kParams, args, nargs, kwnames);
      segments = s;
    } else if (kind == Kind::SetComment) {
      static constexpr Param kParams[] = {{"segments"}, {"text"}, {"standalone", Param::Optional}};
      auto [s, text, standalone] = parse_arguments(function, kParams, args, nargs, kwnames);
      segments = s;
      change.text = std::string(to_utf8(function, "text", text));
      // `standalone` defaults to true, so `_set_comment_path(["a"], "x")` sets `flag` to true.
      change.flag = standalone == nullptr || to_bool(function, "standalone", standalone);
    } else {
      // Not static, because the second parameter's name differs from setter to setter.
      const Param params[] = {{"segments"}, {param}};
      std::array<PyObject*, 2> out{};
      parse_arguments_into(function, params, 2, args, nargs, kwnames, out.data());
      segments = out[0];
      PyObject* value = out[1];
      // Flow style takes a bool; tag, anchor, style and chomping take text.
      if (kind == Kind::FlowStyle) {
        change.flag = to_bool(function, param, value);
      } else {
        std::string_view text = to_utf8(function, param, value);
        change.text = std::string(text);
      }
    }
    // The value is parsed before the path, so a bad value argument raises before bad segments do.
    edit::Path path = segments_from_python(function, segments);
    // Anchor, style and chomping names are checked before anything changes.
    if (kind == Kind::SetAnchor) {
      // The anchor name is checked attached and before locking, so an invalid name raises without
      // the "edit failed:" prefix and leaves the document unchanged.
      if (auto problem = edit::check_anchor_name(change.text)) raise_edit_text(problem->message());
    }
    if (kind == Kind::ScalarStyle || kind == Kind::Chomping) {
      const bool style = kind == Kind::ScalarStyle;
      bool found = false;
      // The name must match exactly and is case-sensitive, so "Literal" is not found and raises
      // below.
      if (style) {
        for (size_t i = 0; i < kStyleNames.size(); ++i) {
          if (kStyleNames[i] == change.text) {
            change.style = static_cast<ScalarStyle>(i);
            found = true;
          }
        }
      } else {
        for (size_t i = 0; i < kChompingNames.size(); ++i) {
          if (kChompingNames[i] == change.text) {
            change.chomping = static_cast<Chomping>(i);
            found = true;
          }
        }
      }
      // The message lists every accepted name.
      if (!found) {
        raise_edit_text(style ? "unknown scalar style '" + change.text +
                                    "': expected one of plain, single_quoted, double_quoted, "
                                    "literal, folded"
                              : "unknown chomping '" + change.text +
                                    "': expected one of strip, clip, keep");
      }
    }
    // The fully checked change is applied under exclusive access, and failures from `set_metadata`
    // raise with the "edit failed:" prefix.
    return run_document_edit(
        self, [&](edit::DocumentState& state) { return edit::set_metadata(state, path, change); });
  });
}

}  // namespace

// Defines one exported getter entry point; `name` is the function name shown in argument errors.
#define KORVEL_GETTER(fn, name, property)                                               \
  PyObject* fn(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kw) { \
    return read_property(name, self, args, nargs, kw, Property::property);              \
  }
// The string argument is the Python-facing method name, and the last argument picks the `Property`
// to read.
KORVEL_GETTER(document_get_comment, "_get_comment", Comment)
KORVEL_GETTER(document_get_anchor, "_get_anchor", Anchor)
KORVEL_GETTER(document_get_tag, "_get_tag", Tag)
KORVEL_GETTER(document_get_scalar_style, "_get_scalar_style", Style)
KORVEL_GETTER(document_get_flow_style, "_get_flow_style", Flow)
KORVEL_GETTER(document_get_chomping, "_get_chomping", Chomping)
#undef KORVEL_GETTER

#define KORVEL_SETTER(fn, name, param, kind)                                            \
  PyObject* fn(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kw) { \
    return write_property(name, param, self, args, nargs, kw, Kind::kind);              \
  }
KORVEL_SETTER(document_set_comment_path, "_set_comment_path", "text", SetComment)
KORVEL_SETTER(document_remove_comment_path, "_remove_comment_path", nullptr, RemoveComment)
KORVEL_SETTER(document_set_tag_path, "_set_tag_path", "tag", SetTag)
KORVEL_SETTER(document_remove_tag_path, "_remove_tag_path", nullptr, RemoveTag)
KORVEL_SETTER(document_set_anchor_path, "_set_anchor_path", "name", SetAnchor)
KORVEL_SETTER(document_remove_anchor_path, "_remove_anchor_path", nullptr, RemoveAnchor)
KORVEL_SETTER(document_set_scalar_style_path, "_set_scalar_style_path", "style", ScalarStyle)
KORVEL_SETTER(document_set_chomping_path, "_set_chomping_path", "chomping", Chomping)
KORVEL_SETTER(document_set_flow_style_path, "_set_flow_style_path", "flow", FlowStyle)
#undef KORVEL_SETTER

}  // namespace korvel::py
