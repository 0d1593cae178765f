// Emitter: exact outputs for hand-built trees, the scalar writers, the
// fragment writers and the depth limit.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "korvel/emit/emitter.h"
#include "korvel/emit/scalar_writer.h"

namespace {

using korvel::Chomping;
using korvel::ScalarStyle;
using korvel::emit::EmitError;
using korvel::emit::EmitOptions;
using korvel::tree::NodeId;
using korvel::tree::Tree;

// ---------------------------------------------------------------------
// Tree building shorthand
// ---------------------------------------------------------------------

struct B {
  // The tree that every helper below adds nodes to; each case builds a fresh B, so node ids and
  // anchor names from one case never reach another.
  Tree t;

  // Adds a scalar and returns its id for the caller to nest; style defaults to plain and chomping
  // to clip. The emitter may write a different style or chomping than the one stored, as the
  // repair cases below show.
  NodeId s(std::string_view text, ScalarStyle style = ScalarStyle::Plain,
           Chomping chomping = Chomping::Clip) {
    return t.add_scalar(text, style, chomping);
  }
  // Shorthand that fixes the style to Literal, so block-scalar cases only give text and chomping.
  NodeId lit(std::string_view text, Chomping c = Chomping::Clip) {
    return s(text, ScalarStyle::Literal, c);
  }
  NodeId fold(std::string_view text, Chomping c = Chomping::Clip) {
    return s(text, ScalarStyle::Folded, c);
  }
  // Creates the mapping and then appends the pairs in list order. That order is the emitted order
  // unless sort_keys is set. Keys and values are built before this call, because they arrive as
  // ids.
  NodeId map(std::initializer_list<std::pair<NodeId, NodeId>> pairs, bool flow = false) {
    NodeId m = t.add_mapping(flow);
    for (auto [k, v] : pairs) t.append_pair(m, k, v);
    return m;
  }
  // Same as map, with the mapping marked as flow.
  NodeId fmap(std::initializer_list<std::pair<NodeId, NodeId>> pairs) { return map(pairs, true); }
  // Creates the sequence and then appends the items in list order; passing flow=true gives the
  // flow form.
  NodeId seq(std::initializer_list<NodeId> items, bool flow = false) {
    NodeId q = t.add_sequence(flow);
    for (NodeId i : items) t.append_item(q, i);
    return q;
  }
  NodeId fseq(std::initializer_list<NodeId> items) { return seq(items, true); }
  // Records only the alias name, with no link to a node. Matching it to an anchor is left to the
  // emitter, which is why alias-before-anchor cases can be built.
  NodeId alias(std::string_view name) { return t.add_alias(name); }
  // Returns the same id it was given, so anchoring can wrap any builder call inline.
  NodeId anchored(NodeId n, std::string_view a) {
    t.set_anchor(n, a);
    return n;
  }
  // Handle and suffix are stored apart. The Tags cases show that an empty handle is written in
  // verbatim form.
  NodeId tagged(NodeId n, std::string_view handle, std::string_view suffix) {
    t.set_tag(n, korvel::tree::TagView{handle, suffix});
    return n;
  }
  // The Layouts cases show how this flag is written: standalone comments go on their own lines
  // before the node, and inline ones go after it on the same line.
  NodeId commented(NodeId n, std::string_view text, bool standalone) {
    t.set_comment(n, korvel::tree::CommentView{text, standalone});
    return n;
  }
};

// Turns an emit failure into a marked string, so each case compares one string. An unexpected
// error then shows its text in the test diff instead of aborting.
std::string emit(const Tree& t, NodeId root, const EmitOptions& o = {}) {
  auto r = korvel::emit::emit_document(t, root, o);
  if (!r.ok()) return "<error: " + r.error().text() + ">";
  return r.value();
}

// Starts from default options and lets a lambda change just the fields a case cares about.
EmitOptions opts(std::function<void(EmitOptions&)> f) {
  EmitOptions o;
  f(o);
  return o;
}

// One row of a table-driven case: a name for failure messages, a builder that returns the root,
// and the exact text expected; options default to EmitOptions{}.
struct DocCase {
  const char* name;
  std::function<NodeId(B&)> build;
  std::string expected;
  EmitOptions options{};
};

// Each case gets its own B. EXPECT_EQ is used rather than ASSERT, so one failing case does not
// hide the later ones.
void run_cases(const std::vector<DocCase>& cases) {
  for (const DocCase& c : cases) {
    B b;
    NodeId root = c.build(b);
    EXPECT_EQ(emit(b.t, root, c.options), c.expected) << c.name;
  }
}

// Joins copies of the word with single spaces, giving words*len + (words-1) bytes; for example, 20
// copies of "word" give 80 + 19 = 99.
std::string repeat_words(size_t words, std::string_view word) {
  std::string s;
  for (size_t i = 0; i < words; ++i) {
    if (i) s.push_back(' ');
    s.append(word);
  }
  return s;
}

// ---------------------------------------------------------------------
// Whole documents: the usual layouts
// ---------------------------------------------------------------------

TEST(EmitDocument, BlockLayouts) {
  // Shared by two cases whose expected text is the same. With indent_sequence 4 the scalar items
  // still sit right after "- " on the dash line.
  auto ab = [](B& b) {
    return b.map({{b.s("a"), b.s("1")}, {b.s("b"), b.seq({b.s("x"), b.s("y")})}});
  };
  run_cases({
      {"map with seq value", ab, "a: 1\nb:\n  - x\n  - y\n"},
      {"indent_sequence 4 keeps scalar items on the dash line", ab, "a: 1\nb:\n  - x\n  - y\n",
       opts([](EmitOptions& o) { o.indent_sequence = 4; })},
      {"compact mapping item",
       [](B& b) {
         return b.seq({b.map({{b.s("a"), b.s("1")}, {b.s("b"), b.s("2")}})});
       },
       "- a: 1\n  b: 2\n"},
      {"next-line item when a value is a block collection",
       [](B& b) {
         // The nested block sequence makes the whole mapping start on the line after the dash; "-
         // " keeps its trailing space before the break.
         return b.seq({b.map({{b.s("a"), b.s("1")}, {b.s("b"), b.seq({b.s("z")})}})});
       },
       "- \n  a: 1\n  b:\n    - z\n"},
      {"empty block mapping value",
       [](B& b) {
         // An empty block mapping is written as "{}" on its own indented line. The empty flow
         // sequence in the next case stays on the key line instead.
         return b.map({{b.s("key"), b.map({})}});
       },
       "key:\n  {}\n"},
      {"empty flow sequence value",
       [](B& b) {
         return b.map({{b.s("key"), b.fseq({})}});
       },
       "key: []\n"},
      {"flow collections nest in flow form",
       [](B& b) {
         // The block sequence [y] sits inside a flow collection, so it is written in flow form
         // too.
         return b.map(
             {{b.s("k"), b.fseq({b.s("a"), b.map({{b.s("x"), b.s("1")}}), b.seq({b.s("y")})})}});
       },
       "k: [a, {x: 1}, [y]]\n"},
      {"explicit start and end", [](B& b) { return b.s("x"); }, "---\nx\n...\n",
       opts([](EmitOptions& o) { o.explicit_start = o.explicit_end = true; })},
      {"anchored root mapping keeps the space before the line break",
       [](B& b) {
         // The anchor takes the root line by itself, followed by "&r " and the break; the mapping
         // starts on the next line.
         return b.anchored(b.map({{b.s("a"), b.s("1")}}), "r");
       },
       "&r \na: 1\n"},
      {"value properties stay on the key line",
       [](B& b) {
         // Anchor and tag are both set on the value; the output puts the anchor first, on the key
         // line, and the mapping body below.
         return b.map(
             {{b.s("k"), b.tagged(b.anchored(b.map({{b.s("x"), b.s("1")}}), "m"), "!", "t")}});
       },
       "k: &m !t\n  x: 1\n"},
      {"indent 4 for nested mappings",
       [](B& b) {
         return b.map({{b.s("a"), b.map({{b.s("b"), b.s("1")}})}});
       },
       "a:\n    b: 1\n", EmitOptions::with_indent(4)},
      {"indent_offset moves the root",
       [](B& b) {
         // indent_offset shifts every line, including the root's, by two columns.
         return b.map({{b.s("a"), b.seq({b.s("x")})}});
       },
       "  a:\n    - x\n", opts([](EmitOptions& o) { o.indent_offset = 2; })},
      {"null root", [](B& b) { return b.t.add_null(); }, "null\n"},
      {"alias value and item",
       [](B& b) {
         return b.map({{b.s("a"), b.anchored(b.s("1"), "x")},
                       {b.s("b"), b.alias("x")},
                       {b.s("c"), b.seq({b.alias("x")})}});
       },
       "a: &x 1\nb: *x\nc:\n  - *x\n"},
      {"comments: standalone before, inline after",
       [](B& b) {
         // The inline comment on a block sequence value lands after its last item at item
         // indentation. The standalone comment on an empty flow value is written inline, because
         // "[]" stays on the key line.
         return b.map(
             {{b.commented(b.s("a"), "about a", true), b.commented(b.s("1"), "one", false)},
              {b.s("b"), b.commented(b.seq({b.s("x")}), "tail", false)},
              {b.s("c"), b.commented(b.fseq({}), "empty", true)}});
       },
       "# about a\na: 1  # one\nb:\n  - x\n  # tail\nc: []  # empty\n"},
      {"line breaks in comment texts",
       [](B& b) {
         // A standalone comment gets one "#" line per text line. In an inline comment the CR and
         // LF each become a space, giving "three  four".
         return b.map({{b.commented(b.s("a"), "one\ntwo", true),
                        b.commented(b.s("1"), "three\r\nfour", false)}});
       },
       "# one\n# two\na: 1  # three  four\n"},
      {"standalone comment moves a scalar value to the next line",
       [](B& b) {
         // Since the comment must stand on its own line, the scalar value moves under it at value
         // indentation.
         return b.map({{b.s("k"), b.commented(b.s("v"), "note", true)}});
       },
       "k:\n  # note\n  v\n"},
  });
}

TEST(EmitDocument, SortKeys) {
  // The third key is a flow sequence, so it is written as an explicit "? " key with a ": " value
  // line.
  auto build = [](B& b) {
    return b.map({{b.s("b"), b.s("1")}, {b.s("a"), b.s("2")}, {b.fseq({b.s("z")}), b.s("3")}});
  };
  run_cases({
      {"insertion order", build, "b: 1\na: 2\n? [z]\n: 3\n"},
      {"complex key first, then a, then b", build, "? [z]\n: 3\na: 2\nb: 1\n",
       opts([](EmitOptions& o) { o.sort_keys = true; })},
      {"nested and compact mappings are sorted too, flow ones are not",
       [](B& b) {
         // The block mapping inside the sequence item is sorted (x before y). The flow mapping's q
         // and p keep their insertion order.
         return b.seq({b.map({{b.s("y"), b.s("1")},
                              {b.s("x"), b.fmap({{b.s("q"), b.s("1")}, {b.s("p"), b.s("2")}})}})});
       },
       "- x: {q: 1, p: 2}\n  y: 1\n", opts([](EmitOptions& o) { o.sort_keys = true; })},
      {"an alias sorted ahead of its anchor takes the anchored node",
       [](B& b) {
         // Sorting puts the pair with the alias key first. The alias positions are then written
         // with the anchored nodes, and the later, originally anchored positions become aliases,
         // so each "*" still follows its "&".
         return b.map({{b.anchored(b.s("a"), "a"), b.anchored(b.s("b"), "b")},
                       {b.alias("b"), b.alias("a")}});
       },
       "&b b: &a a\n*a : *b\n", opts([](EmitOptions& o) { o.sort_keys = true; })},
      {"a redefined anchor is renamed so each alias keeps its definition",
       [](B& b) {
         // After sorting, the order is first, override, reuse, second. "second" must still mean
         // Foo, so the anchor on Bar is renamed x-2, and reuse points at *x-2.
         return b.map({{b.s("first"), b.anchored(b.s("Foo"), "x")},
                       {b.s("second"), b.alias("x")},
                       {b.s("override"), b.anchored(b.s("Bar"), "x")},
                       {b.s("reuse"), b.alias("x")}});
       },
       "first: &x Foo\noverride: &x-2 Bar\nreuse: *x-2\nsecond: *x\n",
       opts([](EmitOptions& o) { o.sort_keys = true; })},
      {"aliases already after their anchors are left alone",
       [](B& b) {
         // Without sort_keys nothing is reordered or renamed; the pairs and their alias and anchor
         // text are written as given.
         return b.map({{b.s("b"), b.alias("x")}, {b.s("a"), b.anchored(b.s("1"), "x")}});
       },
       "b: *x\na: &x 1\n"},
  });
}

TEST(EmitDocument, PlainFolding) {
  // 99 bytes: "word" x 20 joined by single spaces.
  std::string value = repeat_words(20, "word");
  // Guards the arithmetic below: a different length would move the fold point.
  ASSERT_EQ(value.size(), 99u);
  B b;
  NodeId root = b.map({{b.s("k"), b.s(value)}});
  // Uses default options, which include the default width that gives the fold point shown.
  std::string out = emit(b.t, root);
  // Split at the last space before byte 80 of the value (offset 79); the
  // continuation is indented by the length of the first line.
  std::string first = "k: " + value.substr(0, 79);
  // Spaces sit at offsets 4, 9, ... 79, so the value breaks at offset 79. That space is dropped,
  // and the line resumes at offset 80. The first line "k: " plus 79 bytes is 82 wide, so the
  // continuation gets 82 spaces.
  EXPECT_EQ(out, first + "\n" + std::string(first.size(), ' ') + value.substr(80) + "\n");

  // Runs of spaces are never broken: a break must fold back into exactly
  // one space. Here the only break before the second budget lies in a run.
  B c;
  // The single space after "aaaa" is the only usable break before the width-12 budget. The double
  // spaces cannot fold, so the continuation is indented by 7 columns, the length of "k: aaaa".
  NodeId r2 = c.map({{c.s("k"), c.s("aaaa bbbb  cccc  dddd eeee")}});
  EXPECT_EQ(emit(c.t, r2, opts([](EmitOptions& o) { o.width = 12; })),
            "k: aaaa\n       bbbb  cccc  dddd eeee\n");
}

// ---------------------------------------------------------------------
// Scalars in their styles
// ---------------------------------------------------------------------

TEST(EmitDocument, ScalarStyles) {
  // Wraps a value builder in a one-pair mapping under "k", so each expected text starts with "k:
  // ".
  auto kv = [](std::function<NodeId(B&)> value) {
    return [value](B& b) { return b.map({{b.s("k"), value(b)}}); };
  };
  // Shows the kept styles: clip writes "|", keep writes "|+", the double-quoted writer escapes "/"
  // as well as tab, and a folded text whose indented line cannot join its neighbours keeps ">".
  run_cases({
      {"literal clip", kv([](B& b) { return b.lit("a\nb\n"); }), "k: |\n  a\n  b\n"},
      {"literal keep", kv([](B& b) { return b.lit("a\n\n", Chomping::Keep); }), "k: |+\n  a\n\n"},
      {"literal nested",
       [](B& b) {
         return b.map({{b.s("p"), b.map({{b.s("k"), b.lit("a\nb\n")}})}});
       },
       "p:\n  k: |\n    a\n    b\n"},
      {"double quoted escapes tab and slash",
       kv([](B& b) { return b.s("a\tb/c", ScalarStyle::DoubleQuoted); }), "k: \"a\\tb\\/c\"\n"},
      {"single quoted doubles apostrophes",
       kv([](B& b) { return b.s("it's", ScalarStyle::SingleQuoted); }), "k: 'it''s'\n"},
      {"folded that survives folding stays folded",
       kv([](B& b) { return b.fold("a b\n  indented\nc\n"); }), "k: >\n  a b\n    indented\n  c\n"},
      {"block scalar in a sequence item", [](B& b) { return b.seq({b.lit("x\n")}); }, "- |\n  x\n"},
      {"root literal", [](B& b) { return b.lit("x\ny\n"); }, "|\n  x\n  y\n"},
  });
}

// ---------------------------------------------------------------------
// Repaired forms: whatever the tree asks for, the text reads back as its data
// ---------------------------------------------------------------------

TEST(EmitDocument, ComplexAndAliasKeys) {
  // A 1100-byte key; with width 0 set for that case, it is written on a "? " line and its value on
  // a ": " line.
  std::string long_key(1100, 'k');
  run_cases({
      {"flow key inside a nested mapping",
       [](B& b) {
         return b.map({{b.s("outer"), b.map({{b.fseq({b.s("a"), b.s("b")}), b.s("v")}})}});
       },
       "outer:\n  ? [a, b]\n  : v\n"},
      {"block mapping key and block value",
       [](B& b) {
         // Both key and value are block mappings. Each goes on the line after its "? " or ": "
         // indicator, which keeps a trailing space.
         return b.map({{b.map({{b.s("a"), b.s("1")}, {b.s("b"), b.s("2")}}),
                        b.map({{b.s("x"), b.s("1")}})}});
       },
       "? \n  a: 1\n  b: 2\n: \n  x: 1\n"},
      {"block sequence key in a sequence item",
       [](B& b) {
         return b.seq({b.map({{b.seq({b.s("a")}), b.s("v")}})});
       },
       "- \n  ? \n    - a\n  : v\n"},
      {"alias key",
       [](B& b) {
         // A space separates "*x" from the colon, so the colon is not read as part of the alias
         // name.
         return b.map({{b.anchored(b.s("a"), "x"), b.s("1")}, {b.alias("x"), b.s("2")}});
       },
       "&x a: 1\n*x : 2\n"},
      {"alias key in a flow mapping",
       [](B& b) {
         return b.seq({b.anchored(b.s("a"), "x"), b.fmap({{b.alias("x"), b.s("2")}})});
       },
       "- &x a\n- {*x : 2}\n"},
      {"collection key in a flow mapping",
       [](B& b) {
         // In a flow mapping, a collection key gets "? " and a spaced " : ", while the plain key
         // after it keeps "k: ".
         return b.fmap({{b.fseq({b.s("a")}), b.s("v")}, {b.s("k"), b.s("w")}});
       },
       "{? [a] : v, k: w}\n"},
      {"overlong key is explicit",
       [long_key](B& b) {
         return b.map({{b.s(long_key), b.s("v")}});
       },
       "? " + long_key + "\n: v\n", opts([](EmitOptions& o) { o.width = 0; })},
      {"block scalar key is quoted",
       [](B& b) {
         // A block scalar cannot be an implicit key, so its text is written double-quoted with the
         // breaks escaped.
         return b.map({{b.lit("a\nb\n"), b.s("v")}});
       },
       "\"a\\nb\\n\": v\n"},
  });
}

TEST(EmitDocument, BlockScalarRepairs) {
  auto kv = [](std::function<NodeId(B&)> value) {
    return [value](B& b) { return b.map({{b.s("k"), value(b)}}); };
  };
  // The emitter picks the chomping indicator from the text's final breaks rather than from the
  // stored value. One final break gives "|", none gives "|-", and two give "|+". Leading spaces
  // get "|2", while CR or control bytes force double quotes.
  run_cases({
      {"folded whose lines would join becomes literal", kv([](B& b) { return b.fold("a\nb\n"); }),
       "k: |\n  a\n  b\n"},
      {"folded with empty lines between text lines becomes literal",
       kv([](B& b) { return b.fold("a\n\nb\n"); }), "k: |\n  a\n\n  b\n"},
      {"leading space needs an indentation indicator", kv([](B& b) { return b.lit("  a\nb\n"); }),
       "k: |2\n    a\n  b\n"},
      {"leading empty line then an indented line", kv([](B& b) { return b.lit("\n\tx\n"); }),
       "k: |2\n\n  \tx\n"},
      {"root scalar needing an indicator is double-quoted", [](B& b) { return b.lit(" a\n"); },
       "\" a\\n\"\n"},
      {"carriage return cannot be carried by a block scalar",
       kv([](B& b) { return b.lit("a\r\nb\n"); }), "k: \"a\\r\\nb\\n\"\n"},
      {"control character cannot either", kv([](B& b) { return b.fold("a\x01\n"); }),
       "k: \"a\\u0001\\n\"\n"},
      {"strip chomping on a text with a final break",
       kv([](B& b) { return b.lit("a\n", Chomping::Strip); }), "k: |\n  a\n"},
      {"clip chomping on a text without one", kv([](B& b) { return b.lit("a"); }), "k: |-\n  a\n"},
      {"clip chomping on two final breaks", kv([](B& b) { return b.lit("a\n\n"); }),
       "k: |+\n  a\n\n"},
      {"empty literal has no body line", kv([](B& b) { return b.lit(""); }), "k: |\n"},
      {"empty keep literal", kv([](B& b) { return b.lit("", Chomping::Keep); }), "k: |+\n"},
      {"only a line break", kv([](B& b) { return b.lit("\n", Chomping::Keep); }), "k: |+\n\n"},
      {"inline comment goes after the header",
       kv([](B& b) { return b.commented(b.lit("a\n"), "c", false); }), "k: |  # c\n  a\n"},
      {"block scalars in flow collections are quoted",
       [](B& b) {
         // Neither block style fits inside a flow sequence. The literal becomes double-quoted,
         // while the folded text with a backslash and no break becomes single-quoted.
         return b.fseq({b.lit("a\n"), b.fold("C:\\x")});
       },
       "[\"a\\n\", 'C:\\x']\n"},
      {"body follows the compact key column",
       [](B& b) {
         // With indent_sequence 4 the compact key sits at column 4, and the literal body goes two
         // further, at column 6.
         return b.seq({b.map({{b.s("k"), b.lit("a\n")}})});
       },
       "-   k: |\n      a\n", opts([](EmitOptions& o) { o.indent_sequence = 4; })},
  });
}

TEST(EmitDocument, PlainRepairs) {
  // Copies the text into an owned string, so the returned lambda does not hold a view into its
  // caller's argument.
  auto kv = [](std::string_view text) {
    std::string t(text);
    return [t](B& b) { return b.map({{b.s("k"), b.s(t)}}); };
  };
  // Values with outer or inner white space, or a leading "... ", are double-quoted. " 12 " is
  // written as 12 and "   " as nothing, because the emitter keeps what the text resolves to.
  run_cases({
      {"leading space", kv(" x"), "k: \" x\"\n"},
      {"trailing space", kv("x "), "k: \"x \"\n"},
      {"document end marker", kv("... x"), "k: \"... x\"\n"},
      {"dots without a space stay plain", kv("...x"), "k: ...x\n"},
      {"tab", kv("a\tb"), "k: \"a\\tb\"\n"},
      {"number with surrounding white space keeps its value", kv(" 12 "), "k: 12\n"},
      {"white space only is null", kv("   "), "k: \n"},
      {"flow indicators in a flow sequence",
       [](B& b) {
         // Comma and bracket inside flow members would end the member, so those members are
         // double-quoted; the same text stays plain in block context.
         return b.fseq({b.s("a,b"), b.s("c]"), b.s("d")});
       },
       "[\"a,b\", \"c]\", d]\n"},
      {"flow indicators are fine in block context", kv("a,b]"), "k: a,b]\n"},
      {"empty plain member of a flow sequence",
       [](B& b) {
         // An empty plain member is written as "null" so the comma list stays readable. The
         // anchored empty one is written as "&e " with nothing after it.
         return b.fseq({b.s("a"), b.s(""), b.anchored(b.s(""), "e")});
       },
       "[a, null, &e ]\n"},
      {"single quoted with a line break",
       [](B& b) {
         // Single quotes cannot keep a line break as written, so the value switches to double
         // quotes with "\n".
         return b.map({{b.s("k"), b.s("a\nb", ScalarStyle::SingleQuoted)}});
       },
       "k: \"a\\nb\"\n"},
      {"tagged plain keeps its exact text",
       [](B& b) {
         // The explicit !!str tag means the exact text is the value, so the outer spaces are kept
         // by quoting. Without the tag, the same text became 12.
         return b.map({{b.s("k"), b.tagged(b.s(" 12 "), "!!", "str")}});
       },
       "k: !!str \" 12 \"\n"},
      {"tagged plain without outer white space stays plain",
       [](B& b) {
         return b.map({{b.s("k"), b.tagged(b.s("12"), "!!", "str")}});
       },
       "k: !!str 12\n"},
      {"byte-order mark is escaped",
       [](B& b) {
         // Even in double quotes the mark is written as an escape, never as raw bytes.
         return b.map({{b.s("k"), b.s("a\xEF\xBB\xBF", ScalarStyle::DoubleQuoted)}});
       },
       "k: \"a\\ufeff\"\n"},
  });
}

TEST(EmitDocument, IndentationStepsThatStillReadBack) {
  auto nested = [](B& b) {
    return b.map({{b.s("a"), b.map({{b.s("b"), b.s("1")}})}, {b.s("s"), b.seq({b.s("x")})}});
  };
  // With indent_mapping 0, a mapping value is still indented one column so it stays nested, while
  // the sequence value may start at column 0. The other cases show the same floor of one column
  // for sequence items and block bodies.
  run_cases({
      {"indent_mapping 0 still indents a mapping value, not a sequence", nested,
       "a:\n b: 1\ns:\n- x\n", opts([](EmitOptions& o) { o.indent_mapping = 0; })},
      {"indent_sequence 4: compact keys line up after the dash",
       [](B& b) {
         return b.seq({b.map({{b.s("a"), b.s("1")}, {b.s("b"), b.s("2")}})});
       },
       "-   a: 1\n    b: 2\n", opts([](EmitOptions& o) { o.indent_sequence = 4; })},
      {"indent_sequence 0 still indents next-line items",
       [](B& b) { return b.seq({b.seq({b.s("x")})}); }, "- \n - x\n",
       opts([](EmitOptions& o) { o.indent_sequence = 0; })},
      {"indent_size 0 still indents block bodies",
       [](B& b) {
         return b.map({{b.s("k"), b.lit("a\n")}});
       },
       "k: |\n a\n", opts([](EmitOptions& o) { o.indent_size = 0; })},
  });
}

TEST(EmitDocument, Tags) {
  // Captures handle and suffix by value, so each builder owns its strings.
  auto tagged_scalar = [](std::string handle, std::string suffix) {
    return [handle, suffix](B& b) { return b.tagged(b.s("v"), handle, suffix); };
  };
  // An empty handle gives the verbatim "!<...>" form. A handle that is not a shorthand, or a
  // suffix a shorthand cannot hold, also falls back to verbatim with percent-encoding.
  run_cases({
      {"standard", tagged_scalar("!!", "str"), "!!str v\n"},
      {"local", tagged_scalar("!", "foo"), "!foo v\n"},
      {"non-specific", tagged_scalar("!", ""), "! v\n"},
      {"verbatim", tagged_scalar("", "x"), "!<x> v\n"},
      {"expanded named handle is written verbatim", tagged_scalar("tag:example.com,2000:", "app"),
       "!<tag:example.com,2000:app> v\n"},
      {"suffix with a character a shorthand cannot hold", tagged_scalar("!", "a{b}"),
       "!<!a%7Bb%7D> v\n"},
      // Tags are stored decoded: a "%" is itself and is escaped, or "%55"
      // would read back as "U".
      {"percent sign in a shorthand suffix", tagged_scalar("!", "lg%55"), "!lg%2555 v\n"},
      {"percent sign in a verbatim tag", tagged_scalar("", "tag:x%41"), "!<tag:x%2541> v\n"},
      {"tag on a flow member", [](B& b) { return b.fseq({b.tagged(b.s("1"), "!!", "str")}); },
       "[!!str 1]\n"},
  });
}

// ---------------------------------------------------------------------
// Depth limit
// ---------------------------------------------------------------------

TEST(EmitDocument, DepthLimit) {
  // A case names its builder, the max_depth to apply, and whether emission should succeed.
  struct Case {
    const char* name;
    std::function<NodeId(B&)> build;
    size_t max_depth;
    bool ok;
  };
  // The root counts as depth 1, so a scalar root or an empty mapping passes at max 1, but a
  // mapping with an entry does not. The x in [[x]] sits at depth 3. With max_depth 0, every root
  // fails, even kNoNode.
  std::vector<Case> cases = {
      {"mapping value at depth 1",
       [](B& b) {
         return b.map({{b.s("a"), b.s("1")}});
       },
       1, false},
      {"scalar root", [](B& b) { return b.s("x"); }, 1, true},
      {"empty mapping", [](B& b) { return b.map({}); }, 1, true},
      {"flow member at depth 2", [](B& b) { return b.fseq({b.fseq({b.s("x")})}); }, 2, false},
      {"flow members within the limit", [](B& b) { return b.fseq({b.fseq({b.s("x")})}); }, 3, true},
      {"max_depth 0: scalar", [](B& b) { return b.s("x"); }, 0, false},
      {"max_depth 0: empty mapping", [](B& b) { return b.map({}); }, 0, false},
      {"max_depth 0: no root", [](B&) { return korvel::tree::kNoNode; }, 0, false},
  };
  // Only max_depth is changed from the defaults. A failure must also carry the MaxDepthExceeded
  // kind and name the limit in its text.
  for (const Case& c : cases) {
    B b;
    NodeId root = c.build(b);
    EmitOptions o;
    o.max_depth = c.max_depth;
    auto r = korvel::emit::emit_document(b.t, root, o);
    ASSERT_EQ(r.ok(), c.ok) << c.name;
    if (!c.ok) {
      EXPECT_EQ(r.error().kind, EmitError::Kind::MaxDepthExceeded) << c.name;
      EXPECT_EQ(r.error().text(), "max depth exceeded (max=" + std::to_string(c.max_depth) + ")")
          << c.name;
    }
  }
}

TEST(EmitDocument, DeepTreesUseNoCStack) {
  // Flow nesting keeps the output linear, so it can go deep enough that a
  // recursive writer would overflow the C stack; block nesting indents every
  // level (quadratic output), so it stays shallower.
  for (auto [flow, depth] : {std::pair{true, size_t{200000}}, std::pair{false, size_t{3000}}}) {
    B b;
    NodeId inner = b.s("x");
    // Each pass wraps the previous node in a new sequence, so inner ends as the outermost of depth
    // sequences around the scalar. The scalar sits at depth+1, which is why max_depth is set to
    // depth+1.
    for (size_t i = 0; i < depth; ++i) inner = b.seq({inner}, flow);
    EmitOptions o;
    o.max_depth = depth + 1;
    // A step of one column keeps the block output small: level n is indented n-1 spaces.
    o.indent_sequence = 1;
    auto r = korvel::emit::emit_document(b.t, inner, o);
    ASSERT_TRUE(r.ok()) << flow;
    const std::string& out = r.value();
    if (flow) {
      EXPECT_EQ(out, std::string(depth, '[') + "x" + std::string(depth, ']') + "\n");
    } else {
      // Each block level writes one line: depth-1 lines of "- " and a last line with depth-1
      // spaces before "- x".
      EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), static_cast<long>(depth));
      EXPECT_TRUE(out.ends_with("\n" + std::string(depth - 1, ' ') + "- x\n"));
    }
    // One level less must fail, which shows the limit is exact at this depth.
    o.max_depth = depth;
    EXPECT_FALSE(korvel::emit::emit_document(b.t, inner, o).ok()) << flow;
  }
}

