// Tree builds from YAML text through the parser (build_document /
// build_documents). Dumps use the notation of builder_script_test.cpp.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "builder_script.h"
#include "korvel/common/text_position.h"
#include "korvel/tree/build.h"
#include "korvel/tree/tree.h"

namespace {

using korvel::testing::dump;
using korvel::tree::build_document;
using korvel::tree::build_documents;
using korvel::tree::CoreError;
using korvel::tree::LoadOptions;
using korvel::tree::SourceRange;

struct TextCase {
  const char* name;
  const char* yaml;
  const char* expected;  // dump, or "error:<kind>:<detail>"
};

std::string outcome(const korvel::tree::CoreResult<korvel::tree::Tree>& r) {
  if (r.ok()) return dump(r.value());
  const CoreError& e = r.error();
  switch (e.kind) {
    case CoreError::Kind::Parse:
      return "error:parse:" + e.parser_error.describe();
    case CoreError::Kind::DuplicateKey:
      return "error:dup:" + e.key;
    case CoreError::Kind::MaxDepthExceeded:
      return "error:depth:" + std::to_string(e.max_depth);
  }
  return "";
}

class BuildTextTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(BuildTextTest, Builds) {
  EXPECT_EQ(outcome(build_document(std::string_view(GetParam().yaml), LoadOptions{})),
            GetParam().expected);
}

using korvel::testing::CaseName;

INSTANTIATE_TEST_SUITE_P(
    BuildText, BuildTextTest,
    ::testing::Values(
        TextCase{"empty", "", "~null"}, TextCase{"blank", "  \n", "~null"},
        TextCase{"comment_only", "# only\n", "~null"},
        TextCase{"styles_are_one_key", "a: 1\n'a': 2", "error:dup:a"},
        TextCase{"null_like_keys", "~: 1\n~: 2", "B{~: 2}"},
        TextCase{"inline_comment", "a: 1  # one", "B{a: 1 #i(one)}"},
        TextCase{"comment_on_key", "a:  # note\n  b: 1", "B{a #i(note): B{b: 1}}"},
        TextCase{"lead_and_tail", "k0: x\n# lead\nk: v  # tail",
                 "B{k0: x, k #c(lead): v #i(tail)}"},
        TextCase{"flow_sequence_comment", "[  # c\n  1\n]", "[1] #i(c)"},
        TextCase{"chomping", "- |2-\n   a\n- |+\n a\n\n- >\n a\n", "B[|- a, |+a\\n\\n, >a\\n]"},
        TextCase{"tags", "!!str a: !foo b\n? !<x> c\n: d", "B{<!!str> a: <!foo> b, <!<x>> c: d}"},
        TextCase{"merge", "b: &b {x: 1, y: 2}\nc:\n  y: 3\n  <<: *b",
                 "B{b: &b {x: 1, y: 2}, c: B{x: 1, y: 3}}"},
        TextCase{"depth", "[[1]]", "[[1]]"},
        TextCase{"parse_error", "a: 'x", "error:parse:unclosed quote at char 3 line 1 column 3"}),
    CaseName());

// Keys are the same key when they load as the same Python key: a scalar's
// text, a collection's flow text, an alias key the key its anchor names.
// Each text is refused; with duplicates allowed the later pair takes the
// first one's place.
TEST(BuildText, KeysAreTheSameWhenTheyLoadAsTheSameKey) {
  struct Case {
    const char* yaml;
    const char* refused;  // the duplicate key named, or null when none
    const char* allowed;  // the tree with duplicates allowed
  };
  const Case cases[] = {
      {"? [a] # c\n: 1\n? [a]\n: 2\n", "[a]", "B{[a]: 2}"},
      {"? [a]\n: 1\n? ['a']\n: 2\n", "[a]", "B{['a']: 2}"},
      {"? - a\n: 1\n? [a]\n: 2\n", "[a]", "B{[a]: 2}"},
      {"? {x: 0x1}\n: 1\n? {'x': 1}\n: 2\n", "{x: 1}", "B{{'x': 1}: 2}"},
      {"'[a]': 1\n? [a]\n: 2\n", "[a]", "B{[a]: 2}"},
      {"? [a]\n: 1\n'[a]': 2\n", "[a]", "B{'[a]': 2}"},
      {"? # lala\n - seq1~\n: # lala\n - x\n? # lala\n - seq1~\n:\n", "[seq1~]",
       "B{B[seq1~]: } #i(lala)"},
      {"? \n  - seq1\n  # lala\n: 1\n? \n  - seq1\n: 2\n", "[seq1]", "B{B[seq1]: 2}"},
      {"k: &b b\n*b : 1\nb: 2\n", "b", "B{k: &b b, b: 2}"},
      {"&a b: &b b\n*b : *a\n", "b", "B{&b b: &a b}"},
      {"k: &b [b]\n? *b\n: 1\n? [b]\n: 2\n", "[b]", "B{k: &b [b], [b]: 2}"},
      // The alias names the anchor as the text reads at the key.
      {"&x a: 1\n*x : &x b\n", "a", "B{&x a: &x b}"},
      // Keys nested in keys compare the same way.
      {"? [{[a]: 1, ['a']: 2}]\n: v\n", "[a]", "B{[{['a']: 2}]: v}"},
      // Different Python keys.
      {"k: &b b\n*b : 1\n", nullptr, "B{k: &b b, *b: 1}"},
      {"? [1]\n: 1\n? ['1']\n: 2\n", nullptr, "B{[1]: 1, ['1']: 2}"},
      {"? [a]\n: 1\n? {a: }\n: 2\n", nullptr, "B{[a]: 1, {a: }: 2}"},
      // An alias naming the collection around it: unlike any other key, but
      // one more alias naming it.
      {"&m {*m : 1, a: 2}", nullptr, "&m {*m: 1, a: 2}"},
      {"&m {*m : 1, *m : 2}", "*m", "&m {*m: 2}"},
      // Null-like keys override without error, an alias naming one too.
      {"&n ~: 1\n*n : 2\n", nullptr, "B{&n ~: 2}"},
  };
  LoadOptions allow;
  allow.allow_duplicate_keys = true;
  for (const Case& c : cases) {
    auto refused = build_document(std::string_view(c.yaml), LoadOptions{});
    if (c.refused != nullptr) {
      EXPECT_EQ(outcome(refused), std::string("error:dup:") + c.refused) << c.yaml;
    } else {
      EXPECT_TRUE(refused.ok()) << c.yaml;
    }
    EXPECT_EQ(outcome(build_document(std::string_view(c.yaml), allow)), c.allowed) << c.yaml;
  }
}

// The parser's failure reaches the caller as data: its code and position,
// from both entry operations.
TEST(BuildText, ParseFailureKeepsCodeAndPosition) {
  auto check = [](const CoreError& e, uint64_t offset, const char* described) {
    EXPECT_EQ(e.kind, CoreError::Kind::Parse);
    EXPECT_EQ(e.source, CoreError::ParseSource::Parser);
    EXPECT_EQ(e.code(), korvel::parser::ErrorCode::UNCLOSED_QUOTE);
    EXPECT_EQ(e.offset(), offset);
    EXPECT_EQ(e.parser_error.describe(), described);
  };
  auto one = build_document(std::string_view("a: 'x"), LoadOptions{});
  ASSERT_FALSE(one.ok());
  check(one.error(), 3, "unclosed quote at char 3 line 1 column 3");
  auto all = build_documents(std::string_view("a: 1\n---\nb: 'x"), LoadOptions{});
  ASSERT_FALSE(all.ok());
  check(all.error(), 12, "unclosed quote at char 12 line 3 column 3");
}

TEST(BuildText, DepthLimits) {
  auto nested = [](size_t n) { return std::string(n, '[') + std::string(n, ']'); };
  LoadOptions o;
  EXPECT_TRUE(build_document(std::string_view(nested(1000)), o).ok());
  auto refused = build_document(std::string_view(nested(1001)), o);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().kind, CoreError::Kind::MaxDepthExceeded);
  o.max_depth = 0;
  EXPECT_EQ(outcome(build_document(std::string_view("x"), o)), "x");
  EXPECT_EQ(outcome(build_document(std::string_view("[]"), o)), "error:depth:0");
}

