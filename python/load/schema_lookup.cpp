/*
 * Turns a schema name from Python into a schema handle through the core's resolver, which also
 * searches the process-wide registry of custom schemas. When no schema matches, it raises
 * YamlTypeError, and the message wording depends on the match mode.
 */
#include "load/schema_lookup.h"

#include <optional>
#include <string>
#include <vector>

#include "binding/exceptions.h"
#include "load/schema_registry.h"

namespace korvel::py {

namespace {

// The failure texts stay English in every language, as they always were.
std::string unknown_schema_message(const schema::SchemaLookup& lookup,
                                   schema::SchemaNameMatch match) {
  if (match == schema::SchemaNameMatch::Exact) {
    return "Invalid schema: '" + lookup.name +
           "'. Valid schemas: core, yaml1.1, failsafe, json (plus any registered custom "
           "schemas)";
  }
  // In the lenient wording, each custom name follows the built-in list as ", 'name'", in the order
  // the lookup reports them, so customs A and B end the text with ", 'A', 'B'".
  std::string message =
      "Unsupported schema '" + lookup.name + "'. Supported: core, json, failsafe, yaml1.1";
  for (const std::string& custom : lookup.custom_names) message += ", '" + custom + "'";
  return message;
}

}  // namespace

const schema::SchemaRegistryView& registered_schemas() {
  return schema_registry();
}

schema::SchemaHandle lookup_schema(std::string_view name, schema::SchemaNameMatch match) {
  schema::SchemaLookup lookup = schema::resolve_schema_name(name, &registered_schemas(), match);
  if (!lookup.ok()) raise(ExceptionKind::Type, unknown_schema_message(lookup, match));
  return std::move(lookup.schema);
}

}  // namespace korvel::py
