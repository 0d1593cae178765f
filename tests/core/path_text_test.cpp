// Paths written as text: what each form names, and where a malformed one is
// reported.
#include "korvel/edit/path_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using korvel::edit::parse_path_text;
using korvel::edit::Path;
using korvel::edit::PathSegment;

// Tests parse_path_text, which reads dotted and bracketed text into a Path. Accepted texts are
// compared with segments built by the local k and i helpers, and refused texts with the whole
// message that error().message builds around the original text. The cases cover quoted keys and
// their escapes, bare numbers read as keys, leading zeros, both 64-bit index limits and UTF-8
// keys. For each kind of malformation, the refusals check which column, counted in characters, the
// message names.
PathSegment k(std::string text) {
  return PathSegment::make_key(std::move(text));
}
PathSegment i(int64_t index) {
  return PathSegment::make_index(index);
}

// An input text and the Path it must parse to, compared whole with ==.
struct Parsed {
  std::string text;
  Path path;
};

TEST(PathText, NamesTheSegments) {
  const std::vector<Parsed> cases = {
      {"", {}},
      {"a", {k("a")}},
      {"a.b[0].c", {k("a"), k("b"), i(0), k("c")}},
      {"items[-1]", {k("items"), i(-1)}},
      {"[0].name", {i(0), k("name")}},
      {"[1][2]", {i(1), i(2)}},
      {"m[007]", {k("m"), i(7)}},
      // Only brackets make an index: a bare number is a key.
      {"a.0", {k("a"), k("0")}},
      {"0", {k("0")}},
      {"-1", {k("-1")}},
      {R"(metadata.labels."app.kubernetes.io/name")",
       {k("metadata"), k("labels"), k("app.kubernetes.io/name")}},
      {R"("a[0]"."b]")", {k("a[0]"), k("b]")}},
      {R"("say \"hi\"")", {k("say \"hi\"")}},
      {R"("back\\slash")", {k("back\\slash")}},
      {R"("")", {k("")}},
      {R"(a."")", {k("a"), k("")}},
      // Bare keys keep every other character as written.
      {"my key.x-y/z:1", {k("my key"), k("x-y/z:1")}},
      {"caf\xc3\xa9.\xe2\x82\xac", {k("caf\xc3\xa9"), k("\xe2\x82\xac")}},
      {"n[9223372036854775807]", {k("n"), i(9223372036854775807LL)}},
      {"n[-9223372036854775808]", {k("n"), i(INT64_MIN)}},
  };
  for (const Parsed& c : cases) {
    auto parsed = parse_path_text(c.text);
    // ASSERT stops at the first failure, so value() is never read from a failed parse; message
    // takes the text because the message quotes it.
    ASSERT_TRUE(parsed.ok()) << c.text << ": " << parsed.error().message(c.text);
    EXPECT_EQ(parsed.value(), c.path) << c.text;
  }
}

// The input text and the full message expected for it, column included.
struct Refused {
  std::string text;
  std::string message;
};

TEST(PathText, RefusesMalformedTextNamingTheColumn) {
  // Columns start at 1 and name where the problem lies: in "a..b" the empty key is at column 3,
  // "a." reports column 3 just past the end, "a[1" points at the unclosed '[' at column 2, and an
  // overflowing index points at its first digit.
  const std::vector<Refused> cases = {
      {"a..b", "invalid path 'a..b' at column 3: empty key (write \"\" for a key that is empty)"},
      {".a", "invalid path '.a' at column 1: empty key (write \"\" for a key that is empty)"},
      {"a.", "invalid path 'a.' at column 3: empty key (write \"\" for a key that is empty)"},
      {"a.[0]", "invalid path 'a.[0]' at column 3: empty key (write \"\" for a key that is empty)"},
      {R"(a."b)", "invalid path 'a.\"b' at column 3: '\"' without its closing '\"'"},
      {R"("a\")", "invalid path '\"a\\\"' at column 1: '\"' without its closing '\"'"},
      {R"("a\n")",
       "invalid path '\"a\\n\"' at column 3: unknown escape (only \\\" and \\\\ are escapes)"},
      {R"(a"b)",
       "invalid path 'a\"b' at column 2: '\"' inside an unquoted key (quote the whole key)"},
      {"a]", "invalid path 'a]' at column 2: ']' without its '['"},
      {"a[0]]", "invalid path 'a[0]]' at column 5: ']' without its '['"},
      {R"("a"b)", "invalid path '\"a\"b' at column 4: expected '.' or '[' after a segment"},
      {"a[0]b", "invalid path 'a[0]b' at column 5: expected '.' or '[' after a segment"},
      {"a[]", "invalid path 'a[]' at column 3: an index is decimal digits after an optional '-'"},
      {"a[x]", "invalid path 'a[x]' at column 3: an index is decimal digits after an optional '-'"},
      {"a[-]", "invalid path 'a[-]' at column 4: an index is decimal digits after an optional '-'"},
      {"a[ 1]",
       "invalid path 'a[ 1]' at column 3: an index is decimal digits after an optional '-'"},
      {"a[1", "invalid path 'a[1' at column 2: '[' without its ']'"},
      {"a[9223372036854775808]",
       "invalid path 'a[9223372036854775808]' at column 3: index outside the 64-bit range"},
      // Columns count characters, not bytes.
      {"\xc3\xa9\xc3\xa9..x",
       "invalid path '\xc3\xa9\xc3\xa9..x' at column 4: empty key (write \"\" for a key that is "
       "empty)"},
      {"ab\xff", "invalid path 'ab\xff' at column 3: not valid UTF-8"},
  };
  for (const Refused& c : cases) {
    auto parsed = parse_path_text(c.text);
    ASSERT_FALSE(parsed.ok()) << c.text;
    // The message is rebuilt from the original text, which it quotes as given, invalid UTF-8 bytes
    // included.
    EXPECT_EQ(parsed.error().message(c.text), c.message);
  }
}

}  // namespace
