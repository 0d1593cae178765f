// JSON document -> node tree.
#include "korvel/json/to_tree.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <string>
#include <vector>

namespace korvel::json {

namespace {

class Converter {
 public:
  Converter(const Document& doc, const QuoteRule& needs_quotes)
      : doc_(doc), needs_quotes_(needs_quotes) {
    owner_ = tree_.add_owner(doc.string_owner());
    tree_.reserve(doc.record_count());
  }

  tree::Tree run() {
    tree_.set_root(make_node(doc_.root()));
    // Collections were made empty; fill them here, children before
    // grandchildren, with an explicit stack instead of recursion.
    std::vector<tree::NodeId> items;
    std::vector<tree::Pair> pairs;
    std::vector<Member> members;
    while (!pending_.empty()) {
      const auto [value, node] = pending_.back();
      pending_.pop_back();
      if (value.kind() == Kind::Array) {
        items.clear();
        for (size_t i = 0; i < value.size(); ++i) items.push_back(make_node(value.element(i)));
        tree_.set_items(node, items);
      } else {
        members.clear();
        for (size_t i = 0; i < value.size(); ++i) members.push_back(value.member(i));
        // Keys are unique (the reader merged repeats), so the order is total;
        // string_view compares bytes as unsigned char.
        std::sort(members.begin(), members.end(),
                  [](const Member& a, const Member& b) { return a.key < b.key; });
        pairs.clear();
        for (const Member& m : members)
          pairs.push_back(tree::Pair{string_node(m.key), make_node(m.value)});
        tree_.set_pairs(node, pairs);
      }
    }
    return std::move(tree_);
  }

 private:
  tree::NodeId string_node(std::string_view text) {
    const ScalarStyle style = needs_quotes_(text) ? ScalarStyle::DoubleQuoted : ScalarStyle::Plain;
    if (text.empty()) return tree_.add_scalar_ref(tree::TextRef{}, style, Chomping::Clip);
    // The bytes live in the document's string buffer, kept alive by the tree.
    return tree_.add_scalar_ref(
        tree::TextRef{text.data(), static_cast<uint32_t>(text.size()), owner_}, style,
        Chomping::Clip);
  }

  tree::NodeId number_node(std::string_view text) {
    return tree_.add_scalar_ref(
        tree::TextRef{text.data(), static_cast<uint32_t>(text.size()), owner_}, ScalarStyle::Plain,
        Chomping::Clip);
  }

  tree::NodeId static_scalar(std::string_view text) {
    return tree_.add_scalar_ref(tree::TextRef{text.data(), static_cast<uint32_t>(text.size()), 0},
                                ScalarStyle::Plain, Chomping::Clip);
  }

  tree::NodeId make_node(ValueRef value) {
    switch (value.kind()) {
      case Kind::Null:
        return tree_.add_null();
      case Kind::Bool:
        return static_scalar(value.as_bool() ? "true" : "false");
      case Kind::Int: {
        char buf[24];
        const auto res = std::to_chars(buf, buf + sizeof buf, value.as_int());
        return tree_.add_scalar(std::string_view(buf, static_cast<size_t>(res.ptr - buf)));
      }
      case Kind::UInt: {
        char buf[24];
        const auto res = std::to_chars(buf, buf + sizeof buf, value.as_uint());
        return tree_.add_scalar(std::string_view(buf, static_cast<size_t>(res.ptr - buf)));
      }
      // A JSON number's text reads back under the core schema as the number
      // a JSON reader gives: integers as integers with every digit ("-0" as
      // 0), the rest as floats with the same correctly rounded value, so the
      // text is written as it stands (and "1.0" stays a float).
      case Kind::BigInt:
      case Kind::Float:
        return number_node(value.number_text());
      case Kind::String:
        return string_node(value.as_string());
      case Kind::Array: {
        const tree::NodeId id = tree_.add_sequence(false);
        if (value.size() != 0) pending_.push_back({value, id});
        return id;
      }
      case Kind::Object: {
        const tree::NodeId id = tree_.add_mapping(false);
        if (value.size() != 0) pending_.push_back({value, id});
        return id;
      }
    }
    return tree_.add_null();
  }

  struct Pending {
    ValueRef value;
    tree::NodeId node;
  };

  const Document& doc_;
  const QuoteRule& needs_quotes_;
  tree::Tree tree_;
  uint32_t owner_ = 0;
  std::vector<Pending> pending_;
};

}  // namespace

tree::Tree to_tree(const Document& doc, const QuoteRule& needs_quotes) {
  return Converter(doc, needs_quotes).run();
}

}  // namespace korvel::json
