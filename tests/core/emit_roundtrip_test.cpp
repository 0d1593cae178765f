// Emitter round trip: what the emitter writes must read back as the same
// data. Two sources of trees: every valid case of the YAML test suite (built
// from its in.yaml) under several option sets, and hand-built trees holding
// the texts and shapes that need a repaired form (quoted plains, block
// scalars that cannot stay as stored, complex and alias keys, tags).
//
// Trees are compared by data, not presentation (data_comparison.h).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "data_comparison.h"
#include "korvel/emit/emitter.h"
#include "korvel/emit/key_print.h"
#include "korvel/schema/resolve.h"
#include "korvel/tree/build.h"
#include "korvel/tree/tag.h"

namespace {

namespace fs = std::filesystem;
using korvel::Chomping;
using korvel::ScalarStyle;
using korvel::emit::EmitOptions;
using korvel::testing::compare_data;
using korvel::testing::hides_value_in_space;
using korvel::testing::load_options;
using korvel::testing::round_trip;
using korvel::tree::NodeId;
using korvel::tree::NodeKind;
using korvel::tree::Pair;
using korvel::tree::Tree;

// Pairs an option set with the name printed in failure messages.
struct NamedOptions {
  const char* name;
  EmitOptions options;
};

// Six option sets that every round trip runs under: defaults, a wider indent, an offset with both
// document markers, a narrow width, sorted keys, and a mix of steps with zero mapping indent.
std::vector<NamedOptions> option_sets() {
  std::vector<NamedOptions> sets;
  sets.push_back({"default", EmitOptions{}});
  sets.push_back({"indent 4", EmitOptions::with_indent(4)});
  EmitOptions offset;
  offset.indent_offset = 3;
  // The chained assignment turns on both the start and the end marker.
  offset.explicit_start = offset.explicit_end = true;
  sets.push_back({"indent_offset 3, markers", offset});
  EmitOptions narrow;
  narrow.width = 20;
  sets.push_back({"width 20", narrow});
  EmitOptions sorted;
  sorted.sort_keys = true;
  sets.push_back({"sort_keys", sorted});
  EmitOptions tight;
  tight.indent_size = 1;
  // Mapping indent 0 next to sequence indent 3 and a step of 1.
  tight.indent_mapping = 0;
  tight.indent_sequence = 3;
  sets.push_back({"indent 1/0/3", tight});
  return sets;
}

// ---------------------------------------------------------------------
// The YAML test suite
// ---------------------------------------------------------------------

std::string read_file(const fs::path& p) {
  // Binary mode keeps the bytes, line breaks included, exactly as they are on disk.
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(EmitRoundTrip, YamlTestSuite) {
  // When KORVEL_SHARED_DIR holds no suite, the test is skipped rather than failed.
  fs::path suite = fs::path(KORVEL_SHARED_DIR) / "yaml-test-suite";
  if (!fs::is_directory(suite)) GTEST_SKIP() << "no test suite at " << suite;
  std::vector<fs::path> cases;
  for (const auto& entry : fs::recursive_directory_iterator(suite)) {
    if (entry.path().filename() != "in.yaml") continue;
    fs::path dir = entry.path().parent_path();
    // A case directory holding an "error" file is invalid YAML and is left out, since the emitter
    // can only be checked on text that loads.
    if (!fs::exists(dir / "error")) cases.push_back(dir);
  }
  // Sorted so the order of cases and of failures is the same on every run.
  std::sort(cases.begin(), cases.end());
  ASSERT_FALSE(cases.empty());
  size_t documents = 0, checks = 0, unreadable = 0;
  std::vector<std::string> failures;
  auto sets = option_sets();
  for (const fs::path& dir : cases) {
    std::string text = read_file(dir / "in.yaml");
    // One in.yaml may hold several documents, and each is round-tripped on its own.
    auto trees = korvel::tree::build_documents(text, load_options());
    if (!trees.ok()) {
      ++unreadable;  // the reader's own conformance is checked elsewhere
      continue;
    }
    for (size_t d = 0; d < trees.value().size(); ++d) {
      const Tree& tree = trees.value()[d];
      ++documents;
      for (const NamedOptions& set : sets) {
        ++checks;
        // An empty string means the tree emitted under these options read back as the same data.
        // Otherwise the string describes the difference.
        std::string problem = round_trip(tree, tree.root(), set.options);
        if (!problem.empty()) {
          // Each failure names the case directory relative to the suite, the document index and
          // the option set.
          failures.push_back(fs::relative(dir, suite).string() + " doc " + std::to_string(d) +
                             " [" + set.name + "]: " + problem);
        }
      }
    }
  }
  // The summary prints before the failures are added, so the counts show even when some cases
  // fail.
  std::cout << "[ suite    ] " << cases.size() << " valid cases, " << documents << " documents, "
            << checks << " round trips, " << failures.size() << " failed, " << unreadable
            << " cases the reader refused\n";
  // ADD_FAILURE does not stop the test, so every failing round trip is reported.
  for (const std::string& f : failures) ADD_FAILURE() << f;
}

// ---------------------------------------------------------------------
// Hand-built trees that need repaired forms
// ---------------------------------------------------------------------

struct B {
  // Each builder method returns the new node, so trees can be written as nested expressions.
  // Children are created while the arguments to map or seq are evaluated, which is before their
  // container exists.
  Tree t;
  NodeId s(std::string_view text, ScalarStyle style = ScalarStyle::Plain,
           Chomping chomping = Chomping::Clip) {
    return t.add_scalar(text, style, chomping);
  }
  NodeId map(std::initializer_list<std::pair<NodeId, NodeId>> pairs, bool flow = false) {
    NodeId m = t.add_mapping(flow);
    // Pairs are appended in list order, which is the order they are written unless sort_keys is
    // on.
    for (auto [k, v] : pairs) t.append_pair(m, k, v);
    return m;
  }
  NodeId seq(std::initializer_list<NodeId> items, bool flow = false) {
    NodeId q = t.add_sequence(flow);
    for (NodeId i : items) t.append_item(q, i);
    return q;
  }
  // anchored and tagged set metadata and pass the node through, so they can nest inside map and
  // seq calls.
  NodeId anchored(NodeId n, std::string_view a) {
    t.set_anchor(n, a);
    return n;
  }
  NodeId tagged(NodeId n, std::string_view handle, std::string_view suffix) {
    t.set_tag(n, korvel::tree::TagView{handle, suffix});
    return n;
  }
};

// Texts that stress every scalar writer.
const std::vector<std::string>& hard_texts() {
  // Built once, on the first call. The texts cover empty and space-padded text, indicator
  // characters, document markers, tabs, line breaks, control and non-ASCII bytes, backslashes and
  // quotes, texts that resolve to non-string values, and long texts that fold at narrow widths.
  static const std::vector<std::string> texts = {
      "",
      " ",
      "  x",
      "x  ",
      " x ",
      "a  b",
      "a #b",
      "a: b",
      "a:b",
      "#",
      ":",
      "-",
      "- x",
      "-x",
      "? x",
      "?x",
      "---",
      "--- x",
      "...",
      "... x",
      "...x",
      "%x",
      "@x",
      "`x",
      "!x",
      "&x",
      "*x",
      "|",
      ">",
      "'",
      "\"",
      "a,b",
      "[x]",
      "{x}",
      "x]",
      "a\tb",
      "\tx",
      "x\t",
      "a\nb",
      "a\n\nb",
      "\na",
      "a\n",
      "a\n\n",
      "\n",
      "\n\n",
      " a\nb",
      "a\n b\nc",
      "a \nb",
      "a\n \nb",
      "a\r\nb",
      "a\rb",
      "\x01",
      "x\x7f",
      "x\xC2\x85",
      "x\xC2\xA0",
      "\xEF\xBB\xBFx",
      "x\xE2\x80\xA8y",
      "C:\\temp",
      "a\\b",
      "it's",
      "it's \\",
      "1",
      " 1",
      "1 ",
      "-1.5",
      ".inf",
      "~",
      "null",
      "true",
      "0x1F",
      "1e3",
      "<<",
      "= x",
      "word word word word word word word word",
      "longer  runs  of  spaces  between  words  that  would  be  folded  somewhere  here",
      "caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80 and more words to fold at width",
  };
  return texts;
}

TEST(EmitRoundTrip, HardTextsInEveryStyleAndPlace) {
  const ScalarStyle styles[] = {ScalarStyle::Plain, ScalarStyle::SingleQuoted,
                                ScalarStyle::DoubleQuoted, ScalarStyle::Literal,
                                ScalarStyle::Folded};
  const Chomping chompings[] = {Chomping::Strip, Chomping::Clip, Chomping::Keep};
  size_t checks = 0;
  for (const std::string& text : hard_texts()) {
    for (ScalarStyle style : styles) {
      for (Chomping chomping : chompings) {
        // Chomping applies only to block scalars, so the other styles run once, with Clip. Each
        // text runs 9 style and chomping pairs (3 + 2×3) in 9 places under 6 option sets, which is
        // 486 round trips per text.
        bool block = style == ScalarStyle::Literal || style == ScalarStyle::Folded;
        if (!block && chomping != Chomping::Clip) continue;
        // The same scalar as root, value, item, compact value, key, flow
        // member, flow key and explicit-key value.
        std::vector<std::pair<const char*, std::function<NodeId(B&)>>> places = {
            {"root", [&](B& b) { return b.s(text, style, chomping); }},
            {"value",
             [&](B& b) {
               return b.map({{b.s("k"), b.s(text, style, chomping)}});
             }},
            {"item",
             [&](B& b) {
               return b.seq({b.s(text, style, chomping), b.s("z")});
             }},
            {"compact",
             [&](B& b) {
               // The scalar is the first value of a mapping that is itself a sequence item: the
               // compact form.
               return b.seq(
                   {b.map({{b.s("k"), b.s(text, style, chomping)}, {b.s("j"), b.s("2")}})});
             }},
            {"key",
             [&](B& b) {
               return b.map({{b.s(text, style, chomping), b.s("v")}});
             }},
            {"flow member",
             [&](B& b) {
               return b.seq({b.s(text, style, chomping), b.s("z")}, true);
             }},
            {"flow key",
             [&](B& b) {
               return b.map({{b.s(text, style, chomping), b.s("v")}}, true);
             }},
            {"after complex key",
             [&](B& b) {
               // The key is a flow sequence, a complex key, so the scalar follows it as the value
               // of an explicit key.
               return b.map({{b.seq({b.s("q")}, true), b.s(text, style, chomping)}});
             }},
            {"nested value",
             [&](B& b) {
               return b.map({{b.s("p"), b.seq({b.map({{b.s("k"), b.s(text, style, chomping)}})})}});
             }},
        };
        for (auto& [place, build] : places) {
          for (const NamedOptions& set : option_sets()) {
            // A fresh builder for each option set, since each place builds its nodes again.
            B b;
            NodeId root = build(b);
            ++checks;
            std::string problem = round_trip(b.t, root, set.options);
            EXPECT_TRUE(problem.empty())
                << "text [" << text << "] style " << static_cast<int>(style) << " chomping "
                << static_cast<int>(chomping) << " at " << place << " [" << set.name
                << "]: " << problem;
          }
        }
      }
    }
  }
  std::cout << "[ texts    ] " << checks << " round trips\n";
}

TEST(EmitRoundTrip, KeysTagsAndAliases) {
  // 1500 characters is more than the 1024 that YAML allows an implicit key, so the emitter has to
  // use another key form.
  std::string long_key(1500, 'k');
  // 600 copies of one control byte. In double-quoted style each copy is written escaped, so the
  // written key runs longer than the stored text.
  std::string long_quoted(600, '\x01');
  std::vector<std::pair<const char*, std::function<NodeId(B&)>>> cases = {
      {"block mapping key",
       [](B& b) {
         // A block mapping holding a nested sequence, used as a key.
         return b.map({{b.map({{b.s("a"), b.s("1")}, {b.s("b"), b.seq({b.s("x")})}}), b.s("v")}});
       }},
      {"block sequence key, block value, nested",
       [](B& b) {
         return b.seq({b.map(
             {{b.seq({b.s("a"), b.map({{b.s("x"), b.s("y")}})}), b.map({{b.s("m"), b.s("n")}})}})});
       }},
      {"complex key in a flow mapping",
       [](B& b) {
         // A mapping used as a key inside a flow mapping.
         return b.map({{b.s("f"), b.map({{b.map({{b.s("a"), b.s("1")}}), b.s("v")}}, true)}});
       }},
      {"alias keys",
       [](B& b) {
         // Each alias key in a mapping of its own: beside the key it names
         // it would be that key again.
         return b.map({{b.anchored(b.s("a"), "x"), b.s("1")},
                       {b.s("b"), b.map({{b.t.add_alias("x"), b.s("2")}})},
                       {b.s("f"), b.map({{b.t.add_alias("x"), b.s("3")}}, true)}});
       }},
      {"anchored and tagged keys",
       [](B& b) {
         // The second key is an anchored empty scalar, which has no text to show beside its
         // anchor.
         return b.map({{b.tagged(b.anchored(b.s("a"), "k"), "!", "t"), b.s("1")},
                       {b.anchored(b.s(""), "e"), b.s("2")}});
       }},
      {"overlong plain key",
       [&](B& b) {
         return b.map({{b.s(long_key), b.s("v")}});
       }},
      {"overlong escaped key in a compact item",
       [&](B& b) {
         return b.seq({b.map({{b.s(long_quoted, ScalarStyle::DoubleQuoted), b.s("v")}})});
       }},
      {"tags of every form",
       [](B& b) {
         // Covers shorthand with "!!", a local "!" tag, verbatim (empty handle), a handle that is
         // a full prefix, a suffix with a space and braces, and tags on a block mapping and on a
         // flow sequence.
         return b.seq({b.tagged(b.s("1"), "!!", "str"), b.tagged(b.s("x"), "!", "local"),
                       b.tagged(b.s("x"), "", "tag:x.org,2000:y"),
                       b.tagged(b.s("x"), "tag:example.com,2000:", "app/z"),
                       b.tagged(b.s("x"), "!", "a b{}"),
                       b.tagged(b.map({{b.s("a"), b.s("1")}}), "!", "m"),
                       b.tagged(b.seq({b.s("a")}, true), "!!", "seq")});
       }},
      {"anchored empty scalars in flow",
       [](B& b) {
         // Empty scalars in a flow sequence: one bare, one with an anchor and one with a tag.
         return b.seq({b.anchored(b.s(""), "a"), b.s(""), b.tagged(b.s(""), "!!", "str")}, true);
       }},
      {"empty collections everywhere",
       [](B& b) {
         // Empty block and flow collections as values and items, one of them anchored, and an
         // empty mapping used as a key.
         return b.map({{b.s("a"), b.map({})},
                       {b.s("b"), b.seq({})},
                       {b.s("c"), b.seq({b.map({}), b.seq({}, true), b.anchored(b.seq({}), "e")})},
                       {b.map({}), b.s("v")}});
       }},
  };
  for (auto& [name, build] : cases) {
    for (const NamedOptions& set : option_sets()) {
      B b;
      NodeId root = build(b);
      std::string problem = round_trip(b.t, root, set.options);
      EXPECT_TRUE(problem.empty()) << name << " [" << set.name << "]: " << problem;
    }
  }
}

// ---------------------------------------------------------------------
// Fragments spliced into block text
// ---------------------------------------------------------------------

// A fragment for one item or entry, spliced between the lines of a nested
// block collection, reads back as that item or entry with its neighbours
// intact.
TEST(EmitRoundTrip, SplicedFragments) {
  // Each hard text, in each style with Keep chomping, is spliced in three shapes at two columns.
  // It is placed as a sequence item, as a mapping value and as a mapping key.
  const ScalarStyle styles[] = {ScalarStyle::Plain, ScalarStyle::SingleQuoted,
                                ScalarStyle::DoubleQuoted, ScalarStyle::Literal,
                                ScalarStyle::Folded};
  size_t items = 0, entries = 0;
  for (const std::string& text : hard_texts()) {
    for (ScalarStyle style : styles) {
      for (int shape = 0; shape < 3; ++shape) {
        B b;
        // Keep chomping makes trailing line breaks part of the data, so a fragment that lost or
        // gained one shows up as a difference.
        NodeId scalar = b.s(text, style, Chomping::Keep);
        // The node spliced in: the scalar, a block mapping holding it, or a
        // sequence holding it.
        NodeId node = shape == 0   ? scalar
                      : shape == 1 ? b.map({{b.s("k"), scalar}, {b.s("j"), b.s("2")}})
                                   : b.seq({scalar});
        // Two columns, so the fragment's indentation must follow the caller's column rather than a
        // fixed one.
        for (size_t column : {size_t{2}, size_t{5}}) {
          std::string pad(column, ' ');
          // Sequence item: "p:" holding a sequence at `column`.
          auto item = korvel::emit::emit_sequence_item(b.t, node, column, 1);
          ASSERT_TRUE(item.ok());
          // The fragment sits between two fixed items, and pad + "- last" follows it directly, so
          // the fragment must end with a line break.
          std::string doc = "p:\n" + pad + "- first\n" + item.value() + pad + "- last\n";
          auto read = korvel::tree::build_document(doc, load_options());
          ASSERT_TRUE(read.ok()) << doc << read.error().parser_error.describe();
          const Tree& t = read.value();
          NodeId seq = t.pairs(t.root())[0].value;
          // Three items means the fragment neither merged with nor swallowed its neighbours.
          ASSERT_EQ(t.size(seq), 3u) << doc;
          EXPECT_EQ(compare_data(b.t, node, t, t.items(seq)[1], false), "") << doc;
          // The item after the fragment must still read as "last", so a block scalar in the
          // fragment must stop at the fragment's end.
          EXPECT_EQ(t.scalar_text(t.items(seq)[2]), "last") << doc;
          ++items;
          // Mapping entry: the scalar's node as a value and as a key.
          for (bool as_key : {false, true}) {
            NodeId key = as_key ? node : b.s("e");
            NodeId value = as_key ? b.s("v") : node;
            auto entry = korvel::emit::emit_mapping_entry(b.t, key, value, column, 1);
            ASSERT_TRUE(entry.ok());
            // The same check for a mapping entry placed between "first: 1" and "last: 2".
            std::string mdoc = "p:\n" + pad + "first: 1\n" + entry.value() + pad + "last: 2\n";
            auto mread = korvel::tree::build_document(mdoc, load_options());
            ASSERT_TRUE(mread.ok()) << mdoc << mread.error().parser_error.describe();
            const Tree& m = mread.value();
            NodeId map = m.pairs(m.root())[0].value;
            ASSERT_EQ(m.size(map), 3u) << mdoc;
            EXPECT_EQ(compare_data(b.t, key, m, m.pairs(map)[1].key, false, true), "") << mdoc;
            EXPECT_EQ(compare_data(b.t, value, m, m.pairs(map)[1].value, false), "") << mdoc;
            EXPECT_EQ(m.scalar_text(m.pairs(map)[2].key), "last") << mdoc;
            ++entries;
          }
        }
      }
    }
  }
  std::cout << "[ splices  ] " << items << " items, " << entries << " entries\n";
}

// ---------------------------------------------------------------------
// Random trees
// ---------------------------------------------------------------------

// Builds random documents in document order, so that every alias refers to
// an anchor defined before it; keys are unique by data within a mapping.
class RandomTree {
 public:
  // Seeded, so the same seed rebuilds the same tree.
  explicit RandomTree(uint32_t seed) : rng_(seed) {}

  NodeId node(B& b, int depth) {
    // The roll picks the node's kind. With anchors defined, 3 gives an alias, 40 a scalar, 60 a
    // mapping (below 78) and 90 a sequence. At depth 5 or more every non-alias roll gives a
    // scalar, which bounds the depth.
    int roll = pick(100);
    NodeId n;
    // Aliases return at once: they get no metadata and are never pushed on open_.
    if (!anchors_.empty() && roll < 6) return b.t.add_alias(anchors_[pick(anchors_.size())].first);
    if (depth >= 5 || roll < 55) {
      n = scalar(b);
    } else {
      bool flow = pick(4) == 0;
      // The collection is flow one time in four.
      n = roll < 78 ? b.t.add_mapping(flow) : b.t.add_sequence(flow);
    }
    decorate(b, n);
    // Pushed before its children are built, so an alias key inside can tell that this node is
    // still open.
    open_.push_back(n);
    if (b.t.kind(n) == NodeKind::Mapping) {
      std::set<std::string> keys;
      // Zero to four keys are tried; duplicates are skipped, so a mapping may end up with fewer.
      size_t count = pick(5);
      for (size_t i = 0; i < count; ++i) {
        // Remembered so that anchors defined inside a key that turns out to be a duplicate can be
        // dropped.
        size_t anchors_before = anchors_.size();
        bool any_node = pick(12) == 0;
        // One key in twelve is any node, built recursively. The rest are scalars, decorated one
        // time in eight.
        NodeId k = any_node ? node(b, depth + 1) : scalar(b);
        if (!any_node && pick(8) == 0) decorate(b, k);
        // Unique as loaded (the reader merges keys that load as one string;
        // every key is written so that its text reads back).
        NodeId probed = k;
        if (b.t.kind(k) == NodeKind::Alias) {
          // An alias key is the key it stands for.
          for (const auto& [name, target] : anchors_) {
            // Takes the target of the last anchor carrying the alias's name.
            if (name == b.t.alias_name(k)) probed = target;
          }
          // An ancestor is still growing: the alias stays its own key.
          if (std::find(open_.begin(), open_.end(), probed) != open_.end()) probed = k;
        }
        // Keys that load as one string are one key: a collection's flow text
        // leaves out its comments, tags and anchors and resolves its scalars.
        const bool fresh =
            keys.insert(korvel::emit::key_text(b.t, probed, korvel::schema::BuiltinSchema::Core))
                .second;
        // A duplicate key's nodes stay in the tree but unattached, so aliases made later must not
        // name anchors set inside them.
        if (!fresh) {
          anchors_.resize(anchors_before);  // defined in a key that is dropped
          continue;
        }
        // The value is built after its key, so aliases in it may name anchors set in the key.
        b.t.append_pair(n, k, node(b, depth + 1));
      }
    } else if (b.t.kind(n) == NodeKind::Sequence) {
      size_t count = pick(5);
      for (size_t i = 0; i < count; ++i) b.t.append_item(n, node(b, depth + 1));
    }
    // The node's children are done, so it leaves the open list.
    open_.pop_back();
    return n;
  }

 private:
  // Uniform over 0 to n-1, so n must be at least 1. That is why the alias pick above is guarded by
  // a non-empty check.
  size_t pick(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng_); }

  NodeId scalar(B& b) {
    const auto& texts = hard_texts();
    std::string text = texts[pick(texts.size())];
    // One time in three, a second hard text is added after a space or a line break.
    if (pick(3) == 0) text += (pick(2) ? " " : "\n") + texts[pick(texts.size())];
    // One of the first five ScalarStyle values. Chomping is random only for Literal and Folded,
    // matching the pairs the fixed tests run.
    auto style = static_cast<ScalarStyle>(pick(5));
    auto chomping = style == ScalarStyle::Literal || style == ScalarStyle::Folded
                        ? static_cast<Chomping>(pick(3))
                        : Chomping::Clip;
    return b.s(text, style, chomping);
  }

  void decorate(B& b, NodeId n) {
    // No form keeps both the text of such a scalar (what a key, or an alias
    // used as a key, reads) and its value (what an alias used as a value
    // reads): it carries no anchor.
    if (pick(8) == 0 && !hides_value_in_space(b.t, n)) {
      std::string name = "a" + std::to_string(anchors_.size());
      b.t.set_anchor(n, name);
      anchors_.push_back({name, n});
    }
    // Tagged one time in twelve, from four forms; the last has an empty suffix.
    if (pick(12) == 0) {
      static const std::pair<const char*, const char*> tags[] = {
          {"!!", "str"}, {"!", "x"}, {"", "tag:e.org,2000:t"}, {"!", ""}};
      auto [h, sfx] = tags[pick(4)];
      b.t.set_tag(n, korvel::tree::TagView{h, sfx});
    }
    // Commented one time in six, including an empty and a two-line comment, with the second field
    // set at random.
    if (pick(6) == 0) {
      static const char* comments[] = {"note", "", "two\nlines", "a # b", "x:  y "};
      b.t.set_comment(n, korvel::tree::CommentView{comments[pick(5)], pick(2) == 0});
    }
  }

  std::mt19937 rng_;
  // Anchors that later aliases may name, in definition order, each with the node it marks.
  std::vector<std::pair<std::string, NodeId>> anchors_;
  std::vector<NodeId> open_;  // the nodes being built, outermost first
};

TEST(EmitRoundTrip, RandomTrees) {
  // Uses a random seed unless KORVEL_SEED fixes one. The seed is printed so a failing run can be
  // repeated.
  uint32_t seed = std::random_device{}();
  if (const char* fixed = std::getenv("KORVEL_SEED"))
    seed = static_cast<uint32_t>(std::stoul(fixed));
  std::cout << "[ random   ] seed " << seed << "\n";
  std::mt19937 rng(seed);
  // Uniform over 0 to n inclusive, unlike RandomTree's pick, so upto(1) is a coin flip.
  auto upto = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n)(rng); };
  for (int i = 0; i < 3000; ++i) {
    B b;
    // Tree i uses seed + i, so the seed and tree index in a failure message rebuild that exact
    // tree.
    RandomTree gen(seed + static_cast<uint32_t>(i));
    NodeId root = gen.node(b, 0);
    // Any steps, widths and markers, the degenerate ones included.
    EmitOptions o;
    o.indent_size = upto(11);
    o.indent_mapping = upto(5);
    o.indent_sequence = upto(5);
    o.indent_offset = upto(4);
    // The width is 0 one time in four, otherwise 0 to 40.
    o.width = upto(3) == 0 ? 0 : upto(40);
    o.sort_keys = upto(1) == 1;
    o.explicit_start = upto(1) == 1;
    o.explicit_end = upto(1) == 1;
    std::string problem = round_trip(b.t, root, o);
    // ASSERT ends the test at the first failure. The message adds the tree as emitted with default
    // options.
    ASSERT_TRUE(problem.empty()) << "seed " << seed << " tree " << i << " [indent " << o.indent_size
                                 << "/" << o.indent_mapping << "/" << o.indent_sequence
                                 << " offset " << o.indent_offset << " width " << o.width
                                 << " sort " << o.sort_keys << "]: " << problem
                                 << "\n--- unsorted:\n"
                                 << korvel::emit::emit_document(b.t, root).value();
  }
}

}  // namespace
