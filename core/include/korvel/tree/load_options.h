// Options of a tree build.
#pragma once

#include <cstdint>

#include "korvel/schema/schema.h"

namespace korvel::tree {

struct LoadOptions {
  /// Resolve "<<" merge keys after the build (when the text has any).
  bool resolve_merges = true;
  /// Carried along for the conversion of the tree; not used while building.
  schema::SchemaHandle schema;
  /// At most this many collections may be open at once: 1000 accepts 1000
  /// nested collections and refuses 1001; 0 refuses any collection.
  uint64_t max_depth = 1000;
  /// When true, a repeated key silently takes the later value.
  bool allow_duplicate_keys = false;
  /// A plain decimal integer with more significant digits than this fails
  /// the build (0: no limit). Converting decimal text to a binary integer
  /// costs more than linear time, so hosts bound it; power-of-two bases read
  /// in linear time and have no limit.
  uint64_t max_integer_digits = 0;
};

}  // namespace korvel::tree
