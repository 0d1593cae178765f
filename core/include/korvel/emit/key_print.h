// Fingerprints of the Python key a mapping key stands for.
//
// A loaded mapping key becomes a string: a scalar key its text, a collection
// its flow text (korvel/emit/key_text.h). Two keys are the same key when
// those strings are equal, so a check for repeated keys must compare them,
// but writing the text of every key nested in a key at every level of
// nesting would take quadratic time. A fingerprint stands for the text
// without writing it: a polynomial hash over its bytes modulo 2^61 - 1 and
// its length, which compose (the print of A + B is made from the prints of A
// and B), so a collection's print is made from the prints of its children
// once and kept. Equal texts give equal prints; equal prints are to be
// confirmed on the texts (`same_key_text`).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "korvel/schema/schema.h"
#include "korvel/tree/tree.h"

namespace korvel::emit {

struct KeyPrint {
  uint64_t hash = 0;
  uint64_t power = 1;  // the base to the power `length`, for composing
  uint64_t length = 0;

  friend bool operator==(const KeyPrint& a, const KeyPrint& b) {
    return a.hash == b.hash && a.length == b.length;
  }
};

/// The print of `text`.
KeyPrint print_of_text(std::string_view text);

/// Prints of the keys of one tree, with the prints of the collections met
/// kept by node: each collection is walked once however many keys hold it.
/// Valid while the collections printed do not change.
class KeyPrints {
 public:
  /// The print of the string node `id` becomes as a mapping key: a scalar's
  /// text, else the flow text (an alias is "*name": resolving alias keys is
  /// the caller's part).
  KeyPrint of(const tree::Tree& tree, tree::NodeId id, const schema::SchemaHandle& schema);

  /// Forgets every print (the tree's node numbers start again).
  void clear() { known_.clear(); }

 private:
  std::vector<KeyPrint> known_;  // by node; length ~0 when unknown
};

/// The string node `id` becomes as a mapping key (a scalar's text, else the
/// flow text), the text a print stands for.
std::string key_text(const tree::Tree& tree, tree::NodeId id, const schema::SchemaHandle& schema);

/// The keys `a` and `b` become the same string.
bool same_key_text(const tree::Tree& tree, tree::NodeId a, tree::NodeId b,
                   const schema::SchemaHandle& schema);

}  // namespace korvel::emit
