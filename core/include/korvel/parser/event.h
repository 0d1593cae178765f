// The event model of the YAML parser.
//
// The parser turns YAML text into a flat stream of events. For
//
//     # servers
//     web: &w [a, "b"]   # inline
//     copy: *w
//
// it reports
//
//     StreamStart
//     DocumentStart            (explicit = false)
//     Comment "servers"        (inline = false)
//     MappingStart             (flow = false)
//     Scalar "web"             (Plain)
//     SequenceStart            (flow = true, anchor "w", anchor_id 1)
//     Scalar "a"               (Plain)
//     Scalar "b"               (DoubleQuoted)
//     SequenceEnd
//     Comment "inline"         (inline = true)
//     Scalar "copy"            (Plain)
//     Alias "w"                (anchor_id 1)
//     MappingEnd
//     DocumentEnd              (explicit = false)
//     StreamEnd
//
// Comment placement: a comment on a line of its own is reported before the
// event of the node that follows it. When that node is a block collection,
// the comment comes *before* its start event only if it precedes the
// collection's first line as a whole (for example above "key:" whose value is a
// nested mapping, the comment precedes the Scalar "key"); a comment between a
// "key:" line and the first entry of the nested block collection below it is
// reported after the collection's start event, before the first entry. An
// inline comment ("# ..." after content on the same line) is reported right
// after the event of the node it follows (for a collection that ends on that
// line, after the end event).
//
// Failures are not events: the first one ends the stream of events, and the
// parser then holds it as a `ParseError` (parse_error.h), a stable code and
// the Mark where the parse gave up. Events delivered before it stay valid
// results; for "[a, b" they are StreamStart, DocumentStart, SequenceStart,
// Scalar "a" and Scalar "b", then EOF_IN_FLOW_SEQUENCE at the end of input.
#pragma once

#include <cstdint>
#include <string_view>

#include "korvel/style.h"

namespace korvel::parser {

/// A position in the input. `offset` counts bytes, `index` counts characters
/// (code points), both from 0; `line` counts from 1 and `column` from 0 in
/// characters.
struct Mark {
  uint64_t offset = 0;
  uint64_t index = 0;
  uint64_t line = 1;
  uint64_t column = 0;
};

enum class EventType : uint8_t {
  StreamStart,
  StreamEnd,
  DocumentStart,
  DocumentEnd,
  SequenceStart,
  SequenceEnd,
  MappingStart,
  MappingEnd,
  Scalar,
  Alias,
  Comment,
};

/// One event. String views stay valid until the next call into the parser
/// that produced the event; with the in-memory source, views for which
/// `value_in_source` is true point into the input text itself and live as
/// long as the text.
struct Event {
  EventType type = EventType::StreamStart;
  Mark start;
  Mark end;

  /// Scalar: the decoded value. Comment: the text after "#", trimmed of
  /// surrounding white space. Alias: the anchor name it refers to.
  std::string_view value;
  /// True when `value` is a view into the in-memory input (no decoding was needed).
  bool value_in_source = false;

  ScalarStyle style = ScalarStyle::Plain;  ///< Scalar only.
  Chomping chomping = Chomping::Clip;      ///< Scalar only; Clip unless Literal/Folded.
  bool flow = false;                       ///< SequenceStart / MappingStart.
  bool explicit_marker = false;            ///< DocumentStart: "---" seen; DocumentEnd: "..." seen.
  bool inline_comment = false;             ///< Comment: content preceded it on its line.

  /// Anchor defined on this node (Scalar, SequenceStart, MappingStart), without
  /// "&"; empty when none. Each definition gets a fresh positive id; 0 = none.
  /// Alias: `anchor_id` is the id of the definition it refers to.
  std::string_view anchor;
  uint32_t anchor_id = 0;

  /// Tag after applying the document's %TAG directives: "!!x" arrives as
  /// handle "tag:yaml.org,2002:" and suffix "x"; "!x" as handle "!" and
  /// suffix "x"; a lone "!" as handle "!" and empty suffix; a verbatim tag
  /// "!<x>" as an empty handle and suffix "x". `has_tag` tells whether any
  /// tag was given.
  bool has_tag = false;
  std::string_view tag_handle;
  std::string_view tag_suffix;

  /// DocumentStart: the %YAML directive's version ("1.2"), empty if none.
  std::string_view version;
};

/// Printable name of an event type, for diagnostics and tests.
std::string_view event_type_name(EventType type);

}  // namespace korvel::parser
