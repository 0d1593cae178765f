// Shared steps of the loading entry points: schema lookup, building trees
// detached, raising build failures, converting to Python.
#pragma once

#include <cstdint>
#include <string_view>

#include "binding/ref.h"
#include "korvel/schema/schema.h"
#include "korvel/tree/load_options.h"
#include "korvel/tree/tree.h"

namespace korvel::py {

/// Resolves a schema name given by a caller; raises YamlTypeError when unknown.
schema::SchemaHandle schema_from_name(std::string_view name);

/// Builds one document from `text` detached and converts it. `text` must
/// stay valid for the call (it is the UTF-8 buffer of an argument).
Ref load_one(std::string_view text, const tree::LoadOptions& options);

/// Builds every document of `text` detached and converts each; a list.
Ref load_all(std::string_view text, const tree::LoadOptions& options);

/// The pass of tag handlers registered from Python, which rewrite tagged
/// scalars between the build and the conversion (for the entry points that
/// apply them). Runs attached.
void apply_tag_handlers(tree::Tree& tree);

/// The options every loading call shares, from already converted arguments.
tree::LoadOptions load_options(bool resolve_merges, schema::SchemaHandle schema,
                               uint64_t max_depth, bool allow_duplicate_keys);

}  // namespace korvel::py
