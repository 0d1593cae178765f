// Parse events as plain records, the form in which they reach Python.
//
// A record is one parser event (event.h) with its start position, the texts
// it carries copied out of the parser, and its tag in text form. For
//
//     a: &x 1   # note
//
// `collect_event_records` gives stream_start, document_start, mapping_start,
// scalar "a" (plain, line 0, column 0), scalar "1" (anchor "x", column 6),
// comment "note" (inline), mapping_end, document_end, stream_end.
//
// Comments: an inline comment becomes a record at once, where it stands. A
// comment on a line of its own is held back and delivered just before the
// next record that is not a scalar (a collection, document or alias
// boundary, or the stream's end), at that record's position, so that
// standalone comments never split the scalars of a pair; when two arrive with
// nothing else between them, only the later one is kept.
//
// The lazy stream (chunked input) converts events one at a time with the
// same `record_from_event`, names anchors by their ids and drops comments.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "korvel/parser/event.h"
#include "korvel/style.h"
#include "korvel/tree/core_error.h"

namespace korvel::stream {

/// What a record reports. The order is part of the interface.
enum class EventKind : uint8_t {
  StreamStart,
  StreamEnd,
  DocumentStart,
  DocumentEnd,
  Scalar,
  MappingStart,
  MappingEnd,
  SequenceStart,
  SequenceEnd,
  Alias,
  Comment,
};

/// Where a comment stood: after content on its line, or on a line of its own.
enum class CommentPlacement : uint8_t { Inline, Standalone };

struct EventRecord {
  EventKind kind = EventKind::StreamStart;
  /// Line of the event's start, counted from 0.
  uint64_t line = 0;
  /// Column of the event's start in characters, counted from 0.
  uint64_t column = 0;
  /// Scalar: its text; Alias: the anchor name it refers to; Comment: its text.
  std::optional<std::string> value;
  /// Scalar: its style; Comment: its placement; nothing for other kinds.
  std::variant<std::monostate, ScalarStyle, CommentPlacement> style;
  /// Scalar, MappingStart, SequenceStart: the anchor defined on the node.
  std::optional<std::string> anchor;
  /// Scalar, MappingStart, SequenceStart: the tag's text form ("!!str", "!x").
  std::optional<std::string> tag;

  friend bool operator==(const EventRecord&, const EventRecord&) = default;
};

/// The name a record's kind shows ("stream_start", "mapping_end", ...).
std::string_view event_kind_name(EventKind kind);

/// The name of a record's style: "plain", "single_quoted", "double_quoted",
/// "literal" or "folded" for a scalar, "inline" or "standalone" for a
/// comment; nullopt when the record has none.
std::optional<std::string_view> record_style_name(const EventRecord& record);

/// The record of one event, anchors and aliases named as the parser reports
/// them. A comment event gives a Comment record at its own position, placed
/// by the event's inline flag.
EventRecord record_from_event(const parser::Event& event);

/// All records of `text`, parsed whole. Empty when `text` is empty or white
/// space only. Fails with the parser's failure, or, when the text parses but
/// nests collections deeper than `max_depth`, with MaxDepthExceeded (a parse
/// failure anywhere wins over the depth). Pure: touches no shared state.
tree::CoreResult<std::vector<EventRecord>> collect_event_records(std::string_view text,
                                                                 uint64_t max_depth);

}  // namespace korvel::stream
