// Node tree: equality and hashing, tags, copies and snapshots, collection
// edits and key lookup.
#include "korvel/tree/tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "builder_script.h"
#include "korvel/tree/equality.h"
#include "korvel/tree/shared_text.h"
#include "korvel/tree/tag.h"

namespace {

using korvel::testing::CaseName;

using korvel::Chomping;
using korvel::ScalarStyle;
using korvel::tree::CommentView;
using korvel::tree::CopyRanges;
using korvel::tree::node_hash;
using korvel::tree::NodeId;
using korvel::tree::NodeKind;
using korvel::tree::nodes_equal;
using korvel::tree::SharedText;
using korvel::tree::SourceRange;
using korvel::tree::TagView;
using korvel::tree::Tree;

// ---------------------------------------------------------------------------
// Equality and hashing
// ---------------------------------------------------------------------------

using Maker = std::function<NodeId(Tree&)>;

// A scalar in add_scalar's default style; the cases compare it with a SingleQuoted one of the same
// text.
NodeId plain(Tree& t, const char* s) {
  return t.add_scalar(std::string_view(s));
}

// Pairs are appended in the order given, so map_of with reordered lists gives the same entries at
// different positions.
NodeId map_of(Tree& t, std::vector<std::pair<const char*, const char*>> entries,
              bool flow = false) {
  NodeId m = t.add_mapping(flow);
  for (auto& [k, v] : entries) t.append_pair(m, plain(t, k), plain(t, v));
  return m;
}

NodeId seq_of(Tree& t, std::vector<const char*> items, bool flow = false) {
  NodeId s = t.add_sequence(flow);
  for (const char* i : items) t.append_item(s, plain(t, i));
  return s;
}

// A maker of the plain scalar "a" with the tag handle!suffix.
Maker tagged_a(const char* handle, const char* suffix) {
  // Captures the two pointers by value. Every call site passes string literals, which outlive the
  // returned maker.
  return [=](Tree& tr) {
    NodeId n = plain(tr, "a");
    tr.set_tag(n, TagView{handle, suffix});
    return n;
  };
}

// `a` and `b` build one node each, in separate trees; `equal` is the expected result of
// nodes_equal.
struct EqualityCase {
  const char* name;
  Maker a;
  Maker b;
  bool equal;
};

class EqualityTest : public ::testing::TestWithParam<EqualityCase> {};

TEST_P(EqualityTest, EqualityAndHashAgree) {
  const EqualityCase& c = GetParam();
  // The two nodes live in different trees, with unrelated node ids.
  Tree ta;
  Tree tb;
  // The padding scalar shifts tb's node ids away from ta's, so matching ids cannot make unequal
  // nodes look equal.
  tb.add_scalar("padding");
  NodeId a = c.a(ta);
  NodeId b = c.b(tb);
  EXPECT_EQ(nodes_equal(ta, a, tb, b), c.equal);
  // Both argument orders are checked, since equality must be symmetric.
  EXPECT_EQ(nodes_equal(tb, b, ta, a), c.equal);
  // Hashes are compared only for equal nodes, because unequal nodes may still share a hash.
  if (c.equal) {
    EXPECT_EQ(node_hash(ta, a), node_hash(tb, b));
  }
}

NodeId with_range(Tree& t, NodeId n, uint64_t s, uint64_t e) {
  t.set_source_range(n, SourceRange{s, e});
  return n;
}

// Source ranges, node ids and mapping order are ignored. Scalar style, chomping, comment text and
// its standalone flag, anchor, tag, flow style, sequence order and alias names all count. A null
// node differs from an empty scalar.
INSTANTIATE_TEST_SUITE_P(
    Tree, EqualityTest,
    ::testing::Values(
        EqualityCase{"same_plain", [](Tree& tr) { return plain(tr, "a"); },
                     [](Tree& tr) { return plain(tr, "a"); }, true},
        EqualityCase{"plain_vs_single_quoted", [](Tree& tr) { return plain(tr, "a"); },
                     [](Tree& tr) { return tr.add_scalar("a", ScalarStyle::SingleQuoted); }, false},
        EqualityCase{
            "chomping_differs",
            [](Tree& tr) { return tr.add_scalar("a", ScalarStyle::Literal, Chomping::Keep); },
            [](Tree& tr) { return tr.add_scalar("a", ScalarStyle::Literal, Chomping::Clip); },
            false},
        EqualityCase{"range_ignored", [](Tree& tr) { return with_range(tr, plain(tr, "a"), 0, 1); },
                     [](Tree& tr) { return with_range(tr, plain(tr, "a"), 7, 8); }, true},
        EqualityCase{"comment_differs",
                     [](Tree& tr) {
                       NodeId n = plain(tr, "a");
                       tr.set_comment(n, CommentView{"c", true});
                       return n;
                     },
                     [](Tree& tr) { return plain(tr, "a"); }, false},
        EqualityCase{"comment_standalone_differs",
                     [](Tree& tr) {
                       NodeId n = plain(tr, "a");
                       tr.set_comment(n, CommentView{"c", true});
                       return n;
                     },
                     [](Tree& tr) {
                       NodeId n = plain(tr, "a");
                       tr.set_comment(n, CommentView{"c", false});
                       return n;
                     },
                     false},
        EqualityCase{"anchor_differs",
                     [](Tree& tr) {
                       NodeId n = plain(tr, "a");
                       tr.set_anchor(n, "x");
                       return n;
                     },
                     [](Tree& tr) { return plain(tr, "a"); }, false},
        EqualityCase{"tag_equal", tagged_a("!!", "str"), tagged_a("!!", "str"), true},
        EqualityCase{"tag_suffix_differs", tagged_a("!!", "str"), tagged_a("!!", "int"), false},
        // A removed comment leaves no trace.
        EqualityCase{"cleared_meta_equals_none",
                     [](Tree& tr) {
                       NodeId n = plain(tr, "a");
                       tr.set_comment(n, CommentView{"c", true});
                       tr.set_comment(n, std::nullopt);
                       return n;
                     },
                     [](Tree& tr) { return plain(tr, "a"); }, true},
        EqualityCase{"mapping_order_ignored",
                     [](Tree& tr) {
                       return map_of(tr, {{"a", "1"}, {"b", "2"}, {"c", "3"}});
                     },
                     [](Tree& tr) {
                       return map_of(tr, {{"c", "3"}, {"a", "1"}, {"b", "2"}});
                     },
                     true},
        EqualityCase{"mapping_value_differs",
                     [](Tree& tr) {
                       return map_of(tr, {{"a", "1"}, {"b", "2"}});
                     },
                     [](Tree& tr) {
                       return map_of(tr, {{"b", "2"}, {"a", "3"}});
                     },
                     false},
        EqualityCase{"mapping_flow_differs",
                     [](Tree& tr) {
                       return map_of(tr, {{"a", "1"}}, true);
                     },
                     [](Tree& tr) {
                       return map_of(tr, {{"a", "1"}}, false);
                     },
                     false},
        EqualityCase{"mapping_size_differs",
                     [](Tree& tr) {
                       return map_of(tr, {{"a", "1"}});
                     },
                     [](Tree& tr) {
                       return map_of(tr, {{"a", "1"}, {"b", "2"}});
                     },
                     false},
        // Large enough for the key index; order still ignored.
        EqualityCase{"large_mapping_order_ignored",
                     [](Tree& tr) {
                       // Forty pairs, k0 to k39, are added forward in one tree and backward in the
                       // other.
                       NodeId m = tr.add_mapping();
                       for (int i = 0; i < 40; ++i) {
                         tr.append_pair(m, tr.add_scalar("k" + std::to_string(i)),
                                        tr.add_scalar(std::to_string(i)));
                       }
                       return m;
                     },
                     [](Tree& tr) {
                       NodeId m = tr.add_mapping();
                       for (int i = 39; i >= 0; --i) {
                         tr.append_pair(m, tr.add_scalar("k" + std::to_string(i)),
                                        tr.add_scalar(std::to_string(i)));
                       }
                       return m;
                     },
                     true},
        EqualityCase{"sequence_order_matters",
                     [](Tree& tr) {
                       return seq_of(tr, {"a", "b"});
                     },
                     [](Tree& tr) {
                       return seq_of(tr, {"b", "a"});
                     },
                     false},
        EqualityCase{"sequence_equal",
                     [](Tree& tr) {
                       return seq_of(tr, {"a", "b"}, true);
                     },
                     [](Tree& tr) {
                       return seq_of(tr, {"a", "b"}, true);
                     },
                     true},
        // Complex keys are matched by equality, not position.
        EqualityCase{"complex_keys_any_order",
                     [](Tree& tr) {
                       // The collection keys are a one-item sequence and a one-pair mapping; with
                       // their pairs swapped, each key must still be matched to its equal.
                       NodeId m = tr.add_mapping();
                       tr.append_pair(m, seq_of(tr, {"1"}), plain(tr, "a"));
                       tr.append_pair(m, map_of(tr, {{"k", "v"}}), plain(tr, "b"));
                       return m;
                     },
                     [](Tree& tr) {
                       NodeId m = tr.add_mapping();
                       tr.append_pair(m, map_of(tr, {{"k", "v"}}), plain(tr, "b"));
                       tr.append_pair(m, seq_of(tr, {"1"}), plain(tr, "a"));
                       return m;
                     },
                     true},
        EqualityCase{"null_vs_empty_scalar", [](Tree& tr) { return tr.add_null(); },
                     [](Tree& tr) { return plain(tr, ""); }, false},
        EqualityCase{"alias_names", [](Tree& tr) { return tr.add_alias("x"); },
                     [](Tree& tr) { return tr.add_alias("x"); }, true},
        EqualityCase{"alias_names_differ", [](Tree& tr) { return tr.add_alias("x"); },
                     [](Tree& tr) { return tr.add_alias("y"); }, false}),
    CaseName());

TEST(TreeCopy, CopyWithoutRangesEqualsAndHashesLikeOriginal) {
  // The copy goes to another tree with ClearAll, so ranges vanish while comment, anchor and tag
  // travel along. Equality and hash still hold because ranges take no part in either.
  Tree t;
  NodeId m = t.add_mapping();
  NodeId k = t.add_scalar("key");
  t.set_comment(k, CommentView{"note", false});
  NodeId s = seq_of(t, {"x", "y"}, true);
  t.set_anchor(s, "a");
  t.set_tag(s, TagView{"!", "seq"});
  t.append_pair(m, k, s);
  // Each range starts at the node's own id, giving four distinct ranges.
  for (NodeId n : {m, k, s, t.items(s)[0]}) t.set_source_range(n, SourceRange{n, n + 10u});
  t.set_root(m);

  Tree other;
  NodeId copy = other.copy_from(t, m, CopyRanges::ClearAll);
  EXPECT_TRUE(nodes_equal(t, m, other, copy));
  EXPECT_EQ(node_hash(t, m), node_hash(other, copy));
  EXPECT_EQ(other.source_range(copy), std::nullopt);
  // Checks a nested item too: ClearAll reaches the whole copied subtree, not just its root.
  EXPECT_EQ(other.source_range(other.items(other.pairs(copy)[0].value)[0]), std::nullopt);
  // Metadata came along.
  NodeId ck = other.pairs(copy)[0].key;
  EXPECT_EQ(other.comment(ck), (CommentView{"note", false}));
  EXPECT_EQ(other.anchor(other.pairs(copy)[0].value), "a");

  // A copy within the same tree keeps ranges when asked to.
  NodeId same = t.copy_from(t, m, CopyRanges::Keep);
  // A copy inside the same tree gets a new id, and with Keep its key carries the same range as the
  // original key.
  EXPECT_NE(same, m);
  EXPECT_EQ(t.source_range(t.pairs(same)[0].key), t.source_range(k));
  EXPECT_TRUE(nodes_equal(t, m, t, same));
}

// Clearing ranges of a copied subtree: everything, or all but nested keys.
TEST(TreeCopy, ClearSourceRanges) {
  // Both clearing modes run on the same shape. m maps k to a flow mapping, inner, which maps q to
  // a one-item sequence, and every node starts with range [1, 2).
  for (CopyRanges mode : {CopyRanges::ClearAll, CopyRanges::ClearValuesItems}) {
    Tree t;
    NodeId m = t.add_mapping();
    NodeId key = t.add_scalar("k");
    NodeId inner = t.add_mapping(true);
    NodeId inner_key = t.add_scalar("q");
    NodeId seq = seq_of(t, {"1"});
    t.append_pair(inner, inner_key, seq);
    t.append_pair(m, key, inner);
    NodeId all[] = {m, key, inner, inner_key, seq, t.items(seq)[0]};
    for (NodeId n : all) t.set_source_range(n, SourceRange{1, 2});
    // Clears from inner down; m and k lie outside and keep their ranges. inner itself, the
    // sequence and its item lose them in both modes. Only q, a key inside the subtree, keeps its
    // range under ClearValuesItems.
    t.clear_source_ranges(inner, mode);
    bool keys_kept = mode == CopyRanges::ClearValuesItems;
    EXPECT_TRUE(t.source_range(m).has_value());    // outside the subtree
    EXPECT_TRUE(t.source_range(key).has_value());  // outside the subtree
    EXPECT_FALSE(t.source_range(inner).has_value());
    EXPECT_EQ(t.source_range(inner_key).has_value(), keys_kept);
    EXPECT_FALSE(t.source_range(seq).has_value());
    EXPECT_FALSE(t.source_range(t.items(seq)[0]).has_value());
  }
}

TEST(TreeCopy, SnapshotIsIndependentAndSharesTexts) {
  Tree t;
  NodeId m = map_of(t, {{"a", "1"}, {"b", "2"}});
  t.set_root(m);
  // The snapshot is a plain copy of the tree. The checks below rely on it sharing text storage but
  // not structure.
  Tree snapshot = t;
  // Texts are shared, not copied.
  EXPECT_EQ(snapshot.scalar_text(snapshot.pairs(m)[0].key).data(),
            t.scalar_text(t.pairs(m)[0].key).data());
  // Edits after the snapshot do not reach it, including texts written after
  // it (the original keeps appending to its text storage).
  t.append_pair(m, t.add_scalar("c"), t.add_scalar("3"));
  // Changes the original's first value; the snapshot must still read 1.
  t.set_scalar_text(t.pairs(m)[0].value, "changed");
  NodeId added = snapshot.add_scalar("snapshot text");
  t.add_scalar("original text");
  // The snapshot keeps its two pairs although the original now has three.
  EXPECT_EQ(snapshot.size(m), 2u);
  EXPECT_EQ(snapshot.scalar_text(snapshot.pairs(m)[0].value), "1");
  EXPECT_EQ(snapshot.scalar_text(added), "snapshot text");
  EXPECT_EQ(t.scalar_text(t.pairs(m)[2].key), "c");
}

// The tree ends with 104 nodes: the sequence, a, b, c and 100 replacements, of which only the last
// is still an item. compacted keeps the 4 reachable nodes and must stay equal.
TEST(TreeCopy, CompactedDropsGarbage) {
  Tree t;
  NodeId s = seq_of(t, {"a", "b", "c"});
  t.set_root(s);
  // Each call replaces item 1, leaving the previous replacement unreachable but still counted by
  // the tree.
  for (int i = 0; i < 100; ++i) t.replace_item(s, 1, t.add_scalar("r" + std::to_string(i)));
  Tree c = t.compacted();
  EXPECT_EQ(c.node_count(), 4u);
  EXPECT_TRUE(nodes_equal(t, t.root(), c, c.root()));
}

TEST(TreeMeta, AliasCarriesNoMetadata) {
  // Setting comment, anchor and tag on an alias leaves it with no metadata at all.
  Tree t;
  NodeId a = t.add_alias("x");
  t.set_comment(a, CommentView{"c", true});
  t.set_anchor(a, "y");
  t.set_tag(a, TagView{"!", "t"});
  EXPECT_FALSE(t.has_meta(a));
  EXPECT_EQ(t.comment(a), std::nullopt);
}

TEST(TreeMeta, CopyMetaReplacesCommentAnchorAndTag) {
  // copy_meta makes the target's metadata exactly the source's. The comment and tag come over, and
  // the target's own anchor is dropped because the source has none. The source range is not
  // copied.
  Tree src;
  NodeId from = src.add_scalar("a");
  src.set_comment(from, CommentView{"c", false});
  src.set_tag(from, TagView{"!", "t"});
  src.set_source_range(from, SourceRange{1, 2});
  Tree dst;
  NodeId to = dst.add_scalar("b");
  dst.set_anchor(to, "old");
  dst.copy_meta(to, src, from);
  EXPECT_EQ(dst.comment(to), (CommentView{"c", false}));
  EXPECT_EQ(dst.tag(to), (TagView{"!", "t"}));
  EXPECT_EQ(dst.anchor(to), std::nullopt);
  EXPECT_EQ(dst.source_range(to), std::nullopt);
  // Replacing src with an empty tree must not free the comment text that dst now reads.
  src = Tree();  // the texts stay alive through `dst`
  EXPECT_EQ(dst.comment(to)->text, "c");
  // Copying from a node without metadata clears it.
  NodeId bare = dst.add_scalar("x");
  dst.copy_meta(to, dst, bare);
  EXPECT_FALSE(dst.has_meta(to));
}

// ---------------------------------------------------------------------------
// Tags
// ---------------------------------------------------------------------------

TEST(TreeTag, TextForms) {
  // An empty handle with a suffix other than "!" prints as a verbatim tag, "!<x>"; with suffix "!"
  // it prints as a bare "!". Other handles are joined to the suffix as they stand.
  struct Case {
    const char* handle;
    const char* suffix;
    const char* text;
  };
  const Case cases[] = {
      {"!!", "str", "!!str"},
      {"!", "", "!"},
      {"!", "foo", "!foo"},
      {"", "!", "!"},
      {"", "x", "!<x>"},
      {"!e!", "y", "!e!y"},
      {"tag:example.com,2000:", "t", "tag:example.com,2000:t"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(korvel::tree::tag_text(c.handle, c.suffix), c.text) << c.handle << "|" << c.suffix;
    // Stored on a node, the tag reads back with the same text form.
    Tree t;
    NodeId n = t.add_scalar("v");
    t.set_tag(n, TagView{c.handle, c.suffix});
    EXPECT_EQ(t.meta(n).tag->text(), c.text);
  }
  // The long core prefix is stored as "!!", while "!" stays as it is.
  EXPECT_EQ(korvel::tree::stored_tag_handle("tag:yaml.org,2002:"), "!!");
  EXPECT_EQ(korvel::tree::stored_tag_handle("!"), "!");
}

// ---------------------------------------------------------------------------
// Collection edits and key lookup
// ---------------------------------------------------------------------------

// Random inserts, removals, renames and lookups on one mapping, checked
// against a plain vector model. Sizes cross the key-index threshold.
TEST(TreeEdit, MappingEditsKeepLookupConsistent) {
  // Random seed, printed on failure through SCOPED_TRACE so a run can be replayed.
  unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 rng(seed);
  Tree t;
  NodeId m = t.add_mapping();
  std::vector<std::pair<std::string, std::string>> model;
  auto key_text = [&](int i) { return "k" + std::to_string(i); };
  for (int step = 0; step < 3000; ++step) {
    // Ops 0 and 1 insert a missing key at a random position, 2 removes, 3 renames, 4 replaces the
    // value, and 5 only looks keys up. An op does nothing when its key's presence does not suit
    // it.
    int op = static_cast<int>(rng() % 6);
    // Drawing from 80 names makes both hits and misses common.
    std::string k = key_text(static_cast<int>(rng() % 80));
    auto it = std::find_if(model.begin(), model.end(), [&](auto& p) { return p.first == k; });
    size_t pos = static_cast<size_t>(it - model.begin());
    if (op <= 1 && it == model.end()) {
      // The insert position is drawn from 0 to the current size inclusive, so appends happen too.
      size_t at = model.empty() ? 0 : rng() % (model.size() + 1);
      std::string v = std::to_string(step);
      t.insert_pair(m, at, t.add_scalar(k), t.add_scalar(v));
      model.insert(model.begin() + static_cast<std::ptrdiff_t>(at), {k, v});
    } else if (op == 2 && it != model.end()) {
      t.remove_pair(m, pos);
      model.erase(it);
    } else if (op == 3 && it != model.end()) {
      // Renamed keys are r plus the step number, so they are unique and never equal to a k key.
      std::string renamed = "r" + std::to_string(step);
      t.replace_key(m, pos, t.add_scalar(renamed));
      it->first = renamed;
    } else if (op == 4 && it != model.end()) {
      t.replace_value(m, pos, t.add_scalar("v" + std::to_string(step)));
      it->second = "v" + std::to_string(step);
    }
    // Look up the touched key and a renamed one.
    for (const std::string& probe : {k, model.empty() ? k : model[rng() % model.size()].first}) {
      auto want =
          std::find_if(model.begin(), model.end(), [&](auto& p) { return p.first == probe; });
      // find_key_text returns the pair's position, or nullopt when no key has that text.
      std::optional<size_t> got = t.find_key_text(m, probe);
      if (want == model.end()) {
        ASSERT_EQ(got, std::nullopt) << "step " << step << " probe " << probe;
      } else {
        ASSERT_EQ(got, static_cast<size_t>(want - model.begin())) << "step " << step;
        // For these keys, all made by add_scalar's default style and untagged, the plain-key
        // lookup must agree with the text lookup.
        ASSERT_EQ(t.find_plain_key(m, probe), got);
      }
    }
  }
  // At the end, keys and values must match the model position by position, so inserts and removals
  // kept the order.
  ASSERT_EQ(t.size(m), model.size());
  for (size_t i = 0; i < model.size(); ++i) {
    EXPECT_EQ(t.scalar_text(t.pairs(m)[i].key), model[i].first);
    EXPECT_EQ(t.scalar_text(t.pairs(m)[i].value), model[i].second);
  }
}

// Text lookup finds any scalar key with the text; the node-equality lookups
// find only an equal key.
TEST(TreeEdit, LookupKinds) {
  for (int extra : {0, 30}) {  // below and above the index threshold
    Tree t;
    NodeId m = t.add_mapping();
    for (int i = 0; i < extra; ++i) {
      t.append_pair(m, t.add_scalar("f" + std::to_string(i)), t.add_scalar("x"));
    }
    // The single-quoted key q and the !!str-tagged key t are found by text but not by
    // find_plain_key, so plain-key lookup must skip quoted and tagged keys.
    t.append_pair(m, t.add_scalar("q", ScalarStyle::SingleQuoted), t.add_scalar("1"));
    NodeId tagged = t.add_scalar("t");
    t.set_tag(tagged, TagView{"!!", "str"});
    t.append_pair(m, tagged, t.add_scalar("2"));
    t.append_pair(m, seq_of(t, {"1", "2"}, true), t.add_scalar("3"));
    // The extra pairs come first, so the three keys under test sit at base, base + 1 and base + 2.
    size_t base = static_cast<size_t>(extra);

    EXPECT_EQ(t.find_key_text(m, "q"), base);
    EXPECT_EQ(t.find_plain_key(m, "q"), std::nullopt);
    EXPECT_EQ(t.find_key_text(m, "t"), base + 1);
    EXPECT_EQ(t.find_plain_key(m, "t"), std::nullopt);

    Tree probes;
    NodeId q = probes.add_scalar("q", ScalarStyle::SingleQuoted);
    NodeId seq = seq_of(probes, {"1", "2"}, true);
    NodeId block_seq = seq_of(probes, {"1", "2"}, false);
    // find_key matches by node equality. The single-quoted probe finds q and the flow probe finds
    // the flow key. The block sequence with the same items finds nothing, because flow style
    // counts.
    EXPECT_EQ(t.find_key(m, probes, q), base);
    EXPECT_EQ(t.find_key(m, probes, seq), base + 2);
    EXPECT_EQ(t.find_key(m, probes, block_seq), std::nullopt);
  }
}

TEST(TreeEdit, SequenceEditsInTheMiddle) {
  Tree t;
  NodeId s = seq_of(t, {"a", "b", "c"});
  NodeId other = seq_of(t, {"z"});  // its range follows, so growth must relocate
  // Trace: [a b c]; x at 1 gives [a x b c]; w at 0 gives [w a x b c]; append d; removing index 2
  // drops x; replacing index 0 with W gives [W a b c d].
  t.insert_item(s, 1, t.add_scalar("x"));
  t.insert_item(s, 0, t.add_scalar("w"));
  t.append_item(s, t.add_scalar("d"));
  t.remove_item(s, 2);
  t.replace_item(s, 0, t.add_scalar("W"));
  std::vector<std::string> got;
  for (NodeId i : t.items(s)) got.emplace_back(t.scalar_text(i));
  EXPECT_EQ(got, (std::vector<std::string>{"W", "a", "b", "c", "d"}));
  // The neighbouring sequence must be untouched by s growing.
  EXPECT_EQ(t.scalar_text(t.items(other)[0]), "z");
  // Reordering through set_items from the tree's own storage.
  std::vector<NodeId> reversed(t.items(s).rbegin(), t.items(s).rend());
  t.set_items(s, reversed);
  EXPECT_EQ(t.scalar_text(t.items(s)[0]), "d");
}

TEST(SharedTextTest, SlicesShareTheOwner) {
  SharedText whole = SharedText::copy_of("hello world");
  // slice takes an offset and a length: 6 and 5 select "world", pointing into the same buffer.
  SharedText part = whole.slice(6, 5);
  EXPECT_EQ(part.view(), "world");
  EXPECT_EQ(part.data(), whole.data() + 6);
  EXPECT_EQ(part.owner(), whole.owner());
  // Dropping `whole` leaves the buffer alive while the slice owns a share. Slicing the now empty
  // text past its end yields an empty view.
  whole = SharedText();
  EXPECT_EQ(part.view(), "world");  // still alive through the slice
  EXPECT_EQ(whole.slice(3, 10).view(), "");
}

}  // namespace
