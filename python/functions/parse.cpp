// parse, parse_all_docs and parse_file: YAML text to editable documents.
#include "binding/args.h"
#include "binding/function.h"
#include "functions/functions.h"
#include "load/load_request.h"
#include "load/pipeline.h"

namespace korvel::py {

namespace {

// The signature shared by parse and parse_all_docs: the caller's own "yaml" parameter, then four
// optional loading parameters whose keywords and order match the text signatures in
// kParseFunctions. Defaults for loading parameters that are not given come from the initial values
// of the LoadRequest fields.
constexpr auto kParseSignature =
    load_signature({Param{"yaml"}}, {LoadParam::ResolveMerges, LoadParam::Schema,
                                     LoadParam::MaxDepth, LoadParam::AllowDuplicateKeys});

PyObject* parse(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guarded([&] {
    // Argument count and keyword errors are raised here, before any argument is converted.
    auto call = parse_load_arguments("parse", kParseSignature, args, nargs, kwnames);
    tree::LoadOptions options = call.request("parse").options();
    // Bytes are accepted too; the text is read once the schema is known, so
    // a bad schema name is reported first.
    InputText text = text_from_str_or_bytes(call.own(0));
    // Document shape builds a single tree. Documents output wraps it as an editable document.
    // Apply runs the tag handlers on the tree before it is wrapped.
    return run_load(text, options, {LoadShape::Document, LoadOutput::Documents, TagHandlers::Apply})
        .release();
  });
}

PyObject* parse_all_docs(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guarded([&] {
    auto call = parse_load_arguments("parse_all_docs", kParseSignature, args, nargs, kwnames);
    // Here the yaml text is converted before the loading arguments, which is the reverse of parse.
    // A bad yaml argument is therefore reported before a bad schema name. The text is passed as a
    // borrowed view.
    std::string_view text = to_utf8("parse_all_docs", "yaml", call.own(0));
    tree::LoadOptions options = call.request("parse_all_docs").options();
    // Stream shape returns one document per YAML document in the text. Skip leaves tag handlers
    // unapplied, unlike parse and parse_file.
    return run_load(InputText::borrow(text), options,
                    {LoadShape::Stream, LoadOutput::Documents, TagHandlers::Skip})
        .release();
  });
}

PyObject* parse_file(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guarded([&] {
    // There is no resolve_merges parameter, so the request always keeps its default of true for
    // that field.
    static constexpr auto kSignature = load_signature(
        {Param{"path"}}, {LoadParam::Schema, LoadParam::MaxDepth, LoadParam::AllowDuplicateKeys});
    auto call = parse_load_arguments("parse_file", kSignature, args, nargs, kwnames);
    const std::string path = to_path("parse_file", "path", call.own(0));
    tree::LoadOptions options = call.request("parse_file").options();
    // text_from_file reads and decodes the whole file and raises OSError on failure. The result is
    // an owned text, so the built document does not depend on any caller buffer.
    return run_load(InputText::own(text_from_file(path)), options,
                    {LoadShape::Document, LoadOutput::Documents, TagHandlers::Apply})
        .release();
  });
}

}  // namespace

// The first line of each docstring, before "--", is the text signature CPython exposes as
// __text_signature__. The all-null entry ends the table.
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
