// Event parser: comment placement, marks, failure texts, incremental input,
// deep nesting. The conformance runner covers the YAML grammar itself.
#include "korvel/parser/parser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace korvel::parser {
namespace {

// Compact rendering: "+MAP", "+SEQ[]", "=text", "*alias", "#text" for a
// standalone comment, "#i:text" for an inline one. Document and stream
// events are left out unless `all` is set.
std::string render(const Event& e) {
  // Maps each event kind to a short tag so that a whole parse can be compared as one string; the
  // flow flag adds "{}" or "[]" so block and flow collections render differently.
  switch (e.type) {
    case EventType::StreamStart:
      return "+STR";
    case EventType::StreamEnd:
      return "-STR";
    case EventType::DocumentStart:
      // The explicit_marker flag tells a "---" start from an implicit one; at DocumentEnd it tells
      // "..." from an implicit end.
      return e.explicit_marker ? "+DOC---" : "+DOC";
    case EventType::DocumentEnd:
      return e.explicit_marker ? "-DOC..." : "-DOC";
    case EventType::MappingStart:
      return e.flow ? "+MAP{}" : "+MAP";
    case EventType::MappingEnd:
      return "-MAP";
    case EventType::SequenceStart:
      return e.flow ? "+SEQ[]" : "+SEQ";
    case EventType::SequenceEnd:
      return "-SEQ";
    case EventType::Scalar:
      // The value is copied into the result because event texts are views that only stay valid
      // until the next call; block scalars keep their line breaks here, so expected strings such
      // as "=x\n" contain raw newlines.
      return "=" + std::string(e.value);
    case EventType::Alias:
      return "*" + std::string(e.value);
    case EventType::Comment:
      return (e.inline_comment ? "#i:" : "#") + std::string(e.value);
  }
  // Reached only for a type value that matches none of the cases above.
  return "?";
}

// Pulls events until next returns false and joins their renderings with single spaces, so the
// expected strings in the tables carry no leading or trailing blanks.
std::string events_of(std::string_view text, bool all = false) {
  Parser p(text);
  Event e;
  std::string out;
  while (p.next(e)) {
    // Without `all`, stream and document events are dropped so the tables only list node and
    // comment events, e.g. "a" renders as "=a" and not "+STR +DOC =a -DOC -STR".
    if (!all && (e.type == EventType::StreamStart || e.type == EventType::StreamEnd ||
                 e.type == EventType::DocumentStart || e.type == EventType::DocumentEnd))
      continue;
    if (!out.empty()) out += ' ';
    out += render(e);
  }
  // A failure is appended as " !" plus its description after the last event that was handed out,
  // so one string shows both how far parsing got and why it stopped.
  if (p.error()) out += " !" + p.error()->describe();
  return out;
}

// ---------------------------------------------------------------------------
// Comment placement
// ---------------------------------------------------------------------------

struct CommentCase {
  // Also becomes the gtest case name once the instantiation below turns every non-alphanumeric
  // character into '_'.
  const char* name;
  const char* text;
  // Expected output of events_of for `text` with stream and document events left out.
  const char* events;
};

// Every row is checked twice: parsed as written, and again with each standalone comment line
// repeated forty times by LongStretchesOfCommentLines, so rows should keep whole-line comments at
// the start of a line or after spaces only.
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
    {"comment before an empty value stays after it", "? a\n# c\nb: 1\n", "+MAP =a = #c =b =1 -MAP"},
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

// Parameterised fixture shared by the table test below and by the long-stretch test in the
// incremental section.
class CommentPlacement : public ::testing::TestWithParam<CommentCase> {};

// Parses the row's text as one whole string and compares the compact rendering.
TEST_P(CommentPlacement, Events) {
  EXPECT_EQ(events_of(GetParam().text), GetParam().events);
}

// Gives each instance a readable name taken from the row, e.g. "header example" becomes
// "header_example".
INSTANTIATE_TEST_SUITE_P(Table, CommentPlacement, ::testing::ValuesIn(kCommentCases),
                         [](const ::testing::TestParamInfo<CommentCase>& param_info) {
                           std::string n = param_info.param.name;
                           // gtest only accepts letters, digits and '_' in parameter names, so
                           // every other character is replaced.
                           std::replace_if(
                               n.begin(), n.end(),
                               [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); },
                               '_');
                           return n;
                         });

// With `all` set, a comment before "---" comes out between +STR and +DOC---, and one after "..."
// comes out after -DOC... and before -STR.
TEST(CommentPlacement, DocumentEventsAroundComments) {
  EXPECT_EQ(events_of("# lead\n---\na\n...\n# tail\n", true),
            "+STR #lead +DOC--- =a -DOC... #tail -STR");
}

// ---------------------------------------------------------------------------
// Marks
// ---------------------------------------------------------------------------