TEST(BuildText, RangesAreByteOffsets) {
  // "é" is two bytes.
  auto r = build_document(std::string_view("é: [ü, x]\nk: v\n"), LoadOptions{});
  ASSERT_TRUE(r.ok());
  const auto& t = r.value();
  auto pairs = t.pairs(t.root());
  EXPECT_EQ(t.source_range(pairs[0].key), (SourceRange{0, 2}));
  EXPECT_EQ(t.source_range(pairs[0].value), (SourceRange{4, 11}));
  EXPECT_EQ(t.source_range(t.root()), (SourceRange{0, 16}));
}

TEST(BuildText, Documents) {
  auto docs = build_documents(std::string_view("key: v\n---\nother: 1"), LoadOptions{});
  ASSERT_TRUE(docs.ok());
  ASSERT_EQ(docs.value().size(), 2u);
  EXPECT_EQ(dump(docs.value()[0]), "B{key: v}");
  EXPECT_EQ(dump(docs.value()[1]), "B{other: 1}");
  EXPECT_EQ(docs.value()[1].source_range(docs.value()[1].root())->start, 11u);
  EXPECT_TRUE(build_documents(std::string_view(" \n"), LoadOptions{}).value().empty());
  auto comment = build_documents(std::string_view("# c"), LoadOptions{});
  ASSERT_EQ(comment.value().size(), 1u);
  EXPECT_EQ(dump(comment.value()[0]), "~null");
}

}  // namespace

