// Sizes of trees written with their aliases in full, and the naming of the
// anchors a written value shares nodes under.
#include "korvel/tree/expansion.h"

#include <gtest/gtest.h>

#include <string>

#include "korvel/edit/shared_nodes.h"
#include "korvel/tree/build.h"

namespace {

using korvel::tree::build_document;
using korvel::tree::expansion_size;

korvel::tree::Tree built(const std::string& text) {
  korvel::tree::LoadOptions as_written;
  as_written.resolve_merges = false;
  auto tree = build_document(text, as_written);
  EXPECT_TRUE(tree.ok()) << text;
  return std::move(tree).value();
}

struct SizeCase {
  const char* text;
  uint64_t expanded;
  uint64_t own;
};

class ExpansionSizeTest : public testing::TestWithParam<SizeCase> {};

TEST_P(ExpansionSizeTest, CountsWhatAFullWriteTakes) {
  const korvel::tree::Tree tree = built(GetParam().text);
  const auto size = expansion_size(tree, tree.root());
  EXPECT_EQ(size.expanded, GetParam().expanded) << GetParam().text;
  EXPECT_EQ(size.own, GetParam().own) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(Trees, ExpansionSizeTest,
                         testing::Values(
                             // ['ab', ~]: brackets, one separator per item, the quotes; a plain
                             // scalar its own text (a lower bound: "~" is written "null").
                             SizeCase{"['ab', ~]", 2 + 2 + 4 + 1, 2 + 2 + 4 + 1},
                             SizeCase{"abc", 3, 3},
                             // A hexadecimal plain scalar may be written shorter: one byte.
                             SizeCase{"0x1F", 1, 1},
                             // {a: 1}: braces, ": " and ",", key and value.
                             SizeCase{"a: 1", 2 + 3 + 1 + 1, 2 + 3 + 1 + 1},
                             // The alias takes the anchored list's size; the own size counts "*x".
                             SizeCase{"[&x [1, 2], *x]", 2 + 2 + 6 + 6, 2 + 2 + 6 + 2},
                             // An alias inside the node its name is being defined by reads as null;
                             // an alias of a name defined again means the later definition.
                             SizeCase{"&x [*x]", 2 + 1 + 4, 2 + 1 + 2},
                             SizeCase{"[&x a, &x bcd, *x]", 2 + 3 + 1 + 3 + 3, 2 + 3 + 1 + 3 + 2}));

TEST(ExpansionSize, NestedAliasesSaturateInsteadOfOverflowing) {
  std::string text = "a: &l0 [x, x, x, x, x, x, x, x, x, x, x, x, x, x, x, x]\n";
  for (int level = 1; level < 40; ++level) {
    text += "l" + std::to_string(level) + ": &l" + std::to_string(level) + " [";
    for (int i = 0; i < 16; ++i) text += (i ? ", *l" : "*l") + std::to_string(level - 1);
    text += "]\n";
  }
  const korvel::tree::Tree tree = built(text);
  const auto size = expansion_size(tree, tree.root());
  EXPECT_EQ(size.expanded, UINT64_MAX);
  EXPECT_LT(size.own, 2 * text.size());
}

TEST(SharedNodes, NamesSkipTheAnchorsTheDocumentHolds) {
  const korvel::tree::Tree document = built("a: &id1 1\nb: &id3 [&id4 x]\nc: *id1\n");
  korvel::tree::Tree values;
  const auto first = values.add_sequence();
  const auto second = values.add_mapping();
  std::vector<korvel::edit::SharedNode> shared{
      {first, {values.add_alias(""), values.add_alias("")}}, {second, {values.add_alias("")}}};
  korvel::edit::name_shared_nodes(values, shared, document);
  EXPECT_EQ(values.anchor(first), "id2");
  EXPECT_EQ(values.alias_name(shared[0].aliases[1]), "id2");
  EXPECT_EQ(values.anchor(second), "id5");
  EXPECT_EQ(values.alias_name(shared[1].aliases[0]), "id5");
}

}  // namespace