struct MarkCase {
  const char* text;
  // Counting starts at StreamStart = 0, so in "é: ..." index 3 is the first key: StreamStart,
  // DocumentStart, MappingStart, then the scalar.
  size_t event;  // index among the events, StreamStart = 0
  // The fields run in the order given in the comment above the table: offset, index, line, column.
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

// Walks each text to its chosen event and compares the start and end marks field by field.
TEST(Marks, NonAsciiText) {
  for (const MarkCase& c : kMarkCases) {
    Parser p{std::string_view(c.text)};
    Event e;
    size_t i = 0;
    bool found = false;
    // The break leaves `e` holding the event at index c.event; the post-increment makes the first
    // event compare against 0.
    while (p.next(e)) {
      if (i++ == c.event) {
        found = true;
        break;
      }
    }
    // Fails when the text yields fewer events than the index asks for.
    ASSERT_TRUE(found) << c.text;
    // Joins the four fields into one string so a mismatch prints all of them together, e.g.
    // "4,3,1,3" for the quoted "ñ", whose start offset 4 is past the two-byte "é" while its index
    // is 3.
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
  ErrorCode code;
  const char* described;
};

// Each row gives an input, the code it must fail with and the full description; the "at char N" in
// these texts is the byte offset, which the UTF-8 rows show by running ahead of the column.
const ErrorCase kErrorCases[] = {
    {"a: 'x", ErrorCode::UNCLOSED_QUOTE, "unclosed quote at char 3 line 1 column 3"},
    // At the end of an input without a final break: the end of its last line.
    {"[a, b", ErrorCode::EOF_IN_FLOW_SEQUENCE,
     "unexpected EOF while parsing a flow sequence at char 5 line 1 column 5"},
    {"{a: 1", ErrorCode::EOF_IN_FLOW_MAPPING,
     "unexpected EOF while parsing a flow mapping at char 5 line 1 column 5"},
    {"[", ErrorCode::EOF_IN_FLOW_SEQUENCE,
     "unexpected EOF while parsing a flow sequence at char 1 line 1 column 1"},
    {"a:\n  - [\xC3\xA9", ErrorCode::EOF_IN_FLOW_SEQUENCE,
     "unexpected EOF while parsing a flow sequence at char 9 line 2 column 6"},
    // With a final break the end of the input starts a line of its own.
    {"[a\n", ErrorCode::EOF_IN_FLOW_SEQUENCE,
     "unexpected EOF while parsing a flow sequence at char 3 line 2 column 0"},
    {"a: *x\n", ErrorCode::UNKNOWN_ANCHOR,
     "while parsing node, found unknown anchor at char 3 line 1 column 3"},
    {"a: 1\nb\n", ErrorCode::SIMPLE_KEY_EXPECTED_COLON,
     "simple key expected ':' at char 5 line 2 column 0"},
    {"a: b\n- c\n", ErrorCode::MISSING_BLOCK_MAPPING_KEY,
     "while parsing a block mapping, did not find expected key at char 5 line 2 column 0"},
    {"- a\nb: c\n", ErrorCode::MISSING_BLOCK_ENTRY,
     "while parsing a block collection, did not find expected '-' indicator at char 4 line 2 "
     "column 0"},
    {"a: b: c\n", ErrorCode::MAPPING_VALUE_NOT_ALLOWED,
     "mapping values are not allowed in this context at char 4 line 1 column 4"},
    {"k: [a,\nb]\n", ErrorCode::INVALID_FLOW_INDENTATION,
     "invalid indentation in flow construct at char 7 line 2 column 0"},
    {"a:\n\tb: 1\n", ErrorCode::TAB_IN_BLOCK_INDENTATION,
     "tabs disallowed within this context (block indentation) at char 4 line 2 column 1"},
    {"\"\\q\"", ErrorCode::UNKNOWN_ESCAPE,
     "while parsing a quoted scalar, found unknown escape character at char 1 line 1 "
     "column 1"},
    {"\"\\uD800x\"", ErrorCode::HIGH_SURROGATE_WITHOUT_LOW,
     "while parsing a quoted scalar, found high surrogate without following low "
     "surrogate at char 1 line 1 column 1"},
    {"\"\\uDC00\"", ErrorCode::UNPAIRED_LOW_SURROGATE,
     "while parsing a quoted scalar, found unpaired low surrogate at char 1 line 1 "
     "column 1"},
    {"%YAML 2.0\n---\n", ErrorCode::UNSUPPORTED_YAML_VERSION,
     "unsupported YAML major version at char 0 line 1 column 0"},
    {"%YAML 1.2\n%YAML 1.2\n---\n", ErrorCode::DUPLICATE_VERSION_DIRECTIVE,
     "duplicate version directive at char 10 line 2 column 0"},
    {"a: 1\n%YAML 1.2\n---\n", ErrorCode::MISSING_DOCUMENT_END_BEFORE_DIRECTIVE,
     "missing explicit document end marker before directive at char 5 line 2 column 0"},
    {"!x!y a\n", ErrorCode::UNDECLARED_TAG_HANDLE,
     "the handle wasn't declared at char 0 line 1 column 0"},
    {"--- |0\n", ErrorCode::ZERO_INDENTATION_INDICATOR,
     "while scanning a block scalar, found an indentation indicator equal to 0 at char 5 "
     "line 1 column 5"},
    {"[a}", ErrorCode::SQUARE_BRACKET_CLOSED_BY_CURLY,
     "mismatched bracket '[' closed by '}' at char 2 line 1 column 2"},
    {"a: ]", ErrorCode::MISPLACED_BRACKET, "misplaced bracket at char 3 line 1 column 3"},
    {"\"a\"b", ErrorCode::CONTENT_AFTER_DOUBLE_QUOTED,
     "invalid trailing content after double-quoted scalar at char 3 line 1 column 3"},
    {"[a]#c", ErrorCode::COMMENT_WITHOUT_SPACE,
     "comments must be separated from other tokens by whitespace at char 3 line 1 column 3"},
    {"... x\n", ErrorCode::CONTENT_AFTER_DOCUMENT_END,
     "invalid content after document end marker at char 4 line 1 column 4"},
    // Input failures: reported where the bad bytes are, as a failure.
    {"\xC3\xA9: a\xFF", ErrorCode::INVALID_LEADING_UTF8_OCTET,
     "input decoding error: invalid leading UTF-8 octet at char 4 line 1 column 4"},
    {"a: \xC3", ErrorCode::INCOMPLETE_UTF8_SEQUENCE,
     "input decoding error: incomplete UTF-8 octet sequence at char 3 line 1 column 3"},
    {"a: \x01", ErrorCode::CONTROL_CHARACTER,
     "input decoding error: control characters are not allowed at char 3 line 1 column 3"},
    {"a: 1\n\xEF\xBB\xBF"
     "b: 2\n",
     ErrorCode::BOM_INSIDE_DOCUMENT,
     "a BOM must not appear inside a document at char 5 line 2 column 0"},
    {"a: x\xEF\xBB\xBFy\n", ErrorCode::BOM_INSIDE_DOCUMENT,
     "a BOM must not appear inside a document at char 4 line 1 column 4"},
};

// Drains each input and checks the code, the full text and that offset() matches the mark the
// failure carries.
TEST(Failures, MessageAndPosition) {
  for (const ErrorCase& c : kErrorCases) {
    Parser p{std::string_view(c.text)};
    Event e;
    // Empty body: the loop only runs the parser until it stops.
    while (p.next(e)) {
    }
    ASSERT_TRUE(p.error().has_value()) << c.text;
    EXPECT_EQ(p.error()->code, c.code) << c.text << ": " << p.error()->describe();
    EXPECT_EQ(p.error()->describe(), c.described) << c.text;
    // offset() must report the same byte offset as the failure's mark.
    EXPECT_EQ(p.error()->offset(), p.error()->mark.offset) << c.text;
    // Nothing follows a failure.
    EXPECT_FALSE(p.next(e));
  }
}

// The input check takes long runs of ASCII in blocks: a bad byte must be
// found at every position of a block, and a clean text of any length must
// pass, whatever its length modulo the block size.
TEST(Failures, BadByteFoundAtEveryPositionOfLongLine) {
  // Each byte that must be rejected, with the code and message text it must produce.
  const struct {
    char byte;
    ErrorCode code;
    const char* message;
  } kBad[] = {
      {'\x01', ErrorCode::CONTROL_CHARACTER, "control characters are not allowed"},
      {'\x7F', ErrorCode::CONTROL_CHARACTER, "control characters are not allowed"},
      {'\x80', ErrorCode::INVALID_LEADING_UTF8_OCTET, "invalid leading UTF-8 octet"},
  };
  // Long enough for every width the validator steps by (8, 16 and 64 bytes).
  for (size_t length = 1; length <= 140; ++length) {
    // Growing the clean value one byte at a time moves the last byte across every position of the
    // 8-, 16- and 64-byte steps the comment above names.
    std::string clean = "k: " + std::string(length, 'x');
    EXPECT_EQ(events_of(clean), "+MAP =k =" + std::string(length, 'x') + " -MAP") << length;
    // Tab and CR are allowed control characters, whatever block they fall in.
    EXPECT_EQ(events_of(clean + "\ty\r\n"), "+MAP =k =" + std::string(length, 'x') + "\ty -MAP")
        << length;
    for (const auto& [byte, code, message] : kBad) {
      std::string text = clean;
      // The bad byte replaces the last 'x', at byte length + 2; for length 1 that is offset 3 in
      // "k: \x01". Everything is ASCII, so char and column are that same number.
      size_t at = text.size() - 1;
      text[at] = byte;
      Parser p{std::string_view(text)};
      Event e;
      while (p.next(e)) {
      }
      ASSERT_TRUE(p.error().has_value()) << length;
      EXPECT_EQ(p.error()->code, code) << length;
      EXPECT_EQ(p.error()->offset(), at) << length;
      EXPECT_EQ(p.error()->describe(), std::string("input decoding error: ") + message +
                                           " at char " + std::to_string(at) + " line 1 column " +
                                           std::to_string(at))
          << length;
    }
  }
}

// A BOM is accepted at the start of the stream, after a "..." end marker and right before "---";
// the BOM_INSIDE_DOCUMENT rows above show that one inside a document fails.
TEST(Failures, ByteOrderMarkAllowedBeforeDocuments) {
  EXPECT_EQ(events_of("\xEF\xBB\xBF"
                      "a: 1\n"),
            "+MAP =a =1 -MAP");
  // The "..." closes the first document, so the BOM opens the second one and both scalars come
  // out.
  EXPECT_EQ(events_of("a\n...\n\xEF\xBB\xBF"
                      "b\n"),
            "=a =b");
  EXPECT_EQ(events_of("a\n\xEF\xBB\xBF---\nb\n"), "=a =b");
}

// ---------------------------------------------------------------------------
// Event payload
// ---------------------------------------------------------------------------

// An event with its texts copied: views are only valid until the next call.
struct Owned {
  EventType type;
  std::string value, anchor, handle, suffix, version;
  // Copied from value_in_source, which says whether the value is a view into the input text.
  bool in_source;
  // Pointer to the first byte of the value's view, kept to check where the view points, not to
  // read through it later.
  const char* data;
  // Numeric identity of an anchor; aliases carry the id of the definition they refer to.
  uint32_t anchor_id;
};

// Parses one document with a %YAML and a %TAG directive and checks versions, tag expansion, anchor
// ids and whether scalar values point into the input.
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
  // The description is only evaluated when the assertion fails, that is, when an error exists.
  ASSERT_FALSE(p.error()) << p.error()->describe();
  // StreamStart, DocumentStart, MappingStart, seven pairs, three ends.
  ASSERT_EQ(ev.size(), 3u + 14 + 3);
  // The version is carried on DocumentStart, index 1.
  EXPECT_EQ(ev[1].version, "1.2");
  // The "!e!" handle on the root mapping (index 2) comes out expanded to the prefix declared by
  // %TAG.
  EXPECT_EQ(ev[2].handle, "tag:example.com,2000:");
  EXPECT_EQ(ev[2].suffix, "point");
  const Owned& plain = ev[4];
  EXPECT_EQ(plain.anchor, "x");
  EXPECT_TRUE(plain.in_source);
  // The plain scalar's view starts exactly where "plain" sits in `text`, so its bytes were not
  // copied.
  EXPECT_EQ(plain.data, text.data() + text.find("plain"));
  EXPECT_EQ(ev[6].type, EventType::Alias);
  EXPECT_EQ(ev[6].anchor_id, plain.anchor_id);
  // Index 8 is the single-quoted value; its "''" has to become one quote, so its value cannot
  // point into the input, as the next check requires.
  const Owned& quoted = ev[8];
  EXPECT_EQ(quoted.value, "quo'ted");
  EXPECT_FALSE(quoted.in_source);
  // Redefining the name "x" gives a new id, one that is not 0.
  EXPECT_NE(quoted.anchor_id, plain.anchor_id);
  EXPECT_GT(quoted.anchor_id, 0u);
  // The alias refers to the most recent definition of the name.
  EXPECT_EQ(ev[10].anchor_id, quoted.anchor_id);
  EXPECT_EQ(ev[10].value, "x");
  // The verbatim tag !<urn:v> has no handle; its whole URI is the suffix.
  EXPECT_EQ(ev[12].handle, "");
  EXPECT_EQ(ev[12].suffix, "urn:v");
  // The lone "!" tag comes out as handle "!" with an empty suffix.
  EXPECT_EQ(ev[14].handle, "!");
  EXPECT_EQ(ev[14].suffix, "");
  // The "!!" handle expands to the standard yaml.org prefix when no %TAG redefines it.
  EXPECT_EQ(ev[16].handle, "tag:yaml.org,2002:");
  EXPECT_EQ(ev[16].suffix, "str");
}

// parse_events drives the parser to the end and returns true on success; a handler that returns
// nothing keeps the run going.
TEST(Payload, RunToEndEngine) {
  Parser p{std::string_view("[a, b, c]")};
  std::vector<std::string> seen;
  EXPECT_TRUE(parse_events(p, [&](const Event& e) { seen.push_back(render(e)); }));
  // Nine events: stream, document and sequence starts, three scalars, then the three ends.
  EXPECT_EQ(seen.size(), 9u);
  // A handler returning false stops the run.
  Parser q{std::string_view("[a, b, c]")};
  size_t scalars = 0;
  // The handler returns false on the second scalar, so parse_events stops early and itself returns
  // false.
  EXPECT_FALSE(parse_events(q, [&](const Event& e) {
    scalars += e.type == EventType::Scalar;
    return scalars < 2;
  }));
  EXPECT_EQ(scalars, 2u);
  Parser r{std::string_view("[a, b")};
  // Input that fails also makes parse_events return false, with the failure left on the parser.
  EXPECT_FALSE(parse_events(r, [](const Event&) {}));
  EXPECT_TRUE(r.error().has_value());
}

// ---------------------------------------------------------------------------
// Incremental input
// ---------------------------------------------------------------------------

class Chunks : public InputSource {
 public:
  // An input source that hands out at most `chunk` bytes per read, so boundaries fall at chosen
  // places in the text.
  Chunks(std::string_view text, size_t chunk) : text_(text), chunk_(chunk) {}
  size_t read(char* buffer, size_t capacity) override {
    // Takes the smallest of chunk size, buffer capacity and bytes left; pos_ never passes
    // text_.size(), so the subtraction never wraps, and at the end it returns 0.
    size_t n = std::min({chunk_, capacity, text_.size() - pos_});
    std::copy_n(text_.data() + pos_, n, buffer);
    pos_ += n;
    // With fail_at_end_ set, the end of the text is reported as a read failure carrying this
    // detail text instead of a plain end.
    if (n == 0 && fail_at_end_) error = "disk on fire";
    return n;
  }
  bool fail_at_end_ = false;