// emit_document_to appends to the caller's string and reports failure through an optional error.
TEST(EmitDocument, AppendingEmissionRestoresBufferOnFailure) {
  B b;
  NodeId root = b.map({{b.s("a"), b.s("1")}});
  std::string out = "prefix\n";
  EmitOptions o;
  o.max_depth = 1;
  auto error = korvel::emit::emit_document_to(out, b.t, root, o);
  // On failure the text already in the buffer must be left exactly as it was, with no partial
  // output.
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(out, "prefix\n");
  // With default options, the same tree succeeds and its text follows "prefix\n".
  EXPECT_FALSE(korvel::emit::emit_document_to(out, b.t, root).has_value());
  EXPECT_EQ(out, "prefix\na: 1\n");
}

// ---------------------------------------------------------------------
// Fragments for splicing
// ---------------------------------------------------------------------

TEST(EmitFragments, SequenceItems) {
  // column is where the dash of the item goes; every other line is placed relative to it.
  struct Case {
    const char* name;
    std::function<NodeId(B&)> build;
    size_t column;
    std::string expected;
  };
  // Block bodies and nested items go two columns past the dash column. A literal with a leading
  // space needs "|2", and its body " a" then lands at column 3. An anchor on a block mapping takes
  // the line after "- " by itself.
  std::vector<Case> cases = {
      {"scalar", [](B& b) { return b.s("x"); }, 2, "  - x\n"},
      {"compact mapping",
       [](B& b) {
         return b.map({{b.s("a"), b.s("1")}, {b.s("b"), b.s("2")}});
       },
       2, "  - a: 1\n    b: 2\n"},
      {"nested block sequence",
       [](B& b) {
         return b.seq({b.s("a"), b.s("b")});
       },
       4, "    - \n      - a\n      - b\n"},
      {"literal body relative to the column", [](B& b) { return b.lit("a\nb\n"); }, 4,
       "    - |\n      a\n      b\n"},
      {"literal needing an indicator", [](B& b) { return b.lit(" a\n"); }, 0, "- |2\n   a\n"},
      {"anchored block mapping",
       [](B& b) {
         return b.anchored(b.map({{b.s("a"), b.s("1")}}), "m");
       },
       0, "- \n  &m \n  a: 1\n"},
  };
  for (const Case& c : cases) {
    B b;
    NodeId item = c.build(b);
    // The last argument is the depth the fragment starts from; 0 here keeps every case well within
    // the default limit.
    auto r = korvel::emit::emit_sequence_item(b.t, item, c.column, 0);
    ASSERT_TRUE(r.ok()) << c.name;
    EXPECT_EQ(r.value(), c.expected) << c.name;
  }
}

