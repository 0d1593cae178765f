// Event records of a whole text: kinds, fields, positions, comment placement,
// the depth limit and failures.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "korvel/stream/event_record.h"

namespace korvel::stream {
namespace {

// One line per record: "type value style &anchor tag @line:column", the
// empty fields left out.
std::string render(const EventRecord& r) {
  // Fields follow the kind name in a fixed order, so each expected line below lists them as value,
  // style, anchor, tag and then position.
  std::string out(event_kind_name(r.kind));
  // The value goes between single quotes exactly as it is, with nothing escaped, which is why a
  // block scalar renders as 'lit\n' with its newline inside the quotes.
  if (r.value) out += " '" + *r.value + "'";
  // Only records for which record_style_name gives a style show one; in the expectations below
  // these are scalars and comments, never collection starts or ends.
  if (auto style = record_style_name(r)) out += " " + std::string(*style);
  if (r.anchor) out += " &" + *r.anchor;
  if (r.tag) out += " " + *r.tag;
  // The position is always written, so even a bare end record renders as mapping_end @1:0; lines
  // and columns count from zero, as "a: 1" puts its value at @0:3.
  out += " @" + std::to_string(r.line) + ":" + std::to_string(r.column);
  return out;
}

// The default limit of 1000 is far above any case here. A failure becomes a non-fatal expectation
// naming the text and returns an empty list, so the caller's comparison fails as well instead of
// reading value() from an error.
std::vector<std::string> rendered(std::string_view text, uint64_t max_depth = 1000) {
  auto result = collect_event_records(text, max_depth);
  EXPECT_TRUE(result.ok()) << text;
  std::vector<std::string> out;
  if (!result.ok()) return out;
  for (const EventRecord& r : result.value()) out.push_back(render(r));
  return out;
}

// Records between document_start and document_end, stream records left out.
std::vector<std::string> body(std::string_view text) {
  // Filtering on the rendered prefix works because render puts the kind name first; what remains
  // are the records inside the document.
  std::vector<std::string> all = rendered(text);
  std::vector<std::string> out;
  for (const std::string& line : all) {
    if (line.starts_with("stream_") || line.starts_with("document_")) continue;
    out.push_back(line);
  }
  return out;
}

// End records sit after the last line even without a final newline: "a: 1" is one line, yet
// mapping_end, document_end and stream_end all take @1:0.
TEST(EventRecords, MappingGivesEveryKindWithPositions) {
  EXPECT_EQ(rendered("a: 1"), (std::vector<std::string>{
                                  "stream_start @0:0",
                                  "document_start @0:0",
                                  "mapping_start @0:0",
                                  "scalar 'a' plain @0:0",
                                  "scalar '1' plain @0:3",
                                  "mapping_end @1:0",
                                  "document_end @1:0",
                                  "stream_end @1:0",
                              }));
}

struct BodyCase {
  const char* text;
  std::vector<std::string> records;
};

// Each case compares the body records of its text with the listed lines.
class EventRecordBodies : public testing::TestWithParam<BodyCase> {};

TEST_P(EventRecordBodies, Records) {
  EXPECT_EQ(body(GetParam().text), GetParam().records) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EventRecordBodies,
    testing::Values(
        // Anchors and aliases carry the names written in the text.
        BodyCase{"x: &a 1\ny: *a",
                 {"mapping_start @0:0", "scalar 'x' plain @0:0", "scalar '1' plain &a @0:3",
                  "scalar 'y' plain @1:0", "alias 'a' @1:3", "mapping_end @2:0"}},
        BodyCase{"&a [1]",
                 {"sequence_start &a @0:0", "scalar '1' plain @0:4", "sequence_end @0:5"}},
        // Tags in their text form.
        BodyCase{"!!str x", {"scalar 'x' plain !!str @0:0"}},
        BodyCase{"!loc {}", {"mapping_start !loc @0:0", "mapping_end @0:6"}},
        BodyCase{"!<tag:x> y", {"scalar 'y' plain !<tag:x> @0:0"}},
        // Every scalar style.
        BodyCase{"['a', \"b\", c]",
                 {"sequence_start @0:0", "scalar 'a' single_quoted @0:1",
                  "scalar 'b' double_quoted @0:6", "scalar 'c' plain @0:11", "sequence_end @0:12"}},
        BodyCase{"- |\n  lit\n- >\n  fold\n",
                 {"sequence_start @0:0", "scalar 'lit\n' literal @0:2",
                  "scalar 'fold\n' folded @2:2", "sequence_end @4:0"}},
        // An inline comment comes at once, where it stands.
        BodyCase{"a: 1 # note",
                 {"mapping_start @0:0", "scalar 'a' plain @0:0", "scalar '1' plain @0:3",
                  "comment 'note' inline @0:5", "mapping_end @1:0"}},
        // A standalone comment waits for the next record that is not a
        // scalar and takes its position.
        BodyCase{"a: 1\n# note\nb: 2",
                 {"mapping_start @0:0", "scalar 'a' plain @0:0", "scalar '1' plain @0:3",
                  "scalar 'b' plain @2:0", "scalar '2' plain @2:3",
                  "comment 'note' standalone @3:0", "mapping_end @3:0"}},
        BodyCase{"- a\n# before\n- [b]",
                 {"sequence_start @0:0", "scalar 'a' plain @0:2",
                  "comment 'before' standalone @2:2", "sequence_start @2:2",
                  "scalar 'b' plain @2:3", "sequence_end @2:4", "sequence_end @3:0"}},
        // Of two standalone comments with nothing between, the second stays.
        BodyCase{"a: 1\n# first\n# second\nb: 2",
                 {"mapping_start @0:0", "scalar 'a' plain @0:0", "scalar '1' plain @0:3",
                  "scalar 'b' plain @3:0", "scalar '2' plain @3:3",
                  "comment 'second' standalone @4:0", "mapping_end @4:0"}}));

// When no later collection record follows, a standalone comment is placed just before document_end
// and takes its position, here the start of the line after the comment, @2:0.
TEST(EventRecords, StandaloneCommentBeforeStreamEndOrNextDocument) {
  EXPECT_EQ(rendered("a\n# tail\n"), (std::vector<std::string>{
                                         "stream_start @0:0",
                                         "document_start @0:0",
                                         "scalar 'a' plain @0:0",
                                         "comment 'tail' standalone @2:0",
                                         "document_end @2:0",
                                         "stream_end @2:0",
                                     }));
}

// Each of these texts yields an empty list, without even stream_start or stream_end.
TEST(EventRecords, BlankTextGivesNoRecords) {
  for (const char* text : {"", "   ", "\n\t \n", "\xe3\x80\x80"}) {
    auto result = collect_event_records(text, 1000);
    ASSERT_TRUE(result.ok()) << text;
    EXPECT_TRUE(result.value().empty()) << text;
  }
}

// exceeded says whether collect_event_records must fail with MaxDepthExceeded at this max_depth.
struct DepthCase {
  const char* text;
  uint64_t max_depth;
  bool exceeded;
};

// In these cases only collections count toward depth. A lone scalar passes with limit 0, while []
// fails it. "a: [1]" needs 2, one for the mapping and one for the sequence. Siblings do not add
// up, so [[], []] fits in 2, while [[[]]], three deep, does not.
TEST(EventRecords, DepthLimit) {
  const DepthCase cases[] = {
      {"a: [1]", 1, true}, {"a: [1]", 2, false},   {"x", 0, false},
      {"[]", 0, true},     {"[[], []]", 2, false}, {"[[[]]]", 2, true},
  };
  for (const DepthCase& c : cases) {
    auto result = collect_event_records(c.text, c.max_depth);
    if (c.exceeded) {
      ASSERT_FALSE(result.ok()) << c.text;
      EXPECT_EQ(result.error().kind, tree::CoreError::Kind::MaxDepthExceeded) << c.text;
      // The error carries the limit it was given, not the depth that was reached.
      EXPECT_EQ(result.error().max_depth, c.max_depth);
    } else {
      EXPECT_TRUE(result.ok()) << c.text << " depth " << c.max_depth;
    }
  }
}

// Both texts end inside an open flow sequence, and the second also nests deeper than the limit of
// 1. The result is still the parse error, so reaching the end of input inside the sequence is
// reported ahead of the depth failure.
TEST(EventRecords, ParseFailureWinsOverDepth) {
  for (const char* text : {"[1, 2", "[[[1]]"}) {
    auto result = collect_event_records(text, 1);
    ASSERT_FALSE(result.ok()) << text;
    EXPECT_EQ(result.error().kind, tree::CoreError::Kind::Parse) << text;
    EXPECT_EQ(result.error().code(), parser::ErrorCode::EOF_IN_FLOW_SEQUENCE) << text;
  }
}

}  // namespace
}  // namespace korvel::stream
