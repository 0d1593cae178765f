// register_schema, load_schema, list_schemas, validate_against_schema and
// validate_against_registered_schema: custom schemas defined in YAML.
// Their failure texts are English in every language.
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "binding/args.h"
#include "binding/core_error.h"
#include "binding/exceptions.h"
#include "binding/function.h"
#include "binding/threads.h"
#include "functions/functions.h"
#include "korvel/schema_language/defined_schema.h"
#include "korvel/schema_language/validation.h"
#include "korvel/tree/build.h"
#include "load/input_text.h"
#include "load/schema_registry.h"

namespace korvel::py {

namespace {

using schema_language::DefinedSchema;

// The definition is parsed with access to the schema registry. Any parse failure becomes a Parse
// error prefixed "Schema parse error: ", and nothing is returned or registered.
std::shared_ptr<const DefinedSchema> parse_definition(std::string_view text, std::string name) {
  auto parsed = schema_language::parse_schema_definition(text, std::move(name), &schema_registry());
  if (!parsed.ok()) {
    raise(ExceptionKind::Parse, "Schema parse error: " + core_error_text(parsed.error()));
  }
  return std::move(parsed.value());
}

// Loads `data` and checks it against `schema`'s validate rules; the data is
// read before the schema is looked at, so its failures come first. The load
// and the walk run detached.
void validate(std::string_view data,
              const std::function<std::shared_ptr<const DefinedSchema>()>& schema) {
  // The data is built with default-constructed LoadOptions, not with the LoadRequest defaults the
  // loading functions use.
  tree::CoreResult<tree::Tree> built =
      run_detached([&] { return tree::build_document(data, tree::LoadOptions{}); });
  if (!built.ok()) {
    raise(ExceptionKind::Parse, "failed to parse data: " + core_error_text(built.error()));
  }
  // The schema is produced only after the data has built. For validate_against_schema, this means
  // a broken data document is reported before a broken definition.
  const std::shared_ptr<const DefinedSchema> defined = schema();
  // The data text is passed along with the tree. The schema walk runs detached, like the build.
  const std::vector<schema_language::ValidationFailure> failures =
      run_detached([&] { return schema_language::validate_tree(*defined, built.value(), data); });
  // Each failure's text is joined with "; ". For example, failures "a" and "b" give the single
  // message "a; b" in one Validate error.
  if (failures.empty()) return;
  std::string message;
  for (const auto& failure : failures) {
    if (!message.empty()) message += "; ";
    message += schema_language::failure_text(failure);
  }
  raise(ExceptionKind::Validate, message);
}

PyObject* register_schema(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guarded([&]() -> PyObject* {
    static constexpr Param kParams[] = {{"name"}, {"schema_yaml"}};
    auto [name_obj, text_obj] = parse_arguments("register_schema", kParams, args, nargs, kwnames);
    std::string_view name = to_utf8("register_schema", "name", name_obj);
    std::string_view text = to_utf8("register_schema", "schema_yaml", text_obj);
    // Registration happens only after parse_definition returns. A definition that fails to parse
    // raises first and never reaches the registry.
    register_defined_schema(parse_definition(text, std::string(name)));
    Py_RETURN_NONE;
  });
}

PyObject* load_schema(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guarded([&]() -> PyObject* {
    static constexpr Param kParams[] = {{"name"}, {"path"}};
    auto [name_obj, path_obj] = parse_arguments("load_schema", kParams, args, nargs, kwnames);
    std::string_view name = to_utf8("load_schema", "name", name_obj);
    const std::string path = to_path("load_schema", "path", path_obj);
    // The read runs detached because read_whole_file touches no Python object. Its errno comes
    // back in read.error rather than as an exception.
    FileRead read = run_detached([&] { return read_whole_file(path); });
    // fail raises, so none of the steps after a failed check run.
    const auto fail = [&](const std::string& why) {
      raise(ExceptionKind::Parse, "failed to read schema file '" + path + "': " + why);
    };
    if (read.error != 0) fail(std::strerror(read.error));
    // Unlike text_from_file, no UTF-16 or UTF-32 byte order mark is decoded here. The detail from
    // utf8_error_detail is dropped in favour of a fixed message.
    if (!utf8_error_detail(read.text).empty()) fail("stream did not contain valid UTF-8");
    register_defined_schema(parse_definition(read.text, std::string(name)));
    Py_RETURN_NONE;
  });
}

PyObject* list_schemas(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guarded([&] {
    // With no parameters, any positional or keyword argument is rejected.
    parse_arguments_into("list_schemas", nullptr, 0, args, nargs, kwnames, nullptr);
    std::vector<std::string> names = listed_schema_names();
    // The list is created at full size and each slot is filled by PyList_SET_ITEM, which takes
    // over the reference to the name. If an item fails, the Ref drops the partly filled list,
    // whose NULL slots list deallocation tolerates.
    Ref list = require_ref(PyList_New(static_cast<Py_ssize_t>(names.size())));
    for (size_t i = 0; i < names.size(); ++i) {
      PyObject* name = require(
          PyUnicode_FromStringAndSize(names[i].data(), static_cast<Py_ssize_t>(names[i].size())));
      PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), name);
    }
    return list.release();
  });
}