 private:
  std::string_view text_;
  size_t chunk_;
  size_t pos_ = 0;
};

// Like events_of but keeps stream and document events and adds each event's start index, line and
// column, so comparing two runs also compares their marks.
std::string all_events(Parser& p) {
  std::string out;
  Event e;
  while (p.next(e)) {
    out += render(e) + "@" + std::to_string(e.start.index) + ":" + std::to_string(e.start.line) +
           ":" + std::to_string(e.start.column) + " ";
  }
  // The failure is appended with "!" and no space, since each event already ends in one.
  if (p.error()) out += "!" + p.error()->describe();
  return out;
}

// A line of comment text repeated `copies` times, numbered: "# x" becomes
// "# x.0", "# x.1", ... at the same indentation.
std::string repeat_comment_lines(std::string_view text, int copies) {
  std::string out;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    // The last line may lack a break; it then runs to the end of the text.
    end = end == std::string_view::npos ? text.size() : end + 1;
    std::string_view line = text.substr(pos, end - pos);
    size_t first = line.find_first_not_of(' ');
    // Only lines whose first non-space character is '#' count; tab-indented comments and comments
    // after content are left alone.
    if (first != std::string_view::npos && line[first] == '#') {
      // Strips trailing spaces and the break, so the number follows the comment text directly,
      // e.g. "#  a # b  " becomes "#  a # b.0".
      std::string_view body = line.substr(0, line.find_last_not_of(" \n") + 1);
      for (int i = 0; i < copies; ++i) {
        out.append(body);
        out += "." + std::to_string(i) + "\n";
      }
    } else {
      out.append(line);
    }
    pos = end;
  }
  return out;
}