TEST(EmitFragments, MappingEntries) {
  struct Case {
    const char* name;
    std::function<std::pair<NodeId, NodeId>(B&)> build;
    size_t column;
    std::string expected;
  };
  // Entries start at the given column. A block value or a complex key indents two columns further.
  std::vector<Case> cases = {
      {"scalar",
       [](B& b) {
         return std::pair{b.s("port"), b.s("8080")};
       },
       2, "  port: 8080\n"},
      {"block sequence value",
       [](B& b) {
         return std::pair{b.s("k"), b.seq({b.s("a")})};
       },
       2, "  k:\n    - a\n"},
      {"literal value",
       [](B& b) {
         return std::pair{b.s("k"), b.lit("a\n")};
       },
       4, "    k: |\n      a\n"},
      {"complex key",
       [](B& b) {
         return std::pair{b.seq({b.s("a")}), b.s("v")};
       },
       2, "  ? \n    - a\n  : v\n"},
      {"alias key",
       [](B& b) {
         // The tree has no anchor named x, and the entry is still written, with a space before the
         // colon.
         return std::pair{b.alias("x"), b.s("v")};
       },
       0, "*x : v\n"},
      {"quoted key",
       [](B& b) {
         // The ": " inside the key would split it, so the key is double-quoted.
         return std::pair{b.s("a: b"), b.s("v")};
       },
       0, "\"a: b\": v\n"},
  };
  for (const Case& c : cases) {
    B b;
    auto [key, value] = c.build(b);
    // Key and value are passed separately; the last argument is the starting depth, as for
    // sequence items.
    auto r = korvel::emit::emit_mapping_entry(b.t, key, value, c.column, 0);
    ASSERT_TRUE(r.ok()) << c.name;
    EXPECT_EQ(r.value(), c.expected) << c.name;
  }
}