// A plain decimal integer with more significant digits than the limit fails
// the build at its position; other bases, other styles, tags, texts that are
// not integers and integers within the limit build.
struct DigitLimitCase {
  const char* name;
  std::string yaml;
  korvel::schema::BuiltinSchema schema;
  const char* error;  // the failure's text, or null when the build succeeds
};

class IntegerDigitLimitTest : public ::testing::TestWithParam<DigitLimitCase> {};

TEST_P(IntegerDigitLimitTest, RefusesOnlyLongDecimalIntegers) {
  const DigitLimitCase& c = GetParam();
  LoadOptions options;
  options.schema = c.schema;
  options.max_integer_digits = 30;
  auto built = build_document(std::string_view(c.yaml), options);
  if (c.error == nullptr) {
    EXPECT_TRUE(built.ok()) << built.error().detail;
    return;
  }
  ASSERT_FALSE(built.ok());
  EXPECT_EQ(built.error().kind, CoreError::Kind::Parse);
  EXPECT_EQ(built.error().source, CoreError::ParseSource::Value);
  const korvel::parser::Mark& at = built.error().parser_error.mark;
  const korvel::TextPosition position{at.index, at.line, at.column};
  EXPECT_EQ(built.error().detail + " " + position.describe(), c.error);
}

using korvel::schema::BuiltinSchema;
constexpr BuiltinSchema kCore = BuiltinSchema::Core;
constexpr BuiltinSchema kJson = BuiltinSchema::Json;
constexpr BuiltinSchema kFailsafe = BuiltinSchema::Failsafe;
const std::string k30(30, '9');
const std::string k31(31, '9');

INSTANTIATE_TEST_SUITE_P(
    BuildText, IntegerDigitLimitTest,
    ::testing::Values(
        DigitLimitCase{"at_limit", "a: -" + k30, kCore, nullptr},
        DigitLimitCase{"leading_zeros_do_not_count", "a: +000" + k30, kCore, nullptr},
        DigitLimitCase{"beyond_limit", "a: [1,\n  -" + k31 + "]", kCore,
                       "integer of 31 digits exceeds the limit of 30 digits for integer string "
                       "conversion at char 9 line 2 column 2"},
        DigitLimitCase{"json_schema", "- " + k31, kJson,
                       "integer of 31 digits exceeds the limit of 30 digits for integer string "
                       "conversion at char 2 line 1 column 2"},
        DigitLimitCase{"hex_has_no_limit", "0x" + std::string(100, 'f'), kCore, nullptr},
        DigitLimitCase{"octal_has_no_limit", "0o" + std::string(100, '7'), kCore, nullptr},
        DigitLimitCase{"float", k31 + ".5", kCore, nullptr},
        DigitLimitCase{"quoted", "'" + k31 + "'", kCore, nullptr},
        DigitLimitCase{"tagged", "!!str " + k31, kCore, nullptr},
        DigitLimitCase{"failsafe", k31, kFailsafe, nullptr},
        DigitLimitCase{"not_a_number", k31 + "x", kCore, nullptr}),
    CaseName());