// A long stretch of comment lines gives the events a single line gives, in
// the same place, once per line: the parser hands such stretches out one
// comment at a time instead of queueing them all.
TEST_P(CommentPlacement, LongStretchesOfCommentLines) {
  // Each standalone comment line of the row appears forty times, numbered 0 to 39.
  const std::string many_text = repeat_comment_lines(GetParam().text, 40);
  std::string expected;
  // The one-copy text gives the events of the original row, with ".0" on each repeated comment;
  // the expected string is built from it.
  const std::string one_text = repeat_comment_lines(GetParam().text, 1);
  Parser one{std::string_view(one_text)};
  Event e;
  while (one.next(e)) {
    if (e.type == EventType::StreamStart || e.type == EventType::StreamEnd ||
        e.type == EventType::DocumentStart || e.type == EventType::DocumentEnd)
      continue;
    std::string event = render(e);
    if (!expected.empty()) expected += ' ';
    // Only repeated comments end in ".0"; each one is expanded into forty events in its own place,
    // e.g. "#note.0" becomes "#note.0 #note.1 ... #note.39".
    if (e.type == EventType::Comment && event.ends_with(".0")) {
      // Drops the trailing '0' so the loop can append each number in its place.
      event.pop_back();
      for (int i = 0; i < 40; ++i) expected += (i ? " " : "") + event + std::to_string(i);
    } else {
      expected += event;
    }
  }
  // The one-copy text must parse without failure, or the expected string would be meaningless.
  ASSERT_FALSE(one.error());
  EXPECT_EQ(events_of(many_text), expected) << many_text;
  Parser whole{std::string_view(many_text)};
  // With marks included, chunk sizes 1 and 7 must reproduce the whole-text run exactly, positions
  // included.
  const std::string with_marks = all_events(whole);
  for (size_t chunk : {1, 7}) {
    Chunks source(many_text, chunk);
    Parser p(source);
    EXPECT_EQ(all_events(p), with_marks) << "chunk " << chunk;
  }
}