// The error text shows a default max_depth of 1000. A scalar item passes at starting depth 998 and
// fails at 999, so it counts two levels below the given depth. A nested sequence adds one more
// level and fails at 998.
TEST(EmitFragments, DepthCountsFromTheGivenDepth) {
  B b;
  NodeId item = b.s("x");
  NodeId nested = b.seq({b.s("y")});
  EXPECT_TRUE(korvel::emit::emit_sequence_item(b.t, item, 0, 998).ok());
  auto r = korvel::emit::emit_sequence_item(b.t, item, 0, 999);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().text(), "max depth exceeded (max=1000)");
  EXPECT_FALSE(korvel::emit::emit_sequence_item(b.t, nested, 0, 998).ok());
  EXPECT_TRUE(korvel::emit::emit_mapping_entry(b.t, item, item, 0, 998).ok());
  EXPECT_FALSE(korvel::emit::emit_mapping_entry(b.t, item, nested, 0, 998).ok());
}

// ---------------------------------------------------------------------
// Scalar writers and the quoting test
// ---------------------------------------------------------------------

TEST(ScalarWriters, PlainDecision) {
  // Each text goes through write_plain with both width arguments at 80. The expected text shows
  // whether the text stays plain, becomes double-quoted, becomes single-quoted, or is written
  // empty.
  struct Case {
    std::string text;
    std::string expected;
  };
  std::vector<Case> cases = {
      {"yes", "yes"},
      {"123", "123"},
      {"true", "true"},
      {"", ""},
      {"a: b", "\"a: b\""},
      {"-x", "\"-x\""},
      {"# x", "\"# x\""},
      {"a #b", "\"a #b\""},
      {"C:\\temp", "'C:\\temp'"},
      {"a\\b", "a\\b"},
      {" x", "\" x\""},
      {"x\n", "\"x\\n\""},
      {"\xC2\xA0x", "\"\xC2\xA0x\""},
      {"-1.5", "-1.5"},
      {"~", "~"},
      {"hello world", "hello world"},
      {"caf\xC3\xA9", "caf\xC3\xA9"},
      {"a\xC2\x85", "\"a\\u0085\""},
      {"\xC2\x85", ""},  // NEL alone is white space to resolution: null, written empty
      {"\xEF\xBF\xBE", "\"\\ufffe\""},
      {"\xF0\x9F\xBF\xBF", "\"\\U0001ffff\""},
  };
  for (const Case& c : cases) {
    std::string out;
    // write_plain appends to out, which starts empty for each case, so out holds only this text's
    // output.
    korvel::emit::write_plain(out, c.text, 80, 80);
    EXPECT_EQ(out, c.expected) << c.text;
  }
}

