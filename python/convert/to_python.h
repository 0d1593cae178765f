// Node tree to plain Python values: dicts, lists, str, int, float, bool, None.
#pragma once

#include <span>
#include <string_view>

#include "binding/ref.h"
#include "korvel/common/text_position.h"
#include "korvel/schema/schema.h"
#include "korvel/tree/tree.h"

namespace korvel::py {

/// Converts the subtree at `node` (the root when kNoNode). Plain scalars are
/// resolved under `schema`; other styles stay strings. A standard tag decides
/// a scalar's type whatever its style ("!!str 1" is "1", "!!float 1" is 1.0);
/// a text that is not of that type raises YamlParseError, with its position
/// when `source` is the text the tree's ranges point into. Mapping keys become
/// the `str` of a scalar key's text, or the flow YAML text of a complex key
/// (emit/key_text.h); a collection key is still converted, before its value,
/// for the anchors it and its content define.
///
/// An alias converts to the value of the most recent definition of its anchor
/// that precedes it in document order, every time it occurs; repeated aliases
/// to a collection share one Python object, so the result stays proportional
/// to the input. An alias met while its own anchor's collection is still
/// being converted (a cycle) converts to None.
///
/// Iterative: nesting depth costs heap, not C stack. Must run attached;
/// throws PythonError when CPython fails.
Ref tree_to_python(const tree::Tree& tree, const schema::SchemaHandle& schema,
                   tree::NodeId node = tree::kNoNode, std::string_view source = {});

/// An anchor defined outside a converted subtree, known before the
/// conversion starts: its value (null: the definition is still being
/// converted where the subtree stands, so aliases to it give None) and its
/// defining node (for aliases used as keys).
struct AnchorSeed {
  std::string_view name;
  Ref value;
  tree::NodeId node = tree::kNoNode;
};

class StringCache;

/// `tree_to_python` of one document of an input read in pieces: `positions`
/// place its nodes in the whole input. `strings` serves every document of
/// the input (convert/string_cache.h; one that keeps copies, as it outlives
/// the trees).
Ref document_to_python(const tree::Tree& tree, const schema::SchemaHandle& schema,
                       StringCache& strings, const SourceText& positions);

/// A list of `tree_to_python` of every tree of a stream, in order.
Ref trees_to_python(std::span<const tree::Tree> trees, const schema::SchemaHandle& schema,
                    std::string_view source = {});

/// `tree_to_python` of the subtree `node`, with `seeds` defined first.
Ref tree_to_python(const tree::Tree& tree, const schema::SchemaHandle& schema, tree::NodeId node,
                   std::span<const AnchorSeed> seeds, std::string_view source = {});

}  // namespace korvel::py
