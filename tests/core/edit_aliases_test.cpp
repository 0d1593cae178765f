// Anchor names an edit may write, and the core's own refusal of the others
// (the binding refuses them first, with the message checked in Python).
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "edit_fixtures.h"
#include "korvel/edit/anchor_name.h"
#include "korvel/edit/metadata.h"

namespace {

using korvel::edit::AnchorNameFault;
using korvel::edit::check_anchor_name;

// The expected code point is 0 when there is no fault, or when the fault, such as empty input or a
// cut-short sequence, has no single character to name. Where a name holds more than one fault,
// only the first one reached is reported, as "a b\n" and "a\nb c" show.
TEST(AnchorNames, FirstFaultAndItsCharacter) {
  const struct {
    std::string name;
    std::optional<AnchorNameFault> fault;
    uint32_t code_point;
  } cases[] = {
      {"base-config", std::nullopt, 0},
      {"x:y&z*'\"!|>#", std::nullopt, 0},
      {"\xC3\xA9", std::nullopt, 0},        // é
      {"x\xE2\x80\x8By", std::nullopt, 0},  // a zero-width space is no white space
      {"", AnchorNameFault::Empty, 0},
      {"a\xC3", AnchorNameFault::NotUtf8, 0},  // cut short
      {"a b\n", AnchorNameFault::WhiteSpace, 0x20},
      {"a\nb c", AnchorNameFault::LineBreak, 0x0A},
      {"a\xC2\x85", AnchorNameFault::LineBreak, 0x85},
      {"a\xC2\xA0", AnchorNameFault::WhiteSpace, 0xA0},
      {"a}", AnchorNameFault::FlowIndicator, '}'},
      {"a\x7F", AnchorNameFault::Unprintable, 0x7F},
      {"a\xEF\xBF\xBE", AnchorNameFault::Unprintable, 0xFFFE},
  };
  for (const auto& c : cases) {
    auto problem = check_anchor_name(c.name);
    // This stops a case whose presence differs, before problem is read when it might be empty.
    ASSERT_EQ(problem.has_value(), c.fault.has_value()) << c.name;
    if (!problem) continue;
    EXPECT_EQ(problem->fault, *c.fault) << c.name;
    EXPECT_EQ(problem->code_point, c.code_point) << c.name;
  }
}

TEST(AnchorNames, TheCoreRefusesABadNameAndChangesNothing) {
  const std::string source = "a: 1\nb: 2\n";
  auto doc = korvel::testing::open_document(source);
  korvel::edit::MetadataChange change;
  change.kind = korvel::edit::MetadataChange::Kind::SetAnchor;
  // The line break in this anchor would put a new key line into the written text.
  change.text = "x\nevil: 1";
  auto error = korvel::edit::set_metadata(doc, {korvel::testing::k("a")}, change);
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->text(), "edit-error");
  EXPECT_EQ(doc.revision(), 0u);
  EXPECT_FALSE(doc.dirty());
  EXPECT_FALSE(doc.splice().has_value());
  // A refused anchor leaves the revision, the dirty flag, the splice state and the source text
  // exactly as they were opened.
  EXPECT_EQ(doc.source()->view(), source);
}

}  // namespace
