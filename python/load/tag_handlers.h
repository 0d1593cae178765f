// Tag handlers registered from Python: they rewrite tagged scalars between
// the build and the conversion, for the entry points that apply them
// (module safe_load, parse and parse_file, and YAML.parse).
#pragma once

#include "korvel/tree/tree.h"

namespace korvel::py {

/// Runs the registered handlers over `tree`. Runs attached.
void apply_tag_handlers(tree::Tree& tree);

}  // namespace korvel::py
