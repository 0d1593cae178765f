// Event parser: comment placement, marks, failure texts, incremental input,
// deep nesting. The conformance runner covers the YAML grammar itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "korvel/parser/parser.h"

namespace korvel::parser {
namespace {

// Compact rendering: "+MAP", "+SEQ[]", "=text", "*alias", "#text" for a
// standalone comment, "#i:text" for an inline one. Document and stream
// events are left out unless `all` is set.
std::string render(const Event& e) {
  switch (e.type) {
    case EventType::StreamStart: return "+STR";
    case EventType::StreamEnd: return "-STR";
    case EventType::DocumentStart: return e.explicit_marker ? "+DOC---" : "+DOC";
    case EventType::DocumentEnd: return e.explicit_marker ? "-DOC..." : "-DOC";
    case EventType::MappingStart: return e.flow ? "+MAP{}" : "+MAP";
    case EventType::MappingEnd: return "-MAP";
    case EventType::SequenceStart: return e.flow ? "+SEQ[]" : "+SEQ";
    case EventType::SequenceEnd: return "-SEQ";
    case EventType::Scalar: return "=" + std::string(e.value);
    case EventType::Alias: return "*" + std::string(e.value);
    case EventType::Comment:
      return (e.inline_comment ? "#i:" : "#") + std::string(e.value);
  }
  return "?";
}

std::string events_of(std::string_view text, bool all = false) {
  Parser p(text);
  Event e;
  std::string out;
  while (p.next(e)) {
    if (!all && (e.type == EventType::StreamStart || e.type == EventType::StreamEnd ||
                 e.type == EventType::DocumentStart || e.type == EventType::DocumentEnd))
      continue;
    if (!out.empty()) out += ' ';
    out += render(e);
  }
  if (p.error()) out += " !" + p.error()->describe();
  return out;
}

// ---------------------------------------------------------------------------
// Comment placement
// ---------------------------------------------------------------------------

struct CommentCase {
  const char* name;
  const char* text;
  const char* events;
};

const CommentCase kCommentCases[] = {
    {"header example", "# servers\nweb: &w [a, \"b\"]   # inline\ncopy: *w\n",
     "#servers +MAP =web +SEQ[] =a =b -SEQ #i:inline =copy *w -MAP"},
    {"above key with nested mapping precedes the key", "top:\n  # above\n  key:\n    a: 1\n",
     "+MAP =top +MAP #above =key +MAP =a =1 -MAP -MAP -MAP"},
    {"between key line and nested mapping follows its start", "key:\n  # first\n  a: b\n",
     "+MAP =key +MAP #first =a =b -MAP -MAP"},
    {"between key line and nested sequence follows its start", "key:\n  # first\n  - x\n",
     "+MAP =key +SEQ #first =x -SEQ -MAP"},
    {"between key line and indentless sequence follows its start", "key:\n# first\n- x\n",
     "+MAP =key +SEQ #first =x -SEQ -MAP"},
    {"between dash line and nested mapping follows its start", "-\n  # first\n  a: 1\n",
     "+SEQ +MAP #first =a =1 -MAP -SEQ"},
    {"inline after key of nested mapping precedes its start", "a:  # note\n  b: 1\n",
     "+MAP =a #i:note +MAP =b =1 -MAP -MAP"},
    {"standalone before next key", "a: 1\n# note\nb: 2\n", "+MAP =a =1 #note =b =2 -MAP"},
    {"inline after scalar in sequence", "- a # c\n- b\n", "+SEQ =a #i:c =b -SEQ"},
    {"inline closing a nested block", "a:\n  b: 1 # c\nd: 2\n",
     "+MAP =a +MAP =b =1 #i:c -MAP =d =2 -MAP"},
    {"standalone after nested block goes to the next key", "a:\n  b: 1\n  # c\nd: 2\n",
     "+MAP =a +MAP =b =1 -MAP #c =d =2 -MAP"},
    {"inline in empty flow sequence", "[  # c\n  1\n]", "+SEQ[] #i:c =1 -SEQ"},
    {"comment before an empty value stays after it", "? a\n# c\nb: 1\n",
     "+MAP =a = #c =b =1 -MAP"},
    {"trailing comment before document end", "a: 1\n# end\n", "+MAP =a =1 -MAP #end"},
    {"after document marker", "--- # c\na\n", "#i:c =a"},
    {"after block scalar header", "k: | # c\n  text\n", "+MAP =k #i:c =text\n -MAP"},
    {"on its own line after a literal scalar", "lit: |\n  x\n# c\nk: v\n",
     "+MAP =lit =x\n #c =k =v -MAP"},
    {"after the blank lines kept by a folded scalar", "- >+\n  x\n\n# c\n- y\n",
     "+SEQ =x\n\n #c =y -SEQ"},
    {"below an empty block scalar", "k: |\n# c\n", "+MAP =k = -MAP #c"},
    {"text trimmed, hash kept inside", "#  a # b  \nx\n", "#a # b =x"},
};

class CommentPlacement : public ::testing::TestWithParam<CommentCase> {};

TEST_P(CommentPlacement, Events) {
  EXPECT_EQ(events_of(GetParam().text), GetParam().events);
}

INSTANTIATE_TEST_SUITE_P(Table, CommentPlacement, ::testing::ValuesIn(kCommentCases),
                         [](const ::testing::TestParamInfo<CommentCase>& param_info) {
                           std::string n = param_info.param.name;
                           std::replace_if(n.begin(), n.end(),
                                           [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
                           return n;
                         });

TEST(CommentPlacement, DocumentEventsAroundComments) {
  EXPECT_EQ(events_of("# lead\n---\na\n...\n# tail\n", true),
            "+STR #lead +DOC--- =a -DOC... #tail -STR");
}

// ---------------------------------------------------------------------------
// Marks
// ---------------------------------------------------------------------------

struct MarkCase {
  const char* text;
  size_t event;  // index among the events, StreamStart = 0
  Mark start;
  Mark end;
};

// offset (bytes), index (characters), line (from 1), column (characters).
const MarkCase kMarkCases[] = {
    // "é" is two bytes: byte offsets and character counts part ways.
    {"\xC3\xA9: \"\xC3\xB1\"\nzz: 1\n", 3, {0, 0, 1, 0}, {2, 1, 1, 1}},
    {"\xC3\xA9: \"\xC3\xB1\"\nzz: 1\n", 4, {4, 3, 1, 3}, {8, 6, 1, 6}},
    {"\xC3\xA9: \"\xC3\xB1\"\nzz: 1\n", 5, {9, 7, 2, 0}, {11, 9, 2, 2}},
    // CRLF counts as two characters and one line.
    {"a: 1\r\nb: \xE2\x82\xAC\r\n", 5, {6, 6, 2, 0}, {7, 7, 2, 1}},
    {"a: 1\r\nb: \xE2\x82\xAC\r\n", 6, {9, 9, 2, 3}, {12, 10, 2, 4}},
    // A comment's marks span "#" to the end of its text.
    {"x: 1 # \xC3\xBC\n", 5, {5, 5, 1, 5}, {9, 8, 1, 8}},
    // A four-byte character inside a plain multi-line scalar.
    {"- \xF0\x9F\x98\x80 a\n  b\n", 3, {2, 2, 1, 2}, {12, 9, 2, 3}},
};

TEST(Marks, NonAsciiText) {
  for (const MarkCase& c : kMarkCases) {
    Parser p{std::string_view(c.text)};
    Event e;
    size_t i = 0;
    bool found = false;
    while (p.next(e)) {
      if (i++ == c.event) {
        found = true;
        break;
      }
    }
    ASSERT_TRUE(found) << c.text;
    auto show = [](const Mark& m) {
      return std::to_string(m.offset) + "," + std::to_string(m.index) + "," +
             std::to_string(m.line) + "," + std::to_string(m.column);
    };
    EXPECT_EQ(show(e.start), show(c.start)) << c.text << " event " << c.event;
    EXPECT_EQ(show(e.end), show(c.end)) << c.text << " event " << c.event;
  }
}

// ---------------------------------------------------------------------------
// Failures
// ---------------------------------------------------------------------------

struct ErrorCase {
  const char* text;
  const char* described;
};

const ErrorCase kErrorCases[] = {
    {"a: 'x", "unclosed quote at char 3 line 1 column 3"},
    {"[a, b", "unexpected EOF while parsing a flow sequence at char 5 line 2 column 0"},
    {"{a: 1", "unexpected EOF while parsing a flow mapping at char 5 line 2 column 0"},
    {"a: *x\n", "while parsing node, found unknown anchor at char 3 line 1 column 3"},
    {"a: 1\nb\n", "simple key expected ':' at char 5 line 2 column 0"},
    {"a: b\n- c\n", "while parsing a block mapping, did not find expected key at char 5 line 2 column 0"},
    {"- a\nb: c\n",
     "while parsing a block collection, did not find expected '-' indicator at char 4 line 2 "
     "column 0"},
    {"a: b: c\n", "mapping values are not allowed in this context at char 4 line 1 column 4"},
    {"k: [a,\nb]\n", "invalid indentation in flow construct at char 7 line 2 column 0"},
    {"a:\n\tb: 1\n",
     "tabs disallowed within this context (block indentation) at char 4 line 2 column 1"},
    {"\"\\q\"", "while parsing a quoted scalar, found unknown escape character at char 1 line 1 "
                "column 1"},
    {"\"\\uD800x\"", "while parsing a quoted scalar, found high surrogate without following low "
                     "surrogate at char 1 line 1 column 1"},
    {"\"\\uDC00\"", "while parsing a quoted scalar, found unpaired low surrogate at char 1 line 1 "
                    "column 1"},
    {"%YAML 2.0\n---\n", "unsupported YAML major version at char 0 line 1 column 0"},
    {"%YAML 1.2\n%YAML 1.2\n---\n", "duplicate version directive at char 10 line 2 column 0"},
    {"a: 1\n%YAML 1.2\n---\n",
     "missing explicit document end marker before directive at char 5 line 2 column 0"},
    {"!x!y a\n", "the handle wasn't declared at char 0 line 1 column 0"},
    {"--- |0\n", "while scanning a block scalar, found an indentation indicator equal to 0 at char 5 "
                 "line 1 column 5"},
    {"[a}", "mismatched bracket '[' closed by '}' at char 2 line 1 column 2"},
    {"a: ]", "misplaced bracket at char 3 line 1 column 3"},
    {"\"a\"b", "invalid trailing content after double-quoted scalar at char 3 line 1 column 3"},
    {"[a]#c", "comments must be separated from other tokens by whitespace at char 3 line 1 column 3"},
    {"... x\n", "invalid content after document end marker at char 4 line 1 column 4"},
    // Input failures: reported where the bad bytes are, as a failure.
    {"\xC3\xA9: a\xFF", "input decoding error: invalid leading UTF-8 octet at char 4 line 1 column 4"},
    {"a: \xC3", "input decoding error: incomplete UTF-8 octet sequence at char 3 line 1 column 3"},
    {"a: \x01", "input decoding error: control characters are not allowed at char 3 line 1 column 3"},
    {"a: 1\n\xEF\xBB\xBF" "b: 2\n",
     "a BOM must not appear inside a document at char 5 line 2 column 0"},
    {"a: x\xEF\xBB\xBFy\n", "a BOM must not appear inside a document at char 4 line 1 column 4"},
};

TEST(Failures, MessageAndPosition) {
  for (const ErrorCase& c : kErrorCases) {
    Parser p{std::string_view(c.text)};
    Event e;
    while (p.next(e)) {
    }
    ASSERT_TRUE(p.error().has_value()) << c.text;
    EXPECT_EQ(p.error()->describe(), c.described) << c.text;
    // Nothing follows a failure.
    EXPECT_FALSE(p.next(e));
  }
}

// The input check takes long runs of ASCII in blocks: a bad byte must be
// found at every position of a block, and a clean text of any length must
// pass, whatever its length modulo the block size.
TEST(Failures, BadByteFoundAtEveryPositionOfLongLine) {
  const std::pair<char, const char*> kBad[] = {
      {'\x01', "control characters are not allowed"},
      {'\x7F', "control characters are not allowed"},
      {'\x80', "invalid leading UTF-8 octet"},
  };
  // Long enough for every width the validator steps by (8, 16 and 64 bytes).
  for (size_t length = 1; length <= 140; ++length) {
    std::string clean = "k: " + std::string(length, 'x');
    EXPECT_EQ(events_of(clean), "+MAP =k =" + std::string(length, 'x') + " -MAP") << length;
    // Tab and CR are allowed control characters, whatever block they fall in.
    EXPECT_EQ(events_of(clean + "\ty\r\n"), "+MAP =k =" + std::string(length, 'x') + "\ty -MAP")
        << length;
    for (const auto& [byte, message] : kBad) {
      std::string text = clean;
      size_t at = text.size() - 1;
      text[at] = byte;
      Parser p{std::string_view(text)};
      Event e;
      while (p.next(e)) {
      }
      ASSERT_TRUE(p.error().has_value()) << length;
      EXPECT_EQ(p.error()->describe(), std::string("input decoding error: ") + message + " at char " +
                                           std::to_string(at) + " line 1 column " +
                                           std::to_string(at))
          << length;
    }
  }
}

TEST(Failures, ByteOrderMarkAllowedBeforeDocuments) {
  EXPECT_EQ(events_of("\xEF\xBB\xBF" "a: 1\n"), "+MAP =a =1 -MAP");
  EXPECT_EQ(events_of("a\n...\n\xEF\xBB\xBF" "b\n"), "=a =b");
  EXPECT_EQ(events_of("a\n\xEF\xBB\xBF---\nb\n"), "=a =b");
}

// ---------------------------------------------------------------------------
// Event payload
// ---------------------------------------------------------------------------

// An event with its texts copied: views are only valid until the next call.
struct Owned {
  EventType type;
  std::string value, anchor, handle, suffix, version;
  bool in_source;
  const char* data;
  uint32_t anchor_id;
};

TEST(Payload, AnchorsTagsAndViews) {
  std::string text =
      "%YAML 1.2\n%TAG !e! tag:example.com,2000:\n--- !e!point\n"
      "a: &x plain\nb: *x\nc: &x 'quo''ted'\nd: *x\ne: !<urn:v> v\nf: ! g\nh: !!str s\n";
  Parser p{std::string_view(text)};
  Event e;
  std::vector<Owned> ev;
  while (p.next(e)) {
    ev.push_back({e.type, std::string(e.value), std::string(e.anchor), std::string(e.tag_handle),
                  std::string(e.tag_suffix), std::string(e.version), e.value_in_source,
                  e.value.data(), e.anchor_id});
  }
  ASSERT_FALSE(p.error()) << p.error()->describe();
  // StreamStart, DocumentStart, MappingStart, seven pairs, three ends.
  ASSERT_EQ(ev.size(), 3u + 14 + 3);
  EXPECT_EQ(ev[1].version, "1.2");
  EXPECT_EQ(ev[2].handle, "tag:example.com,2000:");
  EXPECT_EQ(ev[2].suffix, "point");
  const Owned& plain = ev[4];
  EXPECT_EQ(plain.anchor, "x");
  EXPECT_TRUE(plain.in_source);
  EXPECT_EQ(plain.data, text.data() + text.find("plain"));
  EXPECT_EQ(ev[6].type, EventType::Alias);
  EXPECT_EQ(ev[6].anchor_id, plain.anchor_id);
  const Owned& quoted = ev[8];
  EXPECT_EQ(quoted.value, "quo'ted");
  EXPECT_FALSE(quoted.in_source);
  EXPECT_NE(quoted.anchor_id, plain.anchor_id);
  EXPECT_GT(quoted.anchor_id, 0u);
  // The alias refers to the most recent definition of the name.
  EXPECT_EQ(ev[10].anchor_id, quoted.anchor_id);
  EXPECT_EQ(ev[10].value, "x");
  EXPECT_EQ(ev[12].handle, "");
  EXPECT_EQ(ev[12].suffix, "urn:v");
  EXPECT_EQ(ev[14].handle, "!");
  EXPECT_EQ(ev[14].suffix, "");
  EXPECT_EQ(ev[16].handle, "tag:yaml.org,2002:");
  EXPECT_EQ(ev[16].suffix, "str");
}

TEST(Payload, RunToEndEngine) {
  Parser p{std::string_view("[a, b, c]")};
  std::vector<std::string> seen;
  EXPECT_TRUE(parse_events(p, [&](const Event& e) { seen.push_back(render(e)); }));
  EXPECT_EQ(seen.size(), 9u);
  // A handler returning false stops the run.
  Parser q{std::string_view("[a, b, c]")};
  size_t scalars = 0;
  EXPECT_FALSE(parse_events(q, [&](const Event& e) {
    scalars += e.type == EventType::Scalar;
    return scalars < 2;
  }));
  EXPECT_EQ(scalars, 2u);
  Parser r{std::string_view("[a, b")};
  EXPECT_FALSE(parse_events(r, [](const Event&) {}));
  EXPECT_TRUE(r.error().has_value());
}

// ---------------------------------------------------------------------------
// Incremental input
// ---------------------------------------------------------------------------

class Chunks : public InputSource {
 public:
  Chunks(std::string_view text, size_t chunk) : text_(text), chunk_(chunk) {}
  size_t read(char* buffer, size_t capacity) override {
    size_t n = std::min({chunk_, capacity, text_.size() - pos_});
    std::copy_n(text_.data() + pos_, n, buffer);
    pos_ += n;
    if (n == 0 && fail_at_end_) error = "disk on fire";
    return n;
  }
  bool fail_at_end_ = false;

 private:
  std::string_view text_;
  size_t chunk_;
  size_t pos_ = 0;
};

std::string all_events(Parser& p) {
  std::string out;
  Event e;
  while (p.next(e)) {
    out += render(e) + "@" + std::to_string(e.start.index) + ":" + std::to_string(e.start.line) +
           ":" + std::to_string(e.start.column) + " ";
  }
  if (p.error()) out += "!" + p.error()->describe();
  return out;
}

TEST(Incremental, SplitsInsideMarkersBreaksAndCharacters) {
  // Chunk boundaries fall inside "---", "...", CRLF pairs, multi-byte
  // characters and a BOM for some chunk size.
  const std::string text =
      "\xEF\xBB\xBF# \xE2\x82\xAC head\r\n---\r\nk\xC3\xA9y: \"v\\u00e9\xF0\x9F\x98\x80\"\r\n"
      "list:\r\n- |\r\n  lit \xC3\xA9\r\n- >-\r\n  fold\r\n\r\n  ed\r\n...\r\n--- [a, {b: c}]\r\n";
  Parser whole{std::string_view(text)};
  std::string expected = all_events(whole);
  ASSERT_EQ(expected.find('!'), std::string::npos) << expected;
  for (size_t chunk = 1; chunk <= 9; ++chunk) {
    Chunks source(text, chunk);
    Parser p(source);
    EXPECT_EQ(all_events(p), expected) << "chunk " << chunk;
  }
}

TEST(Incremental, BadByteNearKeyGivesSameEventsAsWholeText) {
  // Keys are decided while the bytes after ":" are still being read: a bad
  // byte there must end the events at the same point for every chunking.
  const char* const kPrefixes[] = {"key:", "- key:", "a: b\nkey:", "{key:", "[key:", "{a: b, key:"};
  // Blanks between a scalar and the bad byte must not end the scalar early.
  const char* const kGaps[] = {"", " ", "  ", " x", " xy", " x ", " xy  ", "\n"};
  for (const char* prefix : kPrefixes) {
    for (const char* gap : kGaps) {
      const std::string text = std::string(prefix) + gap + "\x01 tail\n";
      Parser whole{std::string_view(text)};
      std::string expected = all_events(whole);
      ASSERT_NE(expected.find("!input decoding error"), std::string::npos) << text;
      for (size_t chunk = 1; chunk <= 5; ++chunk) {
        Chunks source(text, chunk);
        Parser p(source);
        EXPECT_EQ(all_events(p), expected) << text << " chunk " << chunk;
      }
    }
  }
}

TEST(Incremental, WholeTextShortcutsGiveSameEventsAsChunks) {
  // The whole text takes shortcuts (one-line quoted scalars as views, flow
  // keys decided as they are scanned) that chunked input never takes; both
  // must give the same events, marks and failures.
  const char* const kTexts[] = {
      "a: 'one line'\nb: \"two words\"\n",
      "- 'it''s'\n- ''''\n- ''\n- \"\"\n",
      "- \"sixteen bytes and then \\t an escape\"\n- 'a\ttab'\n- \"  spaced  \"\n",
      "- 'caf\xC3\xA9 au lait'\n- \"\xE2\x82\xAC\"\n",
      "- 'folded\n  line'\n- \"x\" : y\n",
      "{a: b, c :d, e : f, g:h, i:, j: [k: l], m:[n]}\n",
      "[a: b, {c: d}: e, 'q': r, \"s\":t]\n",
      "{ multi\n  line: value, # note\n  z: 1}\n",
      "{&x a: b, !t c: d, ? e: f, *x : g}\n",
      "- {name: SIGMA_NETWORK, value: 'epsilon upsilon'}\n",
      "key: 'unclosed\n",
      "key: 'trailing'x\n",
      "{a: b\n",
      // A value fetched along with its key must not fail before the key's
      // events are out.
      "a: \"bad \\q escape\"\n",
      "a: b: c\n",
      "foo:\n  a: 1\n  \tb: 2\n",
      "{a: b, c: 'd'e}\n",
      "a: 'x' # c\nb:   \"y\"\nc: de",
      // Block scalars: folding around more-indented and empty lines, kept
      // trailing breaks, an indentation indicator, no final break.
      "a: >\n  one\n  two\n\n   more\n  three\nb: |+\n  keep\n\n\nc: |2-\n    deep\n  x\nd: |\n  "
      "end",
  };
  for (const char* text : kTexts) {
    Parser whole{std::string_view(text)};
    const std::string expected = all_events(whole);
    for (size_t chunk : {1, 3, 7}) {
      Chunks source(text, chunk);
      Parser p(source);
      EXPECT_EQ(all_events(p), expected) << text << " chunk " << chunk;
    }
  }
}

TEST(Incremental, IoFailureIsReported) {
  Chunks source("a: 1\nb: [", 3);
  source.fail_at_end_ = true;
  Parser p(source);
  std::string out = all_events(p);
  EXPECT_NE(out.find("!input I/O error: disk on fire at char 9 line 2 column 4"), std::string::npos)
      << out;
}

// ---------------------------------------------------------------------------
// Deep nesting
// ---------------------------------------------------------------------------

TEST(DeepNesting, MillionOpenBracketsFailCleanly) {
  std::string text(1000000, '[');
  Parser p{std::string_view(text)};
  Event e;
  size_t starts = 0;
  while (p.next(e)) starts += e.type == EventType::SequenceStart;
  EXPECT_EQ(starts, 1000000u);
  ASSERT_TRUE(p.error().has_value());
  EXPECT_EQ(p.error()->message, "unexpected EOF while parsing a flow sequence");
}

TEST(DeepNesting, MillionNestedSequencesParse) {
  std::string text(1000000, '[');
  text.append(1000000, ']');
  Parser p{std::string_view(text)};
  Event e;
  size_t ends = 0;
  while (p.next(e)) ends += e.type == EventType::SequenceEnd;
  EXPECT_FALSE(p.error().has_value());
  EXPECT_EQ(ends, 1000000u);
}

}  // namespace
}  // namespace korvel::parser
