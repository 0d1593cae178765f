// Scalar resolution under the built-in schemas.
//
// PERF: resolution dispatches on the first byte of the trimmed text; texts
// that cannot be anything but a string return after one table look-up, and
// nothing allocates except a big integer's digits.
#pragma once

#include <string_view>

#include "korvel/schema/scalar_value.h"
#include "korvel/schema/schema.h"

namespace korvel::schema {

/// Resolves the text of one Plain scalar under `schema` (a custom schema's
/// own resolver for custom handles).
ScalarValue resolve_scalar(const SchemaHandle& schema, std::string_view text);

/// Resolves under one built-in schema.
ScalarValue resolve_builtin(BuiltinSchema schema, std::string_view text);

/// `text` without leading and trailing Unicode white space.
std::string_view trim_unicode_space(std::string_view text);

}  // namespace korvel::schema
