// The schemas registered from Python, process-wide: the names every loading
// entry point accepts beside the built-in ones, and the definitions the
// structural validation of a registered schema reads.
//
// A name is found in any letter case («MyApp», «myapp», «MYAPP»: one
// schema) and listed as it was last registered. Registering a name again
// replaces its schema; what was loaded under the old one keeps it.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "korvel/schema/schema.h"
#include "korvel/schema_language/defined_schema.h"

namespace korvel::py {

/// The registry as the core's name lookup sees it.
const schema::SchemaRegistryView& schema_registry();

/// Registers `schema` under its name. Must be called attached.
void register_defined_schema(std::shared_ptr<const schema_language::DefinedSchema> schema);

/// The defined schema registered under `name` (any letter case).
std::shared_ptr<const schema_language::DefinedSchema> registered_definition(std::string_view name);

/// The built-in names, then the registered names in registration order.
std::vector<std::string> listed_schema_names();

}  // namespace korvel::py
