// parse, parse_all_docs and parse_file: YAML text to editable documents.
#include "binding/args.h"
#include "binding/function.h"
#include "functions/functions.h"
#include "functions/load_common.h"
#include "types/document_load.h"

namespace korvel::py {

namespace {

constexpr Param kParseParams[] = {
    {"yaml"},
    {"resolve_merges", Param::Optional},
    {"schema", Param::Optional},
    {"max_depth", Param::Optional},
    {"allow_duplicate_keys", Param::Optional},
};

template <bool kStream>
PyObject* parse_entry(const char* name, PyObject* const* args, Py_ssize_t nargs,
                      PyObject* kwnames) {
  return guarded([&] {
    auto [yaml, merges_obj, schema_obj, depth_obj, dup_obj] =
        parse_arguments(name, kParseParams, args, nargs, kwnames);
    // parse_all_docs takes only a str; parse also takes bytes (checked once
    // the schema is known, so a bad schema name is reported first).
    std::string_view stream_text = kStream ? to_utf8(name, "yaml", yaml) : std::string_view();
    bool resolve_merges = merges_obj ? to_bool(name, "resolve_merges", merges_obj) : true;
    std::string_view schema_name = schema_obj ? to_utf8(name, "schema", schema_obj) : "core";
    uint64_t max_depth = depth_obj ? to_u64(name, "max_depth", depth_obj) : 1000;
    bool allow_duplicates = dup_obj ? to_bool(name, "allow_duplicate_keys", dup_obj) : false;
    tree::LoadOptions options =
        load_options(resolve_merges, schema_from_name(schema_name), max_depth, allow_duplicates);
    if constexpr (kStream) {
      return parse_documents(borrowed_text(stream_text), options).release();
    } else {
      return parse_document(text_from_str_or_bytes(yaml), options).release();
    }
  });
}

PyObject* parse(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return parse_entry<false>("parse", args, nargs, kwnames);
}

PyObject* parse_all_docs(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return parse_entry<true>("parse_all_docs", args, nargs, kwnames);
}

PyObject* parse_file(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guarded([&] {
    static constexpr Param kParams[] = {
        {"path"},
        {"schema", Param::Optional},
        {"max_depth", Param::Optional},
        {"allow_duplicate_keys", Param::Optional},
    };
    auto [path_obj, schema_obj, depth_obj, dup_obj] =
        parse_arguments("parse_file", kParams, args, nargs, kwnames);
    std::string_view path = to_utf8("parse_file", "path", path_obj);
    std::string_view schema_name =
        schema_obj ? to_utf8("parse_file", "schema", schema_obj) : "core";
    uint64_t max_depth = depth_obj ? to_u64("parse_file", "max_depth", depth_obj) : 1000;
    bool allow_duplicates =
        dup_obj ? to_bool("parse_file", "allow_duplicate_keys", dup_obj) : false;
    tree::LoadOptions options =
        load_options(true, schema_from_name(schema_name), max_depth, allow_duplicates);
    return parse_document(owned_text(text_from_file(path)), options).release();
  });
}

}  // namespace

PyMethodDef kParseFunctions[] = {
    fastcall_method("parse", parse,
                    "parse($module, /, yaml, resolve_merges=True, schema='core', max_depth=1000, "
                    "allow_duplicate_keys=False)\n--\n\n"
                    "Parse a YAML string (str or bytes) and return an editable `YamlDocument`."),
    fastcall_method("parse_all_docs", parse_all_docs,
                    "parse_all_docs($module, /, yaml, resolve_merges=True, schema='core', "
                    "max_depth=1000, allow_duplicate_keys=False)\n--\n\n"
                    "Parse a multi-document YAML stream and return all `YamlDocument` objects."),
    fastcall_method("parse_file", parse_file,
                    "parse_file($module, /, path, schema='core', max_depth=1000, "
                    "allow_duplicate_keys=False)\n--\n\n"
                    "Parse a YAML file and return an editable `YamlDocument`."),
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace korvel::py
