// The reader of a schema definition's text: its base, scalar rules and
// validate rules, in the order and with the messages users see.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "korvel/schema/schema.h"
#include "korvel/schema_language/defined_schema.h"
#include "korvel/tree/core_error.h"

namespace korvel::schema_language {

struct Definition {
  std::optional<schema::SchemaHandle> base;
  std::vector<ScalarRule> rules;  // each pattern known to compile
  std::vector<ValidateRule> validate_rules;
};

[[nodiscard]] tree::CoreResult<Definition> read_definition(
    std::string_view text, const schema::SchemaRegistryView* registry);

}  // namespace korvel::schema_language