PyObject* validate_against_schema(PyObject*, PyObject* const* args, Py_ssize_t nargs,
                                  PyObject* kwnames) {
  return guarded([&]() -> PyObject* {
    static constexpr Param kParams[] = {{"data"}, {"schema_yaml"}};
    auto [data_obj, text_obj] =
        parse_arguments("validate_against_schema", kParams, args, nargs, kwnames);
    std::string_view data = to_utf8("validate_against_schema", "data", data_obj);
    std::string_view text = to_utf8("validate_against_schema", "schema_yaml", text_obj);
    // The definition is parsed lazily with an empty name and is never registered. It lives only
    // for this validation.
    validate(data, [&] { return parse_definition(text, std::string()); });
    Py_RETURN_NONE;
  });
}

PyObject* validate_against_registered_schema(PyObject*, PyObject* const* args, Py_ssize_t nargs,
                                             PyObject* kwnames) {
  return guarded([&]() -> PyObject* {
    static constexpr Param kParams[] = {{"data"}, {"name"}};
    auto [data_obj, name_obj] =
        parse_arguments("validate_against_registered_schema", kParams, args, nargs, kwnames);
    std::string_view data = to_utf8("validate_against_registered_schema", "data", data_obj);
    std::string_view name = to_utf8("validate_against_registered_schema", "name", name_obj);
    // The name lookup happens before any data is parsed. An unknown name is therefore reported
    // before a data parse error.
    std::shared_ptr<const DefinedSchema> schema = registered_definition(name);
    // An unknown name is a Validate error, not a Parse error.
    if (!schema) raise(ExceptionKind::Validate, "unknown schema '" + std::string(name) + "'");
    // The lambda only hands back the schema already found, so validate reads no registry state
    // after the data is built.
    validate(data, [&] { return schema; });
    Py_RETURN_NONE;
  });
}

constexpr const char* kRegisterDoc =
    "register_schema($module, /, name, schema_yaml)\n--\n\n"
    "Register a YAML Schema Language schema under a name.\n\n"
    "The definition is YAML text: `extends` names the base schema (core,\n"
    "json, failsafe, yaml1.1 or a registered schema; none: unmatched\n"
    "scalars stay strings), `rules` lists scalar rules tried in order (the\n"
    "first whose `pattern`, an RE2 regular expression searched anywhere in\n"
    "the trimmed text, matches gives the scalar its `type`: null, bool, int,\n"
    "float or str), and `validate` lists structural rules (see\n"
    "validate_against_schema). Every function that takes a schema name\n"
    "accepts the registered name, in any letter case; registering a name\n"
    "again replaces its schema.\n\n"
    "Example::\n\n"
    "    register_schema(\"myapp\", '''\n"
    "    extends: core\n"
    "    rules:\n"
    "      - pattern: \"^0x[0-9a-fA-F]+$\"\n"
    "        type: int\n"
    "    ''')\n\n"
    "Raises YamlParseError (\"Schema parse error: ...\") for a definition\n"
    "that does not read, the registry unchanged.";

constexpr const char* kValidateDoc =
    "validate_against_schema($module, /, data, schema_yaml)\n--\n\n"
    "Validate a YAML document against a schema definition's `validate` rules.\n\n"
    "Each rule has an optional `path` («$.server.port»; «[*]» once stands\n"
    "for any index), one check of `type`, `sequence_of` (its scalar items)\n"
    "or `mapping_of` (its scalar values) naming null, bool, int, float or\n"
    "str, and `required`. Scalars are resolved by the schema whatever their\n"
    "quoting. Returns None when the document conforms; otherwise raises\n"
    "YamlValidateError naming every failure («line:column: message» or\n"
    "«path: message»), joined by \"; \".";

}  // namespace

PyMethodDef kSchemaFunctions[] = {
    fastcall_method("register_schema", register_schema, kRegisterDoc),
    fastcall_method("load_schema", load_schema,
                    "load_schema($module, /, name, path)\n--\n\n"
                    "Register a YAML Schema Language schema from a file.\n\n"
                    "As register_schema, with the definition read from the UTF-8 file at\n"
                    "`path` (str or os.PathLike); a file that cannot be read raises\n"
                    "YamlParseError (\"failed to read schema file ...\")."),
    fastcall_method("list_schemas", list_schemas,
                    "list_schemas($module, /)\n--\n\n"
                    "List all registered schema names (built-in + custom)."),
    fastcall_method("validate_against_schema", validate_against_schema, kValidateDoc),
    fastcall_method("validate_against_registered_schema", validate_against_registered_schema,
                    "validate_against_registered_schema($module, /, data, name)\n--\n\n"
                    "Validate a YAML document against a **registered** schema by name.\n\n"
                    "As validate_against_schema, with the rules of the schema registered\n"
                    "under `name` (any letter case); a name no schema was registered under\n"
                    "(the built-in ones included) raises YamlValidateError."),
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace korvel::py
