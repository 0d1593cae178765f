// Key fingerprints: a collection's print, made from its children's prints
// and kept, is the print of its flow text.
#include "korvel/emit/key_print.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "korvel/emit/key_text.h"
#include "korvel/tree/build.h"

namespace {

using korvel::emit::flow_key_text;
using korvel::emit::KeyPrints;
using korvel::emit::print_of_text;
using korvel::schema::BuiltinSchema;
using korvel::schema::SchemaHandle;
using korvel::tree::build_document;
using korvel::tree::LoadOptions;
using korvel::tree::NodeId;
using korvel::tree::Tree;

// Most documents use a collection as a mapping key. Between them they cover resolved scalars,
// quoting, tags, block scalars, anchors and aliases, collection keys inside keys, and non-ASCII
// text. The last document has nested collections only as values.
const char* const kDocuments[] = {
    "? [a, b]\n: v",
    "? {x: 1, 'y': [0x10, .INF, ~, '', True]}\n: v",
    "? [[], {}, [[]], {a: {}}]\n: v",
    "? ['1', \"true\", 'a b', 'x,y', '[z]', ' s', \"\\0\", \"tab\\there\"]\n: v",
    "? [!!str 1, !!float 2, !!int '3', !custom 4]\n: v",
    "? {1: a, 'b': {c: [d]}, [e]: {[f]: g}}\n: v",
    "? - |\n    line\n  - >-\n    folded\n: v",
    "? [&a x, *a, &b [y], *b]\n: v",
    "? ? ? [deep]\n    : 1\n  : 2\n: 3",
    "? [ünïcødé, \"\\u263A\", 99999999999999999999, -0.0]\n: v",
    "a: [1, [2, [3, [4]]]]\nb: {c: {d: {e: f}}}",
};

// Checks every collection of `tree`, visiting them in `order`, with one set
// of kept prints: each collection's print is its text's print.
void expect_prints_match_texts(const Tree& tree, const std::vector<NodeId>& order,
                               const SchemaHandle& schema, const char* yaml) {
  // One KeyPrints is reused for the whole order, so prints it keeps from earlier nodes feed the
  // later ones. Each print must equal the print of the node's flow text under the same schema.
  KeyPrints prints;
  for (NodeId n : order) {
    EXPECT_EQ(prints.of(tree, n, schema), print_of_text(flow_key_text(tree, n, schema)))
        << yaml << " node " << n << ": " << flow_key_text(tree, n, schema);
  }
}

TEST(KeyPrint, CollectionPrintIsThePrintOfItsFlowText) {
  // The default SchemaHandle and three built-in schemas, since the flow text, and so the print,
  // depends on how scalars resolve.
  const SchemaHandle schemas[] = {SchemaHandle{}, BuiltinSchema::Yaml11, BuiltinSchema::Json,
                                  BuiltinSchema::Failsafe};
  for (const char* yaml : kDocuments) {
    auto built = build_document(std::string_view(yaml), LoadOptions{});
    ASSERT_TRUE(built.ok()) << yaml;
    const Tree& tree = built.value();
    std::vector<NodeId> outer_first;
    // NodeIds run from 0 to node_count()-1; only collections are collected, in id order.
    for (NodeId n = 0; n < tree.node_count(); ++n) {
      if (tree.is_collection(n)) outer_first.push_back(n);
    }
    // The same collections in reverse id order.
    std::vector<NodeId> inner_first(outer_first.rbegin(), outer_first.rend());
    for (const SchemaHandle& schema : schemas) {
      // Outer first prints nested collections inside the walk; inner first
      // reuses the kept prints of the children.
      expect_prints_match_texts(tree, outer_first, schema, yaml);
      expect_prints_match_texts(tree, inner_first, schema, yaml);
    }
  }
}

TEST(KeyPrint, ScalarPrintIsThePrintOfItsTextAsWritten) {
  auto built = build_document(std::string_view("['0x10', 0x10, ~]"), LoadOptions{});
  ASSERT_TRUE(built.ok());
  const Tree& tree = built.value();
  KeyPrints prints;
  for (NodeId item : tree.items(tree.root())) {
    // A scalar's print is taken from its text as written, not as resolved: 0x10 and '0x10' both
    // give the print of "0x10", and ~ gives the print of "~".
    EXPECT_EQ(prints.of(tree, item, {}), print_of_text(tree.scalar_text(item)));
  }
}

TEST(KeyPrint, DifferentTextsGiveDifferentPrints) {
  using std::string_view_literals::operator""sv;
  // sv literals keep embedded NULs and exact lengths, so "", "\0" and "\0\0" are three different
  // texts.
  const std::string_view texts[] = {""sv,
                                    "a"sv,
                                    "b"sv,
                                    "ab"sv,
                                    "ba"sv,
                                    "[a]"sv,
                                    "[b]"sv,
                                    "\0"sv,
                                    "\0\0"sv,
                                    "a\0"sv,
                                    "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"sv};
  for (std::string_view a : texts) {
    for (std::string_view b : texts) {
      if (a != b) {
        // Every ordered pair of distinct texts is compared, using only operator==.
        EXPECT_FALSE(print_of_text(a) == print_of_text(b)) << a << " / " << b;
      }
    }
  }
}

}  // namespace
