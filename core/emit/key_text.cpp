/*
 * Renders a node as one line of flow-style text for use as a key: scalars are spelled by their
 * resolved value (null, true/false, integers, digits, floats with a point) or, for strings, by
 * their text, plain or quoted, and collections become "[a, b]" or "{k: v}". write_flow_key_pieces
 * walks the node with an explicit stack of Steps instead of recursion, pushing children in reverse
 * so they pop in document order. It hands every fragment to a FlowKeySink, which is told when each
 * collection starts and ends and may decline to have one walked at all. flow_key_text uses a
 * TextSink that simply concatenates the fragments.
 */
#include "korvel/emit/key_text.h"

#include <optional>
#include <string>
#include <vector>

#include "emit/flow_key_pieces.h"
#include "korvel/common/float_text.h"
#include "korvel/emit/scalar_writer.h"
#include "korvel/schema/resolve.h"
#include "korvel/schema/standard_tag.h"

namespace korvel::emit {

namespace {

using tree::NodeId;
using tree::NodeKind;

// A standard tag whose reader accepts the text decides the value; failing that, any non-plain
// style makes the scalar a string, and only plain text reaches schema resolution.
schema::ScalarValue scalar_data(const tree::Tree& tree, NodeId id,
                                const schema::SchemaHandle& schema) {
  std::string_view text = tree.scalar_text(id);
  if (auto tag = tree.tag(id)) {
    schema::StandardTag standard = schema::standard_tag(tag->handle, tag->suffix);
    if (standard != schema::StandardTag::Other) {
      // A text its tag cannot read is reported when the value is converted;
      // here it is spelled as if untagged.
      if (auto value = schema::read_tagged(schema, standard, text)) return *value;
    }
  }
  // A quoted "true" stays a string here, while the same text written plain resolves by the schema.
  if (tree.style(id) != ScalarStyle::Plain) return schema::ScalarValue::str();
  return schema::resolve_scalar(schema, text);
}

// Non-string values are spelled from the value rather than the source text, so two spellings of
// one value give the same key; an Int is printed with std::to_string, whatever digits the source
// used.
void append_scalar(std::string& out, const tree::Tree& tree, NodeId id,
                   const schema::SchemaHandle& schema) {
  schema::ScalarValue value = scalar_data(tree, id, schema);
  using Kind = schema::ScalarValue::Kind;
  switch (value.kind) {
    case Kind::Null:
      out += "null";
      return;
    case Kind::Bool:
      out += value.boolean ? "true" : "false";
      return;
    case Kind::Int:
      out += std::to_string(value.integer);
      return;
    case Kind::BigInt:
      out += value.digits;
      return;
    case Kind::Float:
      append_float_text(out, value.real, FloatSpelling{.point = true, .dotted_non_finite = true});
      return;
    case Kind::Str:
      break;
  }
  // Strings keep their source text; needs_quotes quotes any text that would resolve to a
  // non-string or has outer spaces or suspect characters, and the plain form is never folded here.
  std::string_view text = tree.scalar_text(id);
  if (needs_quotes(text)) {
    write_quoted(out, text);
  } else {
    write_plain(out, text, 0, 0, PlainContext::Flow);
  }
}

// A node to write, a fixed text between nodes, or the end of a collection.
struct Step {
  NodeId node = tree::kNoNode;
  bool is_key = false;
  const char* literal = nullptr;
  bool leaves = false;  // `node` ends after `literal`
};

// Concatenates the pieces.
class TextSink final : public detail::FlowKeySink {
 public:
  // Accepts every collection, so the whole node is always written.
  explicit TextSink(std::string& out) : out_(out) {}
  bool enter(NodeId) override { return true; }
  void leave(NodeId) override {}
  void piece(std::string_view text) override { out_ += text; }

 private:
  std::string& out_;
};

}  // namespace

namespace detail {

void write_flow_key_pieces(const tree::Tree& tree, NodeId id, const schema::SchemaHandle& schema,
                           FlowKeySink& sink) {
  std::string scalar;  // one scalar's rendering, reused
  // The stack starts with the root node alone.
  std::vector<Step> work{Step{id}};
  while (!work.empty()) {
    Step step = work.back();
    work.pop_back();
    if (step.literal != nullptr) {
      sink.piece(step.literal);
      if (step.leaves) sink.leave(step.node);
      continue;
    }
    NodeId n = step.node;
    switch (tree.kind(n)) {
      case NodeKind::Scalar:
        scalar.clear();
        // Mapping keys are written by their text only, values by their resolved value.
        if (step.is_key) {
          write_plain_key(scalar, tree.scalar_text(n), 0, PlainContext::Flow);
        } else {
          append_scalar(scalar, tree, n, schema);
        }
        sink.piece(scalar);
        break;
      case NodeKind::Null:
        sink.piece("null");
        break;
      case NodeKind::Alias:
        sink.piece("*");
        sink.piece(tree.alias_name(n));
        break;
      case NodeKind::Sequence: {
        // A declined collection writes nothing, not even its brackets, and its children are not
        // pushed.
        if (!sink.enter(n)) break;
        sink.piece("[");
        // Pushed first so it pops last, after every item has been written.
        work.push_back(Step{.node = n, .literal = "]", .leaves = true});
        std::span<const NodeId> items = tree.items(n);
        // For items [a, b] the pushes are b, ", ", a, so the pops give a, ", ", b, then "]"; no
        // separator goes before the first item.
        for (size_t i = items.size(); i-- > 0;) {
          work.push_back(Step{items[i]});
          if (i > 0) work.push_back(Step{.literal = ", "});
        }
        break;
      }
      case NodeKind::Mapping: {
        if (!sink.enter(n)) break;
        sink.piece("{");
        work.push_back(Step{.node = n, .literal = "}", .leaves = true});
        std::span<const tree::Pair> pairs = tree.pairs(n);
        for (size_t i = pairs.size(); i-- > 0;) {
          work.push_back(Step{pairs[i].value});
          work.push_back(Step{.literal = ": "});
          // Pushed after its value and ": ", so each pair pops as key, ": ", value.
          work.push_back(Step{pairs[i].key, true});
          if (i > 0) work.push_back(Step{.literal = ", "});
        }
        break;
      }
    }
  }
}

}  // namespace detail

std::string flow_key_text(const tree::Tree& tree, NodeId id, const schema::SchemaHandle& schema) {
  std::string out;
  TextSink sink(out);
  detail::write_flow_key_pieces(tree, id, schema, sink);
  return out;
}

}  // namespace korvel::emit
