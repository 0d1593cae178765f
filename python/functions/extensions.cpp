// register_tag, remove_tag, clear_tag_handlers, register_type, remove_type,
// clear_type_handlers, list_plugins, get_plugin and validate_custom_types:
// the handlers Python code adds to loading and dumping. Their failure texts
// are English in every language.
#include <cstdint>
#include <string>
#include <vector>

#include "binding/args.h"
#include "binding/function.h"
#include "convert/custom_type_validation.h"
#include "convert/strings.h"
#include "convert/type_plugins.h"
#include "functions/functions.h"
#include "load/tag_handler_registry.h"
#include "load/type_registry.h"

namespace korvel::py {

namespace {

// The registry stores priorities as uint32_t. Parsing into uint64_t first lets larger values be
// compared here, so 4294967296 raises OverflowError instead of being truncated by the cast.
constexpr uint64_t kMaxPriority = UINT32_MAX;

// Every argument is converted and checked before the registry is touched, so a bad name or
// priority leaves the registered handlers as they were.
PyObject* register_tag(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guarded([&]() -> PyObject* {
    static constexpr Param kParams[] = {{"name"}, {"handler"}, {"priority", Param::Optional}};
    auto [name, handler, priority_obj] =
        parse_arguments("register_tag", kParams, args, nargs, kwnames);
    // The name is copied into an owned string because it is moved into the registry, while the
    // view from to_utf8 points into the argument's buffer.
    std::string tag(to_utf8("register_tag", "name", name));
    // An omitted priority arrives as a null slot and means 0.
    uint64_t priority = priority_obj ? to_u64("register_tag", "priority", priority_obj) : 0;
    if (priority > kMaxPriority) {
      raise(PyExc_OverflowError, "register_tag() argument 'priority' is too large");
    }
    // The range check above guarantees that this cast keeps the value exactly.
    register_tag_handler(std::move(tag), static_cast<uint32_t>(priority), Ref::borrow(handler));
    Py_RETURN_NONE;
  });
}

PyObject* remove_tag(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guarded([&]() -> PyObject* {
    static constexpr Param kParams[] = {{"name"}};
    auto [name] = parse_arguments("remove_tag", kParams, args, nargs, kwnames);
    // Unlike register_tag, no copy is made here: the view from to_utf8 is handed over directly.
    remove_tag_handlers(to_utf8("remove_tag", "name", name));
    Py_RETURN_NONE;
  });
}

PyObject* clear_tag_handlers(PyObject*, PyObject* const* args, Py_ssize_t nargs,
                             PyObject* kwnames) {
  return guarded([&]() -> PyObject* {
    // The parameter list is empty, so this call only checks that no positional or keyword
    // arguments were given.
    parse_arguments_into("clear_tag_handlers", nullptr, 0, args, nargs, kwnames, nullptr);
    clear_tag_handler_registry();
    Py_RETURN_NONE;
  });
}

// Unlike register_tag, this function takes no priority argument.
PyObject* register_type(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guarded([&]() -> PyObject* {
    static constexpr Param kParams[] = {{"name"}, {"handler"}};
    auto [name, handler] = parse_arguments("register_type", kParams, args, nargs, kwnames);
    // The name is copied into an owned string before the call, for the same reason as in
    // register_tag.
    register_type_plugin(std::string(to_utf8("register_type", "name", name)), Ref::borrow(handler));
    Py_RETURN_NONE;
  });
}

PyObject* remove_type(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guarded([&]() -> PyObject* {
    static constexpr Param kParams[] = {{"name"}};
    auto [name] = parse_arguments("remove_type", kParams, args, nargs, kwnames);
    // The view is passed on without a copy, as in remove_tag.
    remove_type_plugin(to_utf8("remove_type", "name", name));
    Py_RETURN_NONE;
  });
}

PyObject* clear_type_handlers(PyObject*, PyObject* const* args, Py_ssize_t nargs,
                              PyObject* kwnames) {
  return guarded([&]() -> PyObject* {
    parse_arguments_into("clear_type_handlers", nullptr, 0, args, nargs, kwnames, nullptr);
    // This mirrors clear_tag_handlers for the type registry and likewise accepts no arguments.
    clear_type_plugins();
    Py_RETURN_NONE;
  });
}

// (tag, type text). The type text is read after the registry's lock is
// released: reading `python_type` may run any Python code.
PyObject* plugin_pair(const std::string& tag, PyObject* handler) {
  // Both texts are held by Refs before the tuple is packed, so a failure making the second text or
  // packing releases the first.
  Ref type_text = Ref::steal(new_str(plugin_type_text(handler)));
  Ref tag_text = Ref::steal(new_str(tag));
  // PyTuple_Pack takes its own reference to each item, so when the two Refs release theirs on
  // return, the tuple is the only owner.
  return require(PyTuple_Pack(2, tag_text.get(), type_text.get()));
}

PyObject* list_plugins(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guarded([&]() -> PyObject* {
    parse_arguments_into("list_plugins", nullptr, 0, args, nargs, kwnames, nullptr);
    // The entries are copied by value. The loop reads python_type, which may run Python code that
    // changes the registry, and this list is unaffected by that.
    const std::vector<TypePlugin> plugins = type_plugins_in_order();
    // The slots of a new list start empty. If plugin_pair throws part-way, the Ref frees the
    // partly filled list, and CPython tolerates the unfilled slots.
    Ref list = require_ref(PyList_New(static_cast<Py_ssize_t>(plugins.size())));
    for (size_t i = 0; i < plugins.size(); ++i) {
      // PyList_SET_ITEM steals the reference that plugin_pair returns, so no separate release is
      // needed.
      PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i),
                      plugin_pair(plugins[i].tag, plugins[i].handler.get()));
    }
    return list.release();
  });
}

