// The strict JSON reader and the JSON -> node tree conversion.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <set>
#include <string>
#include <string_view>

#include "korvel/json/reader.h"
#include "korvel/json/to_tree.h"
#include "korvel/tree/tree.h"

namespace json = korvel::json;
namespace tree = korvel::tree;
using json::ErrorCode;
using json::Kind;
using namespace std::string_literals;

namespace {

// ===========================================================================
// Failures: code, line and column
// ===========================================================================

struct ErrorCase {
  // The raw text handed to json::parse. Some entries are built at run time, up to 100000
  // characters long.
  std::string input;
  ErrorCode code;
  uint64_t line;
  // Expected column in characters: for "\"é€\" x" the x is at column 6, after quote, é, €, quote
  // and space, though it is byte 8.
  uint64_t column;
  uint64_t max_integer_digits = 0;
};

// The table is built once as a function-local static and shared by CodeLineAndColumn and
// TableCoversEveryCode. Lines and columns are 1-based. Columns count characters, not bytes. At end
// of input the column is one past the last character, so "   " reports column 4.
const std::vector<ErrorCase>& error_cases() {
  static const std::vector<ErrorCase> cases = {
      // End of input: the column is one past the last character.
      {"", ErrorCode::EOF_WHILE_PARSING_VALUE, 1, 1},
      {"   ", ErrorCode::EOF_WHILE_PARSING_VALUE, 1, 4},
      {"nul", ErrorCode::EOF_WHILE_PARSING_VALUE, 1, 4},
      {"-", ErrorCode::EOF_WHILE_PARSING_VALUE, 1, 2},
      {"1.", ErrorCode::EOF_WHILE_PARSING_VALUE, 1, 3},
      {"1e", ErrorCode::EOF_WHILE_PARSING_VALUE, 1, 3},
      {"1e-", ErrorCode::EOF_WHILE_PARSING_VALUE, 1, 4},
      {"[1,", ErrorCode::EOF_WHILE_PARSING_VALUE, 1, 4},
      {"{\"a\":", ErrorCode::EOF_WHILE_PARSING_VALUE, 1, 6},
      {"{\"a\":1, ", ErrorCode::EOF_WHILE_PARSING_VALUE, 1, 9},
      {"[", ErrorCode::EOF_WHILE_PARSING_LIST, 1, 2},
      {"[1", ErrorCode::EOF_WHILE_PARSING_LIST, 1, 3},
      {"[[]\n", ErrorCode::EOF_WHILE_PARSING_LIST, 2, 1},
      {"{", ErrorCode::EOF_WHILE_PARSING_OBJECT, 1, 2},
      {"{\"a\"", ErrorCode::EOF_WHILE_PARSING_OBJECT, 1, 5},
      {"{\"a\":1", ErrorCode::EOF_WHILE_PARSING_OBJECT, 1, 7},
      {"\"abc", ErrorCode::EOF_WHILE_PARSING_STRING, 1, 5},
      {"\"abc\\", ErrorCode::EOF_WHILE_PARSING_STRING, 1, 6},
      {"\"\\u12", ErrorCode::EOF_WHILE_PARSING_STRING, 1, 6},
      {"\"\\uD800", ErrorCode::EOF_WHILE_PARSING_STRING, 1, 8},
      // Structure.
      {"{\"a\" 1}", ErrorCode::EXPECTED_COLON, 1, 6},
      {"[1 2]", ErrorCode::EXPECTED_LIST_COMMA_OR_END, 1, 4},
      {"[1}", ErrorCode::EXPECTED_LIST_COMMA_OR_END, 1, 3},
      {"[1x]", ErrorCode::EXPECTED_LIST_COMMA_OR_END, 1, 3},
      {"{\"a\":1 \"b\":2}", ErrorCode::EXPECTED_OBJECT_COMMA_OR_END, 1, 8},
      {"{\"a\":1]", ErrorCode::EXPECTED_OBJECT_COMMA_OR_END, 1, 7},
      {"tru3", ErrorCode::EXPECTED_IDENT, 1, 4},
      {"[nulL]", ErrorCode::EXPECTED_IDENT, 1, 5},
      {"[x]", ErrorCode::EXPECTED_VALUE, 1, 2},
      {"[,1]", ErrorCode::EXPECTED_VALUE, 1, 2},
      {"+1", ErrorCode::EXPECTED_VALUE, 1, 1},
      {".5", ErrorCode::EXPECTED_VALUE, 1, 1},
      {"\f1", ErrorCode::EXPECTED_VALUE, 1, 1},  // form feed is not white space
      {"\xEF\xBB\xBF"
       "1",
       ErrorCode::EXPECTED_VALUE, 1, 1},  // nor is a byte order mark
      {"[NaN]", ErrorCode::EXPECTED_VALUE, 1, 2},
      {"{1:2}", ErrorCode::EXPECTED_DOUBLE_QUOTE, 1, 2},
      {"{\"a\":1,2}", ErrorCode::EXPECTED_DOUBLE_QUOTE, 1, 8},
      {"{'a':1}", ErrorCode::EXPECTED_DOUBLE_QUOTE, 1, 2},
      {"[1,]", ErrorCode::TRAILING_COMMA, 1, 4},
      {"{\"a\":1,}", ErrorCode::TRAILING_COMMA, 1, 8},
      {"[1,\r\n]", ErrorCode::TRAILING_COMMA, 2, 1},
      {"[1, 2] x", ErrorCode::TRAILING_CHARACTERS, 1, 8},
      {"1 2", ErrorCode::TRAILING_CHARACTERS, 1, 3},
      {"1x", ErrorCode::TRAILING_CHARACTERS, 1, 2},
      {"\"\xC3\xA9\xE2\x82\xAC\" x", ErrorCode::TRAILING_CHARACTERS, 1,
       6},  // "é€" counts 2 columns
      {"[]]", ErrorCode::TRAILING_CHARACTERS, 1, 3},
      // Numbers.
      {"01", ErrorCode::INVALID_NUMBER, 1, 2},
      {"-01", ErrorCode::INVALID_NUMBER, 1, 3},
      {"-a", ErrorCode::INVALID_NUMBER, 1, 2},
      {"1.e5", ErrorCode::INVALID_NUMBER, 1, 3},
      {"[1.]", ErrorCode::INVALID_NUMBER, 1, 4},
      {"1e+x", ErrorCode::INVALID_NUMBER, 1, 4},
      {"1e400", ErrorCode::NUMBER_OUT_OF_RANGE, 1, 5},
      {"[-1.5e308, 1e309]", ErrorCode::NUMBER_OUT_OF_RANGE, 1, 16},
      {"1.7976931348623159e308", ErrorCode::NUMBER_OUT_OF_RANGE, 1, 22},
      {"1" + std::string(400, '0') + ".0", ErrorCode::NUMBER_OUT_OF_RANGE, 1, 403},
      {"1e99999999999999999999", ErrorCode::NUMBER_OUT_OF_RANGE, 1, 22},
      {"[1,\n -" + std::string(31, '9') + "]", ErrorCode::INTEGER_TOO_LONG, 2, 2, 30},
      // Strings.
      {"\"\\x\"", ErrorCode::INVALID_ESCAPE, 1, 3},
      {"\"\\'\"", ErrorCode::INVALID_ESCAPE, 1, 3},
      {"\"\\u12G4\"", ErrorCode::INVALID_ESCAPE, 1, 6},
      {"\"\\u12\"x\"", ErrorCode::INVALID_ESCAPE, 1, 6},
      {"\"a\tb\"", ErrorCode::CONTROL_CHARACTER_IN_STRING, 1, 3},
      {"[\"\n\"]", ErrorCode::CONTROL_CHARACTER_IN_STRING, 1, 3},
      {"\"a\xFF\"", ErrorCode::INVALID_UNICODE_CODE_POINT, 1, 3},
      {"\"\xC3\xA9\xC0\xAF\"", ErrorCode::INVALID_UNICODE_CODE_POINT, 1, 3},  // overlong "/"
      {"\"\xED\xA0\x80\"", ErrorCode::INVALID_UNICODE_CODE_POINT, 1, 2},      // encoded surrogate
      {"\"\xF4\x90\x80\x80\"", ErrorCode::INVALID_UNICODE_CODE_POINT, 1, 2},  // above U+10FFFF
      {"\"\xE2\x82\"", ErrorCode::INVALID_UNICODE_CODE_POINT, 1, 2},          // truncated
      {"\"\x80\"", ErrorCode::INVALID_UNICODE_CODE_POINT, 1, 2},              // stray continuation
      {"\"\\uDC00\"", ErrorCode::LONE_LEADING_SURROGATE, 1, 2},
      {"\"ab\\uD800\\u0041\"", ErrorCode::LONE_LEADING_SURROGATE, 1, 4},
      {"\"\\uD800\\uD800\"", ErrorCode::LONE_LEADING_SURROGATE, 1, 2},
      {"\"\\uD800x\"", ErrorCode::UNEXPECTED_END_OF_HEX_ESCAPE, 1, 8},
      {"\"\\uD800\"", ErrorCode::UNEXPECTED_END_OF_HEX_ESCAPE, 1, 8},
      {"\"\\uD800\\n\"", ErrorCode::UNEXPECTED_END_OF_HEX_ESCAPE, 1, 9},
      // Nesting.
      {std::string(129, '['), ErrorCode::RECURSION_LIMIT_EXCEEDED, 1, 129},
      {std::string(100000, '['), ErrorCode::RECURSION_LIMIT_EXCEEDED, 1, 129},
      // Multi-line positions count characters, not bytes.
      {"[\n  \"\xC3\xA9\",\n  \xC3\xA9]", ErrorCode::EXPECTED_VALUE, 3, 3},
      {"{\n\"\xE2\x82\xAC\xE2\x82\xAC\": tru}", ErrorCode::EXPECTED_IDENT, 2, 10},
  };
  return cases;
}

TEST(JsonReaderErrors, CodeLineAndColumn) {
  for (const ErrorCase& c : error_cases()) {
    // Only the first 60 characters are traced, because the nesting cases are up to 100000 brackets
    // long.
    SCOPED_TRACE("input: " + c.input.substr(0, 60));
    const json::ParseResult r = json::parse(c.input, c.max_integer_digits);
    // ASSERT, not EXPECT, so that error() is never read from a result that parsed.
    ASSERT_FALSE(r.ok());
    // The code is checked through its message text, so two codes that share a message would not be
    // told apart here.
    EXPECT_EQ(r.error().message(), json::error_message(c.code));
    EXPECT_EQ(r.error().line, c.line);
    EXPECT_EQ(r.error().column, c.column);
  }
}

TEST(JsonReaderErrors, TableCoversEveryCode) {
  std::set<ErrorCode> seen;
  for (const ErrorCase& c : error_cases()) seen.insert(c.code);
  // The count holds only if ErrorCode values run from 0 to RECURSION_LIMIT_EXCEEDED with no gaps
  // and that is the last code; a new code needs a table row, and if it comes after
  // RECURSION_LIMIT_EXCEEDED this bound must change too.
  EXPECT_EQ(seen.size(), static_cast<size_t>(ErrorCode::RECURSION_LIMIT_EXCEEDED) + 1);
}

TEST(JsonReaderErrors, MessagesAndDescribe) {
  struct Case {
    std::string input;
    std::string detail;
  };
  const Case cases[] = {
      {"[1, 2] x", "trailing characters at line 1 column 8"},
      {"", "EOF while parsing a value at line 1 column 1"},
      {"[1,]", "trailing comma at line 1 column 4"},
      {"{1:2}", "expected `\"` at line 1 column 2"},
      {"\"a\x01\"",
       "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
      {"\"\\uDC00\"", "lone leading surrogate in hex escape at line 1 column 2"},
      {"{\n\"a\"\n1}", "expected `:` at line 3 column 1"},
  };
  for (const Case& c : cases) {
    const json::ParseResult r = json::parse(c.input);
    ASSERT_FALSE(r.ok()) << c.input;
    EXPECT_EQ(r.error().describe(), c.detail);
  }
}

// ===========================================================================
// Accepted values
// ===========================================================================

json::Document parse_ok(std::string_view text) {
  // EXPECT rather than ASSERT because a helper returning a value cannot use ASSERT; the failure is
  // still recorded with its description.
  json::ParseResult r = json::parse(text);
  EXPECT_TRUE(r.ok()) << text << ": " << (r.ok() ? "" : r.error().describe());
  // On failure an empty Document is returned so the calling test goes on and fails on its own
  // checks.
  if (!r.ok()) return json::Document();
  // The rvalue overload of value() lets the Document be moved out of the result.
  return std::move(r).value();
}

// Only the field matching kind is checked: i for Int, u for UInt, d for Float, and the input text
// itself for BigInt.
TEST(JsonReaderNumbers, KindsAndValues) {
  struct Case {
    std::string input;
    Kind kind;
    int64_t i = 0;
    uint64_t u = 0;
    double d = 0.0;
  };
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  constexpr uint64_t kUMax = std::numeric_limits<uint64_t>::max();
  const Case cases[] = {
      {"0", Kind::Int, 0},
      {"-1", Kind::Int, -1},
      {" 42 \t\r\n", Kind::Int, 42},
      {"9223372036854775807", Kind::Int, kMax},
      {"-9223372036854775808", Kind::Int, kMin},
      {"9223372036854775808", Kind::UInt, 0, uint64_t{1} << 63},
      {"18446744073709551615", Kind::UInt, 0, kUMax},
      {"18446744073709551616", Kind::BigInt},
      {"-9223372036854775809", Kind::BigInt},
      {"123456789012345678901234567890", Kind::BigInt},
      {"1" + std::string(400, '0'), Kind::BigInt},
      {"1.5", Kind::Float, 0, 0, 1.5},
      {"1.0", Kind::Float, 0, 0, 1.0},
      {"1E2", Kind::Float, 0, 0, 100.0},
      {"1e+2", Kind::Float, 0, 0, 100.0},
      {"-12.5e-1", Kind::Float, 0, 0, -1.25},
      {"0.1", Kind::Float, 0, 0, 0.1},
      {"2.2250738585072011e-308", Kind::Float, 0, 0, 2.2250738585072011e-308},
      {"1.7976931348623157e308", Kind::Float, 0, 0, 1.7976931348623157e308},
      {"5e-324", Kind::Float, 0, 0, 5e-324},
      {"3e-324", Kind::Float, 0, 0, 5e-324},  // rounds up to the smallest subnormal
      {"1e-400", Kind::Float, 0, 0, 0.0},
      {"0e99999999999", Kind::Float, 0, 0, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    const json::Document doc = parse_ok(c.input);
    const json::ValueRef v = doc.root();
    ASSERT_EQ(v.kind(), c.kind);
    if (c.kind == Kind::Int) {
      EXPECT_EQ(v.as_int(), c.i);
    } else if (c.kind == Kind::UInt) {
      EXPECT_EQ(v.as_uint(), c.u);
    } else if (c.kind == Kind::BigInt) {
      // A BigInt keeps its digits as text, so number_text must equal the input character for
      // character.
      EXPECT_EQ(v.number_text(), c.input);  // every digit kept
    } else {
      // Exact == comparison: a conversion that is off by one unit in the last place fails, for
      // example on 0.1 or 2.2250738585072011e-308.
      EXPECT_EQ(v.as_float(), c.d);  // exact: rounding must be correct
    }
  }
}

// Integers within the limit, and floats however long, are read (the refused
// case is in the error table).
TEST(JsonReaderNumbers, IntegerDigitLimit) {
  struct Case {
    std::string input;
    uint64_t limit;
  };
  const Case cases[] = {
      {std::string(30, '9'), 30},        {"-" + std::string(30, '9'), 30},
      {std::string(31, '9') + ".5", 30},  // a float: no integer conversion
      {std::string(31, '9') + "e0", 30}, {std::string(5000, '9'), 0},
  };
  for (const Case& c : cases) {
    // Each case passes at its limit: a float with 31 integer digits is not counted as an integer,
    // and the 5000-digit case uses limit 0.
    const json::ParseResult r = json::parse(c.input, c.limit);
    ASSERT_TRUE(r.ok()) << c.input.substr(0, 40);
    // number_text returns the written text, not a reformatted value, for integers and floats
    // alike.
    EXPECT_EQ(r.value().root().number_text(), c.input);
  }
}

TEST(JsonReaderNumbers, NegativeZeroKeepsItsSign) {
  // "-0" is read as Float, not Int, since an integer cannot hold a negative zero.
  for (const char* text : {"-0", "-0.0", "-1e-400"}) {
    const json::Document doc = parse_ok(text);
    ASSERT_EQ(doc.root().kind(), Kind::Float) << text;
    // 0.0 == -0.0 is true, so this check alone cannot see the sign; signbit on the next line does.
    EXPECT_EQ(doc.root().as_float(), 0.0) << text;
    EXPECT_TRUE(std::signbit(doc.root().as_float())) << text;
  }
}

TEST(JsonReaderStrings, Decoding) {
  struct Case {
    std::string input;
    std::string expected;
  };
  // Raw strings leave every backslash for the parser to decode rather than the compiler.
  const Case cases[] = {
      {R"("")", ""},
      {R"("plain text")", "plain text"},
      {R"("\"\\\/\b\f\n\r\t")", "\"\\/\b\f\n\r\t"},
      {R"("\u0041\u00e9\u20AC")", "A\xC3\xA9\xE2\x82\xAC"},
      {R"("\uD834\uDD1E")", "\xF0\x9D\x84\x9E"},
      {R"("\udbff\udfff")", "\xF4\x8F\xBF\xBF"},
      {R"("a\u0000b")", "a\0b"s},
      {"\"h\xC3\xA9llo \xF0\x9F\x98\x80\x7F\"", "h\xC3\xA9llo \xF0\x9F\x98\x80\x7F"},
      {"\"\xEF\xBF\xBF\xF4\x8F\xBF\xBF\"",
       "\xEF\xBF\xBF\xF4\x8F\xBF\xBF"},  // noncharacters are fine
  };
  for (const Case& c : cases) {
    const json::Document doc = parse_ok(c.input);
    ASSERT_EQ(doc.root().kind(), Kind::String) << c.input;
    EXPECT_EQ(doc.root().as_string(), c.expected) << c.input;
  }
}

TEST(JsonReaderStructure, ArraysObjectsAndLiterals) {
  // Spaces around every token check that white space is skipped between all tokens.
  const json::Document doc =
      parse_ok(R"( { "list" : [ true , false , null , [ ] , { } ] , "s" : "x" } )");
  const json::ValueRef root = doc.root();
  ASSERT_EQ(root.kind(), Kind::Object);
  ASSERT_EQ(root.size(), 2u);
  // Members come back in written order, indexed from 0.
  EXPECT_EQ(root.member(0).key, "list");
  EXPECT_EQ(root.member(1).key, "s");
  EXPECT_EQ(root.member(1).value.as_string(), "x");
  const json::ValueRef list = root.member(0).value;
  ASSERT_EQ(list.kind(), Kind::Array);
  ASSERT_EQ(list.size(), 5u);
  EXPECT_EQ(list.element(0).kind(), Kind::Bool);
  EXPECT_TRUE(list.element(0).as_bool());
  EXPECT_EQ(list.element(1).kind(), Kind::Bool);
  EXPECT_FALSE(list.element(1).as_bool());
  EXPECT_EQ(list.element(2).kind(), Kind::Null);
  EXPECT_EQ(list.element(3).kind(), Kind::Array);
  EXPECT_EQ(list.element(3).size(), 0u);
  EXPECT_EQ(list.element(4).kind(), Kind::Object);
  EXPECT_EQ(list.element(4).size(), 0u);
}

TEST(JsonReaderStructure, RepeatedKeyTakesLastValueAtFirstPlace) {
  struct Case {
    std::string input;
    std::vector<std::pair<std::string, int64_t>> members;
  };
  // A repeated key keeps the position of its first appearance and the value of its last. For
  // {"z":1,"y":2,"z":3,"x":4,"y":5} that gives z 3, y 5, x 4.
  const Case cases[] = {
      {R"({"a":1,"b":2,"a":3})", {{"a", 3}, {"b", 2}}},
      {R"({"k":1,"k":2,"k":3})", {{"k", 3}}},
      {R"({"z":1,"y":2,"z":3,"x":4,"y":5})", {{"z", 3}, {"y", 5}, {"x", 4}}},
      {R"({"":1,"\u0061":2,"a":3,"":4})", {{"", 4}, {"a", 3}}},  // compared after decoding
      {R"({"a":1,"A":2})", {{"a", 1}, {"A", 2}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    const json::Document doc = parse_ok(c.input);
    ASSERT_EQ(doc.root().size(), c.members.size());
    for (size_t i = 0; i < c.members.size(); ++i) {
      EXPECT_EQ(doc.root().member(i).key, c.members[i].first);
      EXPECT_EQ(doc.root().member(i).value.as_int(), c.members[i].second);
    }
  }
}

TEST(JsonReaderStructure, NestingLimit) {
  auto nested_arrays = [](size_t depth) {
    return std::string(depth, '[') + std::string(depth, ']');
  };
  auto nested_objects = [](size_t depth) {
    std::string s;
    // Each level adds the 5-character prefix {"k": before the innermost 1.
    for (size_t i = 0; i < depth; ++i) s += "{\"k\":";
    s += "1";
    return s + std::string(depth, '}');
  };
  // Exactly kMaxNesting (128) open collections parse; the 129th fails.
  EXPECT_EQ(json::kMaxNesting, 128u);
  for (const std::string& ok : {nested_arrays(128), nested_objects(128)}) {
    json::ParseResult r = json::parse(ok);
    EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error().describe());
  }
  const json::Document doc = parse_ok(nested_arrays(128));
  json::ValueRef v = doc.root();
  size_t depth = 0;
  // Walks single-element arrays downward; it stops at the innermost one, which is empty and so has
  // size 0.
  while (v.kind() == Kind::Array && v.size() == 1) {
    v = v.element(0);
    ++depth;
  }
  // 127 steps down plus the empty innermost array make the 128 levels.
  EXPECT_EQ(depth + 1, 128u);  // the innermost array is empty
  const json::ParseResult too_deep = json::parse(nested_objects(129));
  ASSERT_FALSE(too_deep.ok());
  EXPECT_EQ(too_deep.error().code, ErrorCode::RECURSION_LIMIT_EXCEEDED);
  // 128 prefixes of 5 characters precede the 129th "{", so it sits at column 128*5+1 = 641.
  EXPECT_EQ(too_deep.error().column, 128u * 5 + 1);  // the 129th "{"
}

// ===========================================================================
// Conversion to a node tree
// ===========================================================================

// Test rule: strings starting with "q" need quotes.
bool quote_q(std::string_view s) {
  // The empty string is not quoted; any other text starting with 'q' is.
  return !s.empty() && s.front() == 'q';
}

// Compact rendering of a tree: P'x' plain, D'x' double-quoted, ~ Null,
// [a, b] block sequence, {k: v} block mapping (flow collections and nodes
// with metadata are marked so that a test notices them).
std::string render(const tree::Tree& t, tree::NodeId id) {
  std::string out;
  // Any node carrying metadata or a source range is flagged, so a conversion that attaches either
  // shows up in the expected strings.
  if (t.has_meta(id) || t.source_range(id)) out += "<meta>";
  switch (t.kind(id)) {
    case tree::NodeKind::Null:
      return out + "~";
    case tree::NodeKind::Alias:
      return out + "*alias";
    case tree::NodeKind::Scalar: {
      // A scalar style other than plain or double-quoted prints "?'", which matches no expected
      // string.
      out += t.style(id) == korvel::ScalarStyle::Plain          ? "P'"
             : t.style(id) == korvel::ScalarStyle::DoubleQuoted ? "D'"
                                                                : "?'";
      out += t.scalar_text(id);
      // Only the default Clip chomping prints nothing extra.
      if (t.chomping(id) != korvel::Chomping::Clip) out += "<chomp>";
      return out + "'";
    }
    case tree::NodeKind::Sequence: {
      out += t.flow_style(id) ? "flow[" : "[";
      bool first = true;
      for (tree::NodeId item : t.items(id)) {
        out += first ? "" : ", ";
        first = false;
        out += render(t, item);
      }
      return out + "]";
    }
    case tree::NodeKind::Mapping: {
      out += t.flow_style(id) ? "flow{" : "{";
      bool first = true;
      for (const tree::Pair& p : t.pairs(id)) {
        out += first ? "" : ", ";
        first = false;
        out += render(t, p.key) + ": " + render(t, p.value);
      }
      return out + "}";
    }
  }
  // Reached only for a NodeKind outside the cases above; it returns just the metadata flag, if
  // any.
  return out;
}

std::string convert(std::string_view text) {
  const json::Document doc = parse_ok(text);
  // quote_q decides the scalar style: a string or key starting with 'q' comes out double-quoted,
  // all others plain.
  const tree::Tree t = json::to_tree(doc, quote_q);
  return render(t, t.root());
}

TEST(JsonToTree, Table) {
  struct Case {
    std::string input;
    std::string expected;
  };
  const Case cases[] = {
      {"null", "~"},
      {"true", "P'true'"},
      {"false", "P'false'"},
      {"-42", "P'-42'"},
      {"9223372036854775807", "P'9223372036854775807'"},
      {"-9223372036854775808", "P'-9223372036854775808'"},
      // Numbers keep their text: it reads back as the same number.
      {"9223372036854775808", "P'9223372036854775808'"},
      {"18446744073709551615", "P'18446744073709551615'"},
      {"-9223372036854775809", "P'-9223372036854775809'"},
      {"100000000000000000000000000001", "P'100000000000000000000000000001'"},
      {"1.0", "P'1.0'"},
      {"1.50", "P'1.50'"},
      {"-0", "P'-0'"},
      {"-0.0", "P'-0.0'"},
      {"1e300", "P'1e300'"},
      {"2.5E-3", "P'2.5E-3'"},
      {"1e-400", "P'1e-400'"},
      {R"("x")", "P'x'"},
      {R"("qx")", "D'qx'"},
      {R"("")", "P''"},
      {"[]", "[]"},
      {"{}", "{}"},
      {R"([1, [null, "q"], {}])", "[P'1', [~, D'q'], {}]"},
      {R"({"b": 1, "a": [true, null, "q1", 1.0]})",
       "{P'a': [P'true', ~, D'q1', P'1.0'], P'b': P'1'}"},
      {R"({"b":1,"B":2,"\u00e9":3,"a":4,"":5,"ab":6})",
       "{P'': P'5', P'B': P'2', P'a': P'4', P'ab': P'6', P'b': P'1', P'\xC3\xA9': P'3'}"},
      {R"({"qk": "qv", "k": {"a": 1, "a": 2}})", "{P'k': {P'a': P'2'}, D'qk': D'qv'}"},
  };
  for (const Case& c : cases) EXPECT_EQ(convert(c.input), c.expected) << c.input;
}

TEST(JsonToTree, QuoteRuleSeesEveryStringAndKeyOnce) {
  std::multiset<std::string> asked;
  const json::Document doc = parse_ok(R"({"k": ["v", 1, true, null], "k2": "v"})");
  // The multiset counts every call: "v" is asked about twice, while numbers, booleans and null are
  // never passed to the rule.
  const tree::Tree t = json::to_tree(doc, [&](std::string_view s) {
    asked.emplace(s);
    return false;
  });
  EXPECT_EQ(asked, (std::multiset<std::string>{"k", "k2", "v", "v"}));
}

TEST(JsonToTree, TextsOutliveTheDocument) {
  tree::Tree t;
  {
    json::Document doc =
        parse_ok(R"({"key": "a longer string value \u00e9", "n": 123456789012345678901.5})");
    // The document is destroyed at the end of this block, so the reads below pass only if the tree
    // holds its own copies of every text.
    t = json::to_tree(doc, quote_q);
  }
  const tree::Pair p = t.pairs(t.root())[0];
  EXPECT_EQ(t.scalar_text(p.key), "key");
  EXPECT_EQ(t.scalar_text(p.value), "a longer string value \xC3\xA9");
  // A number too long for exact float conversion keeps its full written text.
  EXPECT_EQ(t.scalar_text(t.pairs(t.root())[1].value), "123456789012345678901.5");
}

TEST(JsonToTree, DeepestAcceptedNesting) {
  std::string text;
  // Even levels are arrays and odd levels are objects with key "k", for kMaxNesting levels in all.
  for (size_t i = 0; i < json::kMaxNesting; ++i) text += i % 2 ? "{\"k\":" : "[";
  text += "0";
  // Counts down from kMaxNesting-1 so that each closer matches its opener in reverse order.
  for (size_t i = json::kMaxNesting; i-- > 0;) text += i % 2 ? "}" : "]";
  const json::Document doc = parse_ok(text);
  const tree::Tree t = json::to_tree(doc, quote_q);
  tree::NodeId id = t.root();
  size_t depth = 0;
  while (t.is_collection(id)) {
    ASSERT_EQ(t.size(id), 1u);
    // Descends to the only item of a sequence or the only value of a mapping.
    id = t.kind(id) == tree::NodeKind::Sequence ? t.items(id)[0] : t.pairs(id)[0].value;
    ++depth;
  }
  // Every one of the 128 levels becomes a collection node; none is dropped or merged.
  EXPECT_EQ(depth, json::kMaxNesting);
  EXPECT_EQ(t.scalar_text(id), "0");
}

}  // namespace
