#include "korvel/emit/key_print.h"

#include <limits>

#include "emit/flow_key_pieces.h"
#include "korvel/emit/key_text.h"

namespace korvel::emit {

namespace {

using tree::NodeId;
using tree::NodeKind;

// A prime modulus: unlike 2^64, no family of texts (Thue-Morse strings) gives
// equal hashes whatever the base.
constexpr uint64_t kModulus = (uint64_t{1} << 61) - 1;
constexpr uint64_t kBase = 0x1b8f6e2d5a3c4097ull % kModulus;
constexpr uint64_t kUnknown = std::numeric_limits<uint64_t>::max();

__extension__ typedef unsigned __int128 Wide;

uint64_t mul_mod(uint64_t a, uint64_t b) {
  Wide product = static_cast<Wide>(a) * b;
  uint64_t r = static_cast<uint64_t>(product & kModulus) + static_cast<uint64_t>(product >> 61);
  r = (r & kModulus) + (r >> 61);
  return r >= kModulus ? r - kModulus : r;
}

uint64_t add_mod(uint64_t a, uint64_t b) {
  uint64_t r = a + b;  // both below 2^61: no overflow
  return r >= kModulus ? r - kModulus : r;
}

// The print of `a` followed by `b`.
KeyPrint join(const KeyPrint& a, const KeyPrint& b) {
  return KeyPrint{add_mod(mul_mod(a.hash, b.power), b.hash), mul_mod(a.power, b.power),
                  a.length + b.length};
}

void extend(KeyPrint& print, std::string_view text) {
  for (char c : text) {
    // +1: a NUL byte still changes the hash.
    print.hash = add_mod(mul_mod(print.hash, kBase), static_cast<unsigned char>(c) + 1u);
    print.power = mul_mod(print.power, kBase);
  }
  print.length += text.size();
}

// Prints the pieces of a flow text, each collection from its own pieces and
// kept in `known`; a collection already known is not walked again.
class PrintSink final : public detail::FlowKeySink {
 public:
  explicit PrintSink(std::vector<KeyPrint>& known) : known_(known) {}

  bool enter(NodeId collection) override {
    if (collection < known_.size() && known_[collection].length != kUnknown) {
      current_ = join(current_, known_[collection]);
      return false;
    }
    outer_.push_back(current_);
    current_ = KeyPrint{};
    return true;
  }
  void leave(NodeId collection) override {
    if (collection >= known_.size()) known_.resize(collection + 1, KeyPrint{0, 1, kUnknown});
    known_[collection] = current_;
    current_ = join(outer_.back(), current_);
    outer_.pop_back();
  }
  void piece(std::string_view text) override { extend(current_, text); }

  const KeyPrint& result() const { return current_; }

 private:
  std::vector<KeyPrint>& known_;
  std::vector<KeyPrint> outer_;  // prints of the texts before each open collection
  KeyPrint current_;
};

}  // namespace

KeyPrint print_of_text(std::string_view text) {
  KeyPrint print;
  extend(print, text);
  return print;
}

KeyPrint KeyPrints::of(const tree::Tree& tree, NodeId id, const schema::SchemaHandle& schema) {
  if (tree.kind(id) == NodeKind::Scalar) return print_of_text(tree.scalar_text(id));
  if (id < known_.size() && known_[id].length != kUnknown) return known_[id];
  PrintSink sink(known_);
  detail::write_flow_key_pieces(tree, id, schema, sink);
  return sink.result();
}

std::string key_text(const tree::Tree& tree, NodeId id, const schema::SchemaHandle& schema) {
  if (tree.kind(id) == NodeKind::Scalar) return std::string(tree.scalar_text(id));
  return flow_key_text(tree, id, schema);
}

bool same_key_text(const tree::Tree& tree, NodeId a, NodeId b, const schema::SchemaHandle& schema) {
  if (a == b) return true;
  if (tree.kind(a) == NodeKind::Scalar && tree.kind(b) == NodeKind::Scalar) {
    return tree.scalar_text(a) == tree.scalar_text(b);
  }
  return key_text(tree, a, schema) == key_text(tree, b, schema);
}

}  // namespace korvel::emit
