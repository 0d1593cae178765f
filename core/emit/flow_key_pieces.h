// The pieces the flow text of a mapping key is made of, in text order.
//
// One walk describes the text (korvel/emit/key_text.h): `flow_key_text`
// concatenates the pieces, the key fingerprints (korvel/emit/key_print.h)
// hash them. Both read the same walk, so a fingerprint is always the
// fingerprint of the text.
#pragma once

#include <string_view>

#include "korvel/schema/schema.h"
#include "korvel/tree/tree.h"

namespace korvel::emit::detail {

class FlowKeySink {
 public:
  /// A collection begins. False skips its content: the sink accounted for
  /// the collection's whole text itself (and `leave` is not called).
  virtual bool enter(tree::NodeId collection) = 0;
  /// The collection `enter` accepted ends: all its pieces were given.
  virtual void leave(tree::NodeId collection) = 0;
  /// The next piece of text.
  virtual void piece(std::string_view text) = 0;

 protected:
  ~FlowKeySink() = default;
};

/// Gives `sink` the pieces of the flow text of node `id` (see key_text.h).
/// Iterative: keys nested without limit do not grow the C stack.
void write_flow_key_pieces(const tree::Tree& tree, tree::NodeId id,
                           const schema::SchemaHandle& schema, FlowKeySink& sink);

}  // namespace korvel::emit::detail
