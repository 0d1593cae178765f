// Structural validation of a document against a defined schema's
// "validate" rules.
//
//     validate:
//       - path: $.port          # a node path, «[*]» once for any index
//         type: int             # or sequence_of / mapping_of: their items
//         required: true        # the path must exist, its value not null
//
// Node paths read «$», «$.key», «$.list[0]»; a key that is no scalar reads
// «(complex)». Every failure is reported, required paths first (in rule
// order), then the walk's (depth first, in document order; per node in rule
// order). Scalars are resolved by the schema whatever their style.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "korvel/schema/scalar_value.h"
#include "korvel/schema_language/defined_schema.h"
#include "korvel/tree/tree.h"

namespace korvel::schema_language {

struct ValidationFailure {
  /// 1-based line and column of the node in the text; none for a node
  /// without a place there (a missing path, an entry a merge key copied).
  std::optional<uint64_t> line;
  std::optional<uint64_t> column;
  std::string path;
  std::string message;
};

/// The failures of the document `tree`, built from `text`, under `schema`.
std::vector<ValidationFailure> validate_tree(const DefinedSchema& schema, const tree::Tree& tree,
                                             std::string_view text);

/// "line:column: message" when the failure has a place, else
/// "path: message".
std::string failure_text(const ValidationFailure& failure);

/// A resolved value as failures show it: «Null», «Bool(true)», «Int(8080)»,
/// «Float(1.5)», «Str("abc")»; `text` is the scalar's text, a string's value.
std::string value_debug_text(const schema::ScalarValue& value, std::string_view text);

}  // namespace korvel::schema_language