// Compares chunk sizes 1 to 9 with the whole-text run; across that range every split point listed
// below is hit by at least one size.
TEST(Incremental, SplitsInsideMarkersBreaksAndCharacters) {
  // Chunk boundaries fall inside "---", "...", CRLF pairs, multi-byte
  // characters and a BOM for some chunk size.
  const std::string text =
      "\xEF\xBB\xBF# \xE2\x82\xAC head\r\n---\r\nk\xC3\xA9y: \"v\\u00e9\xF0\x9F\x98\x80\"\r\n"
      "list:\r\n- |\r\n  lit \xC3\xA9\r\n- >-\r\n  fold\r\n\r\n  ed\r\n...\r\n--- [a, {b: c}]\r\n";
  Parser whole{std::string_view(text)};
  std::string expected = all_events(whole);
  // all_events marks a failure with '!', so this makes sure the reference run parsed fully rather
  // than comparing two failures.
  ASSERT_EQ(expected.find('!'), std::string::npos) << expected;
  for (size_t chunk = 1; chunk <= 9; ++chunk) {
    Chunks source(text, chunk);
    Parser p(source);
    EXPECT_EQ(all_events(p), expected) << "chunk " << chunk;
  }
}

// Each prefix leaves a key waiting for its value; each gap varies what lies between the ':' and
// the bad byte.
TEST(Incremental, BadByteNearKeyGivesSameEventsAsWholeText) {
  // Keys are decided while the bytes after ":" are still being read: a bad
  // byte there must end the events at the same point for every chunking.
  const char* const kPrefixes[] = {"key:", "- key:", "a: b\nkey:", "{key:", "[key:", "{a: b, key:"};
  // Blanks between a scalar and the bad byte must not end the scalar early.
  const char* const kGaps[] = {"", " ", "  ", " x", " xy", " x ", " xy  ", "\n"};
  for (const char* prefix : kPrefixes) {
    for (const char* gap : kGaps) {
      // The \x01 byte is a control character, so every combination must stop with an input
      // decoding failure.
      const std::string text = std::string(prefix) + gap + "\x01 tail\n";
      Parser whole{std::string_view(text)};
      std::string expected = all_events(whole);
      // Checks that the whole-text run really fails; the chunked runs must then fail at the same
      // event and position.
      ASSERT_NE(expected.find("!input decoding error"), std::string::npos) << text;
      for (size_t chunk = 1; chunk <= 5; ++chunk) {
        Chunks source(text, chunk);
        Parser p(source);
        EXPECT_EQ(all_events(p), expected) << text << " chunk " << chunk;
      }
    }
  }
}

// Includes inputs that fail, so failure position and text are compared too, not only successful
// events.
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
    // Sizes 1, 3 and 7 split the short texts at many different points.
    for (size_t chunk : {1, 3, 7}) {
      Chunks source(text, chunk);
      Parser p(source);
      EXPECT_EQ(all_events(p), expected) << text << " chunk " << chunk;
    }
  }
}

// The text is 9 bytes; with chunk 3 the fourth read returns 0 and sets the failure detail.
TEST(Incremental, IoFailureIsReported) {
  Chunks source("a: 1\nb: [", 3);
  source.fail_at_end_ = true;
  Parser p(source);
  std::string out = all_events(p);
  EXPECT_NE(out.find("!input I/O error: disk on fire at char 9 line 2 column 4"), std::string::npos)
      << out;
  ASSERT_TRUE(p.error().has_value());
  EXPECT_EQ(p.error()->code, ErrorCode::INPUT_IO_ERROR);
  EXPECT_EQ(p.error()->io_detail, "disk on fire");
  EXPECT_EQ(p.error()->offset(), 9u);
}

