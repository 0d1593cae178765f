// Conversion of a parsed JSON value into a node tree.
//
//   null            -> Null
//   true / false    -> Plain Scalar "true" / "false"
//   Int             -> Plain Scalar with its decimal digits
//   UInt (>= 2^63)  -> Plain Scalar with the float text of the value
//                      (`float_text(double(u))`), as for any float
//   Float           -> Plain Scalar `float_text(value)`: shortest round-trip
//                      digits, no exponent, no added ".0"
//   String          -> Scalar with the text, DoubleQuoted when
//                      `needs_quotes(text)` is true, else Plain
//   Array           -> block Sequence of the converted elements
//   Object          -> block Mapping; keys are Scalars made like strings,
//                      entries in ascending byte order of the keys
//
// No node gets metadata (comment, anchor, tag or source range).
//
// The quoting decision belongs to the emitter (a string such as "1", "true"
// or "a: b" must be quoted to read back as the same string); this layer does
// not depend on the emitter and takes the rule as a parameter. Pass the
// emitter's `needs_quotes`:
//
//     tree::Tree t = json::to_tree(doc, [](std::string_view s) { return emit::needs_quotes(s); });
//
// String bytes are shared with the document (its string owner is registered
// with the tree), not copied. Iterative: no recursion per nesting level.
#pragma once

#include <functional>
#include <string_view>

#include "korvel/json/document.h"
#include "korvel/tree/tree.h"

namespace korvel::json {

/// Decides whether a string scalar must be written double-quoted.
using QuoteRule = std::function<bool(std::string_view)>;

/// Builds the node tree of `doc`. Cannot fail.
tree::Tree to_tree(const Document& doc, const QuoteRule& needs_quotes);

}  // namespace korvel::json
