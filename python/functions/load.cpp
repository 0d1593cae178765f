// safe_load and safe_loads: YAML text to plain Python values.
#include "binding/args.h"
#include "binding/function.h"
#include "functions/functions.h"
#include "load/load_request.h"
#include "load/pipeline.h"

namespace korvel::py {

namespace {

// This signature is shared by safe_load and safe_loads: yaml is the only required argument,
// followed by schema, max_depth and allow_duplicate_keys.
constexpr auto kLoadSignature = load_signature(
    {Param{"yaml"}}, {LoadParam::Schema, LoadParam::MaxDepth, LoadParam::AllowDuplicateKeys});

// The text view borrows call's reference to the yaml argument, and call outlives run_load here, so
// the borrowed InputText stays valid for the whole load.
PyObject* load_entry(const char* name, const LoadPlan& plan, PyObject* const* args,
                     Py_ssize_t nargs, PyObject* kwnames) {
  return guarded([&] {
    auto call = parse_load_arguments(name, kLoadSignature, args, nargs, kwnames);
    std::string_view text = to_utf8(name, "yaml", call.own(0));
    tree::LoadOptions options = call.request(name).options();
    return run_load(InputText::borrow(text), options, plan).release();
  });
}

// Only the single-document load runs the tag handlers.
PyObject* safe_load(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return load_entry("safe_load", {LoadShape::Document, LoadOutput::Values, TagHandlers::Apply},
                    args, nargs, kwnames);
}

PyObject* safe_loads(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  // The stream shape loads every document of the text, with each one converted to a value.
  return load_entry("safe_loads", {LoadShape::Stream, LoadOutput::Values, TagHandlers::Skip}, args,
                    nargs, kwnames);
}

}  // namespace

// Both signature lines state the option defaults that Python reports: schema 'core', max_depth
// 1000, and duplicate keys refused.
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