// ---------------------------------------------------------------------------
// Block scalars at the end of the input
// ---------------------------------------------------------------------------

struct EndCase {
  // Input, often with no final line break.
  const char* text;
  // Expected events_of rendering of that input.
  const char* events;
};

// A last content line that ends the input has no line break to keep or clip;
// a last line of only blanks reads as a line of its own, break included.
const EndCase kBlockScalarEndCases[] = {
    {"a: |\n  x", "+MAP =a =x -MAP"},
    {"a: |-\n  x", "+MAP =a =x -MAP"},
    {"a: |+\n  x", "+MAP =a =x -MAP"},
    {"a: >\n  x\n  y", "+MAP =a =x y -MAP"},
    {"a: >+\n  x\n\n  y", "+MAP =a =x\ny -MAP"},
    {"- |2\n   x  ", "+SEQ = x   -SEQ"},
    {"--- |\n  x\n  y", "=x\ny"},
    {"a: |\n  x\n", "+MAP =a =x\n -MAP"},
    {"a: |+\n  x\n\n", "+MAP =a =x\n\n -MAP"},
    {"a: |\n  x\n   ", "+MAP =a =x\n \n -MAP"},
    {"a: |+\n  x\n  ", "+MAP =a =x\n\n -MAP"},
    {"- |+\n   ", "+SEQ =\n -SEQ"},
};

// Checks each row's rendering and that chunk sizes 1 and 2 give the same events and marks as the
// whole text, since both tails depend on where the input ends.
TEST(BlockScalarAtEnd, FinalBreakOnlyWhenTheInputHasOne) {
  for (const EndCase& c : kBlockScalarEndCases) {
    EXPECT_EQ(events_of(c.text), c.events) << c.text;
    for (size_t chunk : {1, 2}) {
      Chunks source(c.text, chunk);
      Parser p(source);
      Parser whole{std::string_view(c.text)};
      EXPECT_EQ(all_events(p), all_events(whole)) << c.text << " chunk " << chunk;
    }
  }
}

// A tab that separates a scalar from its line's indentation says nothing of
// the lines after it, which the scalar's own scan reached; a tab on the line
// that ends the scalar still counts for the token after it.
TEST(Tabs, SeparationTabBelongsToItsOwnLine) {
  // Each row is a text with its expected events_of rendering; the first four put a tab before the
  // scalar, the last three put one before a comment.
  const EndCase kCases[] = {
      {"-\n \ttext\n- 1.5\n", "+SEQ =text =1.5 -SEQ"},
      {"-\n \ttext\n\n\n- 1.5\n", "+SEQ =text =1.5 -SEQ"},
      {"k:\n \ttext\nj: 1\n", "+MAP =k =text =j =1 -MAP"},
      {"-\n \ttwo\n  words\n- x\n", "+SEQ =two words =x -SEQ"},
      // a comment line indented by a tab ends the scalar above it
      {"- 1.5\n\t#X\n", "+SEQ =1.5 -SEQ #X"},
      {"k: v\n\t# c\nj: 1\n", "+MAP =k =v #c =j =1 -MAP"},
      {"- a\n  b\n\t# c\n", "+SEQ =a b -SEQ #c"},
  };
  for (const EndCase& c : kCases) EXPECT_EQ(events_of(c.text), c.events) << c.text;
  // A tab before "- x" still counts as indentation for that token, so this input must fail; " !"
  // is the failure suffix events_of adds.
  EXPECT_NE(events_of("-\n \ttext\n\t- x\n").find(" !"), std::string::npos);
}

// ---------------------------------------------------------------------------
// Directives
// ---------------------------------------------------------------------------

TEST(Directives, ReservedDirectivesAreIgnored) {
  // A directive's name is any run of non-blank characters; one that is
  // neither YAML nor TAG is skipped with its parameters.
  const EndCase kCases[] = {
      {"%invalid-characters:in-directive name\n---\na\n", "+STR +DOC--- =a -DOC -STR"},
      {"%FOO\n%YAML 1.2\n%x:y:z a b # c\n--- b\n", "+STR #i:c +DOC--- =b -DOC -STR"},
      {"%YAML: 1.2\n---\nc\n", "+STR +DOC--- =c -DOC -STR"},
  };
  for (const EndCase& c : kCases) EXPECT_EQ(events_of(c.text, true), c.events) << c.text;
}

// ---------------------------------------------------------------------------
// Error codes
// ---------------------------------------------------------------------------

// Every code in the order of the enum, with an input that fails with exactly
// that code at byte `offset`, or why no input can.
struct CodeCase {
  // Must equal the row's index; the test checks that the table follows the enum order.
  ErrorCode code;
  std::string text;
  // Byte offset the failure must report.
  uint64_t offset = 0;
  // When set, no input is tried and the text explains why; the code's message is still checked.
  const char* unreachable = nullptr;
  // Such rows run only through Chunks, since a whole string has no read that can fail.
  bool failing_source = false;  // fed through a source whose read fails at the end
};

