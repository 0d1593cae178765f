// Tag handlers registered from Python: they rewrite tagged scalars between
// the build and the conversion, for the entry points that apply them
// (module safe_load, parse and parse_file, and YAML.parse).
#pragma once

#include "korvel/tree/tree.h"

namespace korvel::py {

/// Runs the registered handlers over the mapping values and sequence items
/// of `tree`, in document order: for each tagged scalar, the handlers of its
/// tag text by ascending priority (registration order among equals) until
/// one returns a str, which replaces the scalar's text (its tag, style and
/// ranges stay). A handler raising YamlTagSkip passes the scalar on. A
/// handler returning anything else, or raising anything else, ends the pass
/// with YamlTagError. Mapping keys are never offered. Runs attached; throws
/// PythonError.
void apply_tag_handlers(tree::Tree& tree);

}  // namespace korvel::py
