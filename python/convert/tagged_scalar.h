// Scalars whose standard tag decides their type ("!!int 7", "!!str 123").
#pragma once

#include <optional>
#include <string_view>

#include "korvel/common/text_position.h"
#include "korvel/schema/scalar_value.h"
#include "korvel/schema/schema.h"
#include "korvel/tree/tree.h"

namespace korvel::py {

/// The value of scalar `id` when its tag is a standard one that decides the
/// type, or nullopt when the node has no such tag (the schema's resolution
/// of plain scalars stands). Raises YamlParseError (throws PythonError) when
/// the text cannot be read as the tag's type, naming the tag, the text and,
/// when `positions` know it, the position.
std::optional<schema::ScalarValue> tagged_scalar_value(const tree::Tree& tree, tree::NodeId id,
                                                       const schema::SchemaHandle& schema,
                                                       const SourceText& positions);

}  // namespace korvel::py
