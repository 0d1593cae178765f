// Failure reports: the place as pos/lineno/colno, and the note that shows the
// source line with a caret and, where it helps, where a construct opened.
#include "korvel/diagnostics/error_report.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "diagnostics/source_excerpt.h"
#include "korvel/parser/parser.h"
#include "korvel/tree/build.h"

namespace korvel::diagnostics {
namespace {

using namespace std::string_view_literals;

std::string excerpt(std::string_view text, uint64_t offset, std::string_view hint = {}) {
  std::string out;
  append_excerpt(out, ExcerptPlace{text, offset, 7, hint}, 1);
  return out;
}

TEST(SourceExcerpt, ShowsEachCharacterInTheCellsItTakes) {
  struct Case {
    const char* name;
    std::string_view text;
    uint64_t offset;
    std::string_view expected;
  };
  const std::string long_line = std::string(200, 'x') + "!" + std::string(200, 'y');
  const std::string window = " 7 | \u2026" + std::string(50, 'x') + "!" + std::string(49, 'y') +
                             "\u2026\n   |  " + std::string(50, ' ') + "^\n";
  const Case cases[] = {
      {"plain", "a: 1\nb: [\n", 8, " 7 | b: [\n   |    ^\n"},
      // A tab stays a tab under itself, so the caret lines up in a terminal.
      {"tab", "a:\n\tb: 1\n", 4, " 7 | \tb: 1\n   | \t^\n"},
      {"crlf", "a: 1\r\nbb: 2\r\n", 8, " 7 | bb: 2\n   |   ^\n"},
      {"lone cr", "a: 1\rbb: 2", 7, " 7 | bb: 2\n   |   ^\n"},
      // Wide characters take two cells; the caret moves by two.
      {"wide", "名前: \"値\n", 8, " 7 | 名前: \"値\n   |       ^\n"},
      {"control and ill-formed bytes", "a\x01\xff: x", 5, " 7 | a\uFFFD\uFFFD: x\n   |      ^\n"},
      {"at the line's end", "ab\ncd", 2, " 7 | ab\n   |   ^\n"},
      {"past the text's end", "ab\n", 9, " 7 | \n   | ^\n"},
      {"empty text", "", 0, " 7 | \n   | ^\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(excerpt(c.text, c.offset), c.expected) << c.name;
  }
  EXPECT_EQ(excerpt(long_line, 200), window);
  EXPECT_EQ(excerpt("a: *x", 3, "no anchor"), " 7 | a: *x\n   |    ^ no anchor\n");
}

std::string note_of(std::string_view text) {
  auto built = tree::build_documents(text, tree::LoadOptions{});
  EXPECT_FALSE(built.ok()) << text;
  if (built.ok()) return {};
  SourceText source{text};
  return report_core_error(built.error(), &source).note;
}

TEST(ErrorReport, NotesPointWhereTheMistakeWasMade) {
  struct Case {
    std::string_view text;
    std::string_view note;
  };
  const Case cases[] = {
      {"a: \"hello\nb: 2\n", " 2 | b: 2\n   | ^\n 1 | a: \"hello\n   |    ^ the quote opened here"},
      {"a: 'hello\n", " 1 | a: 'hello\n   |    ^ the quote opened here"},
      {"a: [1, 2\nb: 3\n", " 2 | b: 3\n   | ^\n 1 | a: [1, 2\n   |    ^ the bracket opened here"},
      {"a: {x: [1]\n", " 2 | \n   | ^\n 1 | a: {x: [1]\n   |    ^ the brace opened here"},
      // The innermost open collection is the one named.
      {"[1, {a: [2, 3]\n", " 2 | \n   | ^\n 1 | [1, {a: [2, 3]\n   |     ^ the brace opened here"},
      {"{a: 1 b: 2}\n", " 1 | {a: 1 b: 2}\n   |        ^\n   | ^ the brace opened here"},
      {"a: *base\n", " 1 | a: *base\n   |    ^ no anchor `base` before this alias"},
      {"a: 1\nb: 2\na: 3\n", " 3 | a: 3\n   | ^\n 1 | a: 1\n   | ^ first defined here"},
      // The gutter is as wide as the widest line number shown.
      {"a: 1\n\n\n\n\n\n\n\n\n\na: 2\n",
       " 11 | a: 2\n    | ^\n  1 | a: 1\n    | ^ first defined here"},
      {"a:\n\tb: 1\n", " 2 | \tb: 1\n   | \t^\n   | ^ a tab indents this line"},
      {"a: \"x\\qy\"\n", " 1 | a: \"x\\qy\"\n   |      ^ `\\q` is not an escape sequence"},
      {"a: \"\\é\"\n", " 1 | a: \"\\é\"\n   |     ^ `\\é` is not an escape sequence"},
  };
  for (const Case& c : cases) EXPECT_EQ(note_of(c.text), c.note) << c.text;
}

TEST(ErrorReport, PlacesCountFromOneLikePythonsJsonDecoder) {
  std::string_view text = "k: v\nlist: [1,\n  2\nz: 1\n";
  auto built = tree::build_documents(text, tree::LoadOptions{});
  ASSERT_FALSE(built.ok());
  const parser::Mark& mark = built.error().parser_error.mark;
  SourceText source{text};
  ErrorReport report = report_core_error(built.error(), &source);
  ASSERT_TRUE(report.place);
  EXPECT_EQ(*report.place, (ErrorPlace{mark.index, mark.line, mark.column + 1}));
  // Without the text the place is still known; the note is not.
  ErrorReport bare = report_core_error(built.error(), nullptr);
  EXPECT_EQ(bare.place, report.place);
  EXPECT_EQ(bare.note, "");
}

TEST(ErrorReport, APieceOfTheInputShowsWholeInputPlaces) {
  // The second document alone, as a reader of documents one at a time holds
  // it: 9 bytes, 9 characters and 2 lines into the input.
  std::string_view piece = "---\nx: 1\nx: 2\n";
  auto built = tree::build_documents(piece, tree::LoadOptions{});
  ASSERT_FALSE(built.ok());
  tree::CoreError error = built.error();
  *error.key_offset += 9;
  *error.first_key_offset += 9;
  SourceText source{piece, {9, 9, 2}};
  ErrorReport report = report_core_error(error, &source);
  ASSERT_TRUE(report.place);
  EXPECT_EQ(*report.place, (ErrorPlace{9 + 9, 5, 1}));
  EXPECT_EQ(report.note, " 5 | x: 2\n   | ^\n 4 | x: 1\n   | ^ first defined here");
}

TEST(ErrorReport, FailuresWithoutAPlaceHaveNone) {
  SourceText source{"a: 1\n"};
  EXPECT_FALSE(report_core_error(tree::CoreError::max_depth_exceeded(3), &source).place);
  EXPECT_FALSE(report_core_error(tree::CoreError::parse("a reader failed"), &source).place);
  EXPECT_FALSE(report_core_error(tree::CoreError::duplicate_key("a"), &source).place);
}

}  // namespace
}  // namespace korvel::diagnostics