std::vector<CodeCase> code_cases() {
  using C = ErrorCode;
  // One more standalone comment than may wait for the next token.
  std::string comments;
  // The loop runs 2^20 + 1 times, writing 2-byte lines; the first 2^20 lines fill bytes 0 to 2^21
  // - 1, so the extra line starts at 2 * 2^20, the offset the row expects.
  for (size_t i = 0; i <= (size_t{1} << 20); ++i) comments += "#\n";
  // One row per code, in enum order; each input is kept small enough that only one failure is
  // possible.
  return {
      {C::CONTROL_CHARACTER, "a: \x01", 3},
      {C::INVALID_LEADING_UTF8_OCTET, "a: \xFF", 3},
      {C::INVALID_TRAILING_UTF8_OCTET, "a: \xC3x", 3},
      {C::INCOMPLETE_UTF8_SEQUENCE, "a: \xC3", 3},
      {C::OVERLONG_UTF8_SEQUENCE, "a: \xC0\x80", 3},
      {C::INVALID_UNICODE_CHARACTER, "a: \xED\xA0\x80", 3},
      {C::INPUT_IO_ERROR, "a: 1\n", 5, nullptr, true},
      {C::BOM_INSIDE_DOCUMENT, "a: x\xEF\xBB\xBFy\n", 4},
      {C::COMMENT_WITHOUT_SPACE, "[a]#c", 3},
      {C::TOO_MANY_PENDING_COMMENTS, comments + "a", 2 * (size_t{1} << 20)},
      {C::CONTENT_AFTER_DOCUMENT_END, "... x\n", 4},
      {C::SIMPLE_KEY_TOO_LONG, "a: 1\n" + std::string(1100, 'x') + "\n", 5},
      {C::SIMPLE_KEY_EXPECTED_COLON, "a: 1\nb\n", 5},
      {C::INVALID_FLOW_INDENTATION, "k: [a,\nb]\n", 7},
      {C::TAB_IN_BLOCK_INDENTATION, "a:\n\tb: 1\n", 4},
      {C::TAB_NOT_ALLOWED, "", 0, "tabs are skipped as separation before a token is dispatched"},
      {C::DASH_BEFORE_FLOW_INDICATOR, "[-]", 1},
      {C::UNEXPECTED_PERCENT_SIGN, "a: %x", 3},
      {C::UNEXPECTED_AT_SIGN, "@a", 0},
      {C::UNEXPECTED_BACKTICK, "`a", 0},
      {C::UNEXPECTED_VERTICAL_BAR, "[|]", 1},
      {C::UNEXPECTED_GREATER_THAN_SIGN, "[>]", 1},
      {C::UNEXPECTED_QUESTION_MARK, "[?]", 1},
      {C::MISPLACED_BRACKET, "a: ]", 3},
      {C::SQUARE_BRACKET_CLOSED_BY_CURLY, "[a}", 2},
      {C::CURLY_BRACKET_CLOSED_BY_SQUARE, "{a]", 2},
      {C::BLOCK_ENTRY_NOT_ALLOWED, "a: - b", 3},
      {C::BLOCK_ENTRY_IN_FLOW, "[- a]", 1},
      {C::MAPPING_KEY_NOT_ALLOWED, "a: ? b", 3},
      {C::MAPPING_VALUE_NOT_ALLOWED, "a: b: c\n", 4},
      {C::EMPTY_ANCHOR_NAME, "& a", 0},
      {C::UNCLOSED_VERBATIM_TAG, "!<x a", 3},
      {C::MISSING_SPACE_AFTER_TAG, "!<x>y", 4},
      {C::TAG_WITHOUT_BANG, "", 0, "a tag is only scanned from its '!'"},
      {C::INVALID_TAG_ESCAPE, "!a%zz b", 2},
      {C::INVALID_TAG_LEADING_UTF8_BYTE, "!a%FF b", 2},
      {C::INVALID_TAG_TRAILING_UTF8_BYTE, "!a%C3%41 b", 5},
      {C::INVALID_TAG_UTF8_CODEPOINT, "!a%ED%A0%80 b", 11},
      {C::EMPTY_TAG_URI, "!<> a", 0},
      {C::EMPTY_DIRECTIVE_NAME, "%\n---\n", 0},
      {C::INVALID_DIRECTIVE_NAME, "%A\xEF\xBB\xBF\n---\n", 2},
      {C::VERSION_NUMBER_TOO_LONG, "%YAML 1234567890.1\n---\n", 16},
      {C::MISSING_VERSION_NUMBER, "%YAML x\n---\n", 6},
      {C::MISSING_VERSION_DOT, "%YAML 1\n---\n", 7},
      {C::MISSING_SPACE_IN_TAG_DIRECTIVE, "%TAG\n---\n", 4},
      {C::TAG_DIRECTIVE_WITHOUT_BANG, "%TAG x y\n---\n", 5},
      {C::CONTENT_AFTER_DIRECTIVE, "%YAML 1.2 x\n---\n", 10},
      {C::ZERO_INDENTATION_INDICATOR, "--- |0\n", 5},
      {C::CONTENT_AFTER_BLOCK_SCALAR_HEADER, "a: |x\n", 4},
      {C::TAB_BEFORE_BLOCK_SCALAR_CONTENT, "a: |\n\tx\n", 5},
      {C::WRONGLY_INDENTED_BLOCK_SCALAR_LINE, "a: |\n    \n  x\n", 12},
      {C::UNKNOWN_ESCAPE, "\"\\q\"", 1},
      {C::MISSING_ESCAPE_HEX_DIGITS, "\"\\x4\"", 3},
      {C::HIGH_SURROGATE_WITHOUT_LOW, "\"\\uD800x\"", 1},
      {C::MISSING_LOW_SURROGATE_HEX_DIGITS, "\"\\uD800\\uDCx\"", 7},
      {C::INVALID_LOW_SURROGATE, "\"\\uD800\\u0041\"", 7},
      {C::UNPAIRED_LOW_SURROGATE, "\"\\uDC00\"", 1},
      {C::INVALID_ESCAPED_CHARACTER, "\"\\U00110000\"", 1},
      {C::DOCUMENT_INDICATOR_IN_QUOTED_SCALAR, "'a\n--- b'", 3},
      {C::UNCLOSED_QUOTE, "a: 'x", 3},
      {C::TAB_AS_INDENTATION, "a:\n  b: 'x\n\ty'", 11},
      {C::INVALID_QUOTED_SCALAR_INDENTATION, "a:\n  b: 'x\ny'", 11},
      {C::CONTENT_AFTER_SINGLE_QUOTED, "'a'b", 3},
      {C::CONTENT_AFTER_DOUBLE_QUOTED, "\"a\"b", 3},
      {C::TAB_IN_PLAIN_SCALAR, "a: x\n\ty", 5},
      {C::MISSING_STREAM_START, "", 0, "the scanner's first token is always STREAM-START"},
      {C::DUPLICATE_VERSION_DIRECTIVE, "%YAML 1.2\n%YAML 1.2\n---\n", 10},
      {C::UNSUPPORTED_YAML_VERSION, "%YAML 2.0\n---\n", 0},
      {C::DUPLICATE_TAG_DIRECTIVE, "%TAG !a! x\n%TAG !a! y\n---\n", 11},
      {C::MISSING_DOCUMENT_START, "%YAML 1.2\na", 10},
      {C::MISSING_DOCUMENT_END_BEFORE_DIRECTIVE, "a: 1\n%YAML 1.2\n---\n", 5},
      {C::UNDECLARED_TAG_HANDLE, "!x!y a\n", 0},
      {C::TOO_MANY_ANCHORS, "", 0, "takes 2^32 anchors in one parse"},
      {C::UNKNOWN_ANCHOR, "a: *x\n", 3},
      {C::EOF_IN_FLOW_MAPPING, "{a: 1", 5},
      {C::EOF_IN_FLOW_SEQUENCE, "[a, b", 5},
      {C::MISSING_NODE_CONTENT, "[\n---", 2},
      {C::MISSING_BLOCK_ENTRY, "- a\nb: c\n", 4},
      {C::MISSING_BLOCK_MAPPING_KEY, "a: b\n- c\n", 5},
      {C::MISSING_FLOW_SEQUENCE_SEPARATOR, "['a' b]", 5},
      {C::MISSING_FLOW_MAPPING_SEPARATOR, "{a: 'b' c}", 8},
  };
}

