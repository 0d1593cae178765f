/*
 * Reads a scalar whose standard tag fixes its type through the schema, and raises a translated
 * YAML parse error when the text does not fit that type. `tagged_scalar_value` is the entry point.
 * On failure, `raise_unreadable` builds the message from a quoted excerpt of the text made by
 * `quoted_excerpt`, and adds the position and an error report when both are known.
 */
#include "convert/tagged_scalar.h"

#include <string>

#include "binding/error_report.h"
#include "binding/exceptions.h"
#include "korvel/common/text_position.h"
#include "korvel/i18n/translate.h"
#include "korvel/schema/standard_tag.h"

namespace korvel::py {

namespace {

// Long texts are cut: the position says where the rest is.
constexpr size_t kShownBytes = 40;

std::string quoted_excerpt(std::string_view text) {
  bool cut = text.size() > kShownBytes;
  if (cut) {
    // Steps back over UTF-8 continuation bytes (10xxxxxx) at the cut point, so a multi-byte
    // character straddling byte 40 is dropped whole rather than split.
    size_t end = kShownBytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    text = text.substr(0, end);
  }
  std::string out = "\"";
  for (char c : text) {
    // Escapes let the excerpt read back as one double-quoted string.
    if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\r') {
      out += "\\r";
    } else {
      out.push_back(c);
    }
  }
  // The ellipsis sits inside the quotes to mark a cut text.
  out += cut ? "...\"" : "\"";
  return out;
}

[[noreturn]] void raise_unreadable(const tree::Tree& tree, tree::NodeId id,
                                   const tree::TagView& tag, const SourceText& positions) {
  std::string message = "YAML parse error: the text " + quoted_excerpt(tree.scalar_text(id)) +
                        " is not a valid " + tag.text();
  std::optional<tree::SourceRange> range = tree.source_range(id);
  diagnostics::ErrorReport report;
  // The tree's ranges count in its own text, which may be a piece.
  const uint64_t offset = range ? positions.start.offset + range->start : 0;
  // Without a range, or an offset the positions cannot place, the message names no position and
  // the report stays default.
  if (std::optional<TextPosition> position = range ? positions.position_of(offset) : std::nullopt) {
    message += " " + position->describe();
    report = diagnostics::report_at_offset(offset, positions);
  }
  raise_reported(ExceptionKind::Parse, i18n::translate("yaml-parse-error", {{"detail", message}}),
                 report);
}

}  // namespace

std::optional<schema::ScalarValue> tagged_scalar_value(const tree::Tree& tree, tree::NodeId id,
                                                       const schema::SchemaHandle& schema,
                                                       const SourceText& positions) {
  std::optional<tree::TagView> tag = tree.tag(id);
  if (!tag) return std::nullopt;
  // A non-standard tag returns nullopt, so the schema's resolution of the text stands.
  schema::StandardTag standard = schema::standard_tag(tag->handle, tag->suffix);
  if (standard == schema::StandardTag::Other) return std::nullopt;
  std::optional<schema::ScalarValue> value =
      schema::read_tagged(schema, standard, tree.scalar_text(id));
  // `raise_unreadable` never returns, so the result is always set past this point.
  if (!value) raise_unreadable(tree, id, *tag, positions);
  return value;
}

}  // namespace korvel::py