PyObject* get_plugin(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guarded([&]() -> PyObject* {
    static constexpr Param kParams[] = {{"tag"}};
    auto [tag_obj] = parse_arguments("get_plugin", kParams, args, nargs, kwnames);
    // The tag is copied because plugin_pair takes a std::string, and the same text is both looked
    // up and returned.
    std::string tag(to_utf8("get_plugin", "tag", tag_obj));
    Ref handler = type_plugin_for(tag);
    if (!handler) Py_RETURN_NONE;
    // The first item of the tuple is the tag exactly as the caller passed it; for example,
    // get_plugin("point") gives ("point", repr of its python_type).
    return plugin_pair(tag, handler.get());
  });
}

// The _function suffix keeps this wrapper apart from the validate_custom_types it calls. It
// returns None when validation passes, and any failure leaves by exception.
PyObject* validate_custom_types_function(PyObject*, PyObject* const* args, Py_ssize_t nargs,
                                         PyObject* kwnames) {
  return guarded([&]() -> PyObject* {
    static constexpr Param kParams[] = {{"obj"}};
    auto [obj] = parse_arguments("validate_custom_types", kParams, args, nargs, kwnames);
    validate_custom_types(obj);
    Py_RETURN_NONE;
  });
}

}  // namespace

// Python sees each function under the name given here, not the C++ name, so
// validate_custom_types_function appears as validate_custom_types.
PyMethodDef kExtensionFunctions[] = {
    fastcall_method("register_tag", register_tag,
                    "register_tag($module, /, name, handler, priority=0)\n--\n\n"
                    "Register a custom tag handler.\n\n"
                    "`handler(text)` is called with the text of every scalar tagged `name`\n"
                    "(the full tag, «!env») when safe_load, parse, parse_file or YAML.parse\n"
                    "load it; handlers of one tag run by ascending `priority` (0 to\n"
                    "4294967295), in registration order among equals, until one returns a\n"
                    "str, which replaces the text. Raising YamlTagSkip passes the scalar on;\n"
                    "any other result or exception ends the load with YamlTagError."),
    fastcall_method("remove_tag", remove_tag,
                    "remove_tag($module, /, name)\n--\n\n"
                    "Remove a specific tag handler.\n\n"
                    "Removes every handler registered for `name`; an unknown name is no error."),
    fastcall_method("clear_tag_handlers", clear_tag_handlers,
                    "clear_tag_handlers($module, /)\n--\n\n"
                    "Clear all tag handlers."),
    fastcall_method("register_type", register_type,
                    "register_type($module, /, name, handler)\n--\n\n"
                    "Register a custom type handler (Community Plugins).\n\n"
                    "Scalars tagged `name` load as `handler.from_yaml(value)` when\n"
                    "`handler.can_parse(value)` is True; instances of `handler.python_type`\n"
                    "dump as «!name text», text being `handler.to_yaml(obj)`. Registering a\n"
                    "name again replaces its handler in place."),
    fastcall_method("remove_type", remove_type,
                    "remove_type($module, /, name)\n--\n\n"
                    "Remove a specific custom type handler.\n\n"
                    "The last registered entry takes its place; an unknown name is no error."),
    fastcall_method("clear_type_handlers", clear_type_handlers,
                    "clear_type_handlers($module, /)\n--\n\n"
                    "Clear all custom type handlers."),
    fastcall_method("list_plugins", list_plugins,
                    "list_plugins($module, /)\n--\n\n"
                    "List all registered custom type plugins with their metadata.\n\n"
                    "Returns (tag, python_type) tuples for every registered CustomType\n"
                    "handler, python_type as its repr() (\"\" when it has none)."),
    fastcall_method("get_plugin", get_plugin,
                    "get_plugin($module, /, tag)\n--\n\n"
                    "Get metadata for a registered plugin by tag.\n\n"
                    "Returns (tag, python_type) or None if the tag is not registered."),
    fastcall_method("validate_custom_types", validate_custom_types_function,
                    "validate_custom_types($module, /, obj)\n--\n\n"
                    "Validate a Python object against all registered CustomType validators.\n\n"
                    "Recursively walks dicts and lists, calls the handler's `validate` method\n"
                    "for each value that matches a registered type's `python_type`, and\n"
                    "raises `ValueError` if any value fails validation."),
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace korvel::py