TEST(ScalarWriters, PlainKeepingText) {
  struct Case {
    std::string text;
    std::string expected;
  };
  // With PlainKeeps::Text the exact text must survive, so " 1" is quoted. In the document cases
  // without a tag, " 12 " was written as 12.
  std::vector<Case> cases = {
      {" 1", "\" 1\""}, {"1", "1"}, {"\n", "\"\\n\""}, {"", ""}, {"a b", "a b"},
  };
  for (const Case& c : cases) {
    std::string out;
    korvel::emit::write_plain(out, c.text, 80, 80, korvel::emit::PlainContext::Block,
                              korvel::emit::PlainKeeps::Text);
    EXPECT_EQ(out, c.expected) << c.text;
  }
}

TEST(ScalarWriters, DoubleQuotedEscapes) {
  std::string out;
  // The explicit length of 12 keeps the leading NUL byte, which would otherwise end the literal at
  // once. The expected text shows "/" and DEL escaped, and the last multi-byte sequence written
  // raw.
  korvel::emit::write_double_quoted(
      out, std::string("\0\b\t\n\f\r\x1b\"/\\\x7f\x01", 12) + "\xC2\x9F\xE2\x80\xA8");
  EXPECT_EQ(out, "\"\\0\\b\\t\\n\\f\\r\\e\\\"\\/\\\\\\u007f\\u0001\\u009f\xE2\x80\xA8\"");
}

