// Schema names given from Python: the one lookup every entry point uses,
// through the core's registry interface, and the texts of its failures.
#pragma once

#include <string_view>

#include "korvel/schema/schema.h"

namespace korvel::py {

/// The custom schemas registered from Python, as the core's lookup sees them.
const schema::SchemaRegistryView& registered_schemas();

/// Selects the schema `name` gives under `match`, built-in names first, then
/// the registered custom schemas. Raises YamlTypeError when none goes by
/// that name:
///   Lenient (loading functions): "Unsupported schema '<name>'. Supported:
///     core, json, failsafe, yaml1.1" and ", '<custom>'" per custom schema;
///   Exact (the `YAML` constructor): "Invalid schema: '<name>'. Valid
///     schemas: core, yaml1.1, failsafe, json (plus any registered custom
///     schemas)".
schema::SchemaHandle lookup_schema(std::string_view name, schema::SchemaNameMatch match);

}  // namespace korvel::py
