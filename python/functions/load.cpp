// safe_load and safe_loads: YAML text to plain Python values.
#include "binding/args.h"
#include "binding/function.h"
#include "functions/functions.h"
#include "functions/load_common.h"

namespace korvel::py {

namespace {

constexpr Param kLoadParams[] = {
    {"yaml"},
    {"schema", Param::Optional},
    {"max_depth", Param::Optional},
    {"allow_duplicate_keys", Param::Optional},
};

template <bool kStream>
PyObject* load_entry(const char* name, PyObject* const* args, Py_ssize_t nargs,
                     PyObject* kwnames) {
  return guarded([&] {
    auto [yaml, schema_obj, depth_obj, dup_obj] =
        parse_arguments(name, kLoadParams, args, nargs, kwnames);
    std::string_view text = to_utf8(name, "yaml", yaml);
    std::string_view schema_name = schema_obj ? to_utf8(name, "schema", schema_obj) : "core";
    uint64_t max_depth = depth_obj ? to_u64(name, "max_depth", depth_obj) : 1000;
    bool allow_duplicates = dup_obj ? to_bool(name, "allow_duplicate_keys", dup_obj) : false;
    tree::LoadOptions options =
        load_options(true, schema_from_name(schema_name), max_depth, allow_duplicates);
    Ref result = kStream ? load_all(text, options) : load_one(text, options);
    return result.release();
  });
}

PyObject* safe_load(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return load_entry<false>("safe_load", args, nargs, kwnames);
}

PyObject* safe_loads(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return load_entry<true>("safe_loads", args, nargs, kwnames);
}

}  // namespace

PyMethodDef kLoadFunctions[] = {
    fastcall_method("safe_load", safe_load,
                    "safe_load($module, /, yaml, schema='core', max_depth=1000, "
                    "allow_duplicate_keys=False)\n--\n\n"
                    "Parse YAML into a Python dict/list, resolving anchors and merges."),
    fastcall_method("safe_loads", safe_loads,
                    "safe_loads($module, /, yaml, schema='core', max_depth=1000, "
                    "allow_duplicate_keys=False)\n--\n\n"
                    "Parse a multi-document YAML stream into a list of dicts/lists."),
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace korvel::py