TEST(ScalarWriters, NeedsQuotes) {
  struct Case {
    std::string text;
    bool expected;
  };
  // True where plain text would read back as something else: empty text, null, bool or number
  // forms, and outer or odd white space. "yes" stays false here.
  std::vector<Case> cases = {
      {"", true},      {"~", true},    {"null", true},  {"True", true},      {"0x1F", true},
      {"1e3", true},   {".inf", true}, {"yes", false},  {"hello", false},    {" a", true},
      {"a ", true},    {"a\tb", true}, {"a\x7f", true}, {"a\xC2\xA0", true}, {"\xEF\xBB\xBF", true},
      {"a: b", false},  // the plain writer quotes it; this test is only about resolution
  };
  for (const Case& c : cases) EXPECT_EQ(korvel::emit::needs_quotes(c.text), c.expected) << c.text;
}

TEST(ScalarWriters, QuotedChoice) {
  struct Case {
    std::string text;
    std::string expected;
  };
  // Backslashes alone get single quotes, where they need no escaping. A backslash together with a
  // break or a tab forces double quotes with every escape, and text with neither is still
  // double-quoted.
  std::vector<Case> cases = {
      {"a\\b", "'a\\b'"},          {"it's \\", "'it''s \\'"}, {"a\\\nb", "\"a\\\\\\nb\""},
      {"a\\\tb", "\"a\\\\\\tb\""}, {"plain", "\"plain\""},
  };
  for (const Case& c : cases) {
    std::string out;
    korvel::emit::write_quoted(out, c.text);
    EXPECT_EQ(out, c.expected) << c.text;
  }
}

}  // namespace