// Runs the parser to its end; returns a default-constructed ParseError when nothing failed, so the
// checks report a mismatch instead of reading an empty optional.
ParseError failure_of(Parser& p) {
  Event e;
  while (p.next(e)) {
  }
  return p.error().value_or(ParseError{});
}

// For every code: a non-empty message of its own, and, where an input exists, that input fails
// with that code at that offset both whole and in chunks of 7.
TEST(ErrorCodes, EveryCodeHasItsTextAndAnInput) {
  const std::vector<CodeCase> cases = code_cases();
  // A code added to the enum without a row makes the count differ and stops the test here.
  ASSERT_EQ(cases.size(), kErrorCodeCount);
  std::set<std::string_view> texts;
  for (size_t i = 0; i < cases.size(); ++i) {
    const CodeCase& c = cases[i];
    ASSERT_EQ(static_cast<size_t>(c.code), i) << "the table follows the enum";
    const std::string_view text = error_message(c.code);
    SCOPED_TRACE(std::string(text));
    EXPECT_FALSE(text.empty());
    // insert reports false for a message already seen, so two codes sharing a text fail here.
    EXPECT_TRUE(texts.insert(text).second) << "text shared with another code";
    // Unreachable codes have their message checked above but no parse.
    if (c.unreachable != nullptr) continue;
    // The same failure whether the text is whole or arrives in chunks.
    std::vector<ParseError> failures;
    if (!c.failing_source) {
      Parser whole{std::string_view(c.text)};
      failures.push_back(failure_of(whole));
    }
    Chunks source(c.text, 7);
    source.fail_at_end_ = c.failing_source;
    Parser chunked(source);
    failures.push_back(failure_of(chunked));
    for (const ParseError& f : failures) {
      EXPECT_EQ(f.code, c.code) << f.describe();
      EXPECT_EQ(f.offset(), c.offset) << f.describe();
      // The description begins with the code's message; the position part follows it.
      EXPECT_EQ(f.describe().substr(0, text.size()), text);
    }
  }
}

// ---------------------------------------------------------------------------
// Deep nesting
// ---------------------------------------------------------------------------

TEST(DeepNesting, MillionOpenBracketsFailCleanly) {
  // A million '[' with no closing: each must still give its SequenceStart before the end-of-input
  // failure.
  std::string text(1000000, '[');
  Parser p{std::string_view(text)};
  Event e;
  size_t starts = 0;
  while (p.next(e)) starts += e.type == EventType::SequenceStart;
  EXPECT_EQ(starts, 1000000u);
  ASSERT_TRUE(p.error().has_value());
  EXPECT_EQ(p.error()->code, ErrorCode::EOF_IN_FLOW_SEQUENCE);
  // message() is the text without the position part that describe() adds.
  EXPECT_EQ(p.error()->message(), "unexpected EOF while parsing a flow sequence");
}

TEST(DeepNesting, MillionNestedSequencesParse) {
  // A million balanced brackets must give a million SequenceEnd events and no failure.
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
