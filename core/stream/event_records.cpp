/*
 * Turns parser events into EventRecords. record_from_event maps one event's kind, zero-based line,
 * column, value, style, anchor and tag. collect_event_records runs a whole parse through
 * RecordCollector, which tracks collection depth against a limit. The collector also holds each
 * standalone comment until the next record that is neither a scalar nor the stream start, and
 * places it just before that record, at that record's line and column. A parse error is reported
 * ahead of an exceeded depth, and blank text gives no records.
 */
#include <array>
#include <utility>

#include "common/unicode_space.h"
#include "korvel/parser/parser.h"
#include "korvel/stream/event_record.h"
#include "korvel/tree/build.h"
#include "korvel/tree/tag.h"

namespace korvel::stream {

using parser::Event;
using parser::EventType;

namespace {

EventKind kind_of(EventType type) {
  switch (type) {
    case EventType::StreamStart:
      return EventKind::StreamStart;
    case EventType::StreamEnd:
      return EventKind::StreamEnd;
    case EventType::DocumentStart:
      return EventKind::DocumentStart;
    case EventType::DocumentEnd:
      return EventKind::DocumentEnd;
    case EventType::SequenceStart:
      return EventKind::SequenceStart;
    case EventType::SequenceEnd:
      return EventKind::SequenceEnd;
    case EventType::MappingStart:
      return EventKind::MappingStart;
    case EventType::MappingEnd:
      return EventKind::MappingEnd;
    case EventType::Scalar:
      return EventKind::Scalar;
    case EventType::Alias:
      return EventKind::Alias;
    case EventType::Comment:
      // Comment has no case of its own; it falls through to the return below, which also catches
      // any value outside the listed cases.
      break;
  }
  return EventKind::Comment;
}

void set_anchor_and_tag(EventRecord& record, const Event& event) {
  // An anchor is kept only when it has both a nonzero id and a non-empty name.
  if (event.anchor_id != 0 && !event.anchor.empty()) record.anchor.emplace(event.anchor);
  if (event.has_tag) {
    record.tag.emplace(tree::tag_text(tree::stored_tag_handle(event.tag_handle), event.tag_suffix));
  }
}

// Collects the records of one whole-text parse: the depth count and the
// standalone comment waiting for the record it goes before.
class RecordCollector {
 public:
  explicit RecordCollector(uint64_t max_depth) : max_depth_(max_depth) {}

  void operator()(const Event& event) {
    switch (event.type) {
      case EventType::Comment:
        // Inline comments become records at once. A standalone one replaces any comment still
        // pending, so of several in a row only the last is kept.
        if (event.inline_comment) {
          records_.push_back(record_from_event(event));
        } else {
          pending_comment_ = detail::trim_unicode_space(event.value);
          has_pending_comment_ = true;
        }
        return;
      case EventType::SequenceStart:
      case EventType::MappingStart:
        // The run goes on past an exceeded depth: a parse failure further on
        // is the one reported.
        if (depth_ < max_depth_) {
          ++depth_;
        } else {
          depth_exceeded_ = true;
        }
        break;
      case EventType::SequenceEnd:
      case EventType::MappingEnd:
        if (depth_ > 0) --depth_;
        break;
      default:
        break;
    }
    EventRecord record = record_from_event(event);
    // A pending comment waits past scalars and the stream start, and goes before the next record
    // of any other kind, taking that record's position.
    if (has_pending_comment_ && record.kind != EventKind::StreamStart &&
        record.kind != EventKind::Scalar) {
      EventRecord comment;
      comment.kind = EventKind::Comment;
      comment.line = record.line;
      comment.column = record.column;
      comment.value.emplace(pending_comment_);
      comment.style = CommentPlacement::Standalone;
      records_.push_back(std::move(comment));
      has_pending_comment_ = false;
    }
    records_.push_back(std::move(record));
  }

  bool depth_exceeded() const { return depth_exceeded_; }
  std::vector<EventRecord> take_records() { return std::move(records_); }

 private:
  uint64_t max_depth_;
  uint64_t depth_ = 0;
  bool depth_exceeded_ = false;
  // A view into the parser's buffers is not kept across events: the text is
  // copied when the comment is held.
  std::string pending_comment_;
  bool has_pending_comment_ = false;
  std::vector<EventRecord> records_;
};

}  // namespace

std::string_view event_kind_name(EventKind kind) {
  // The names are indexed by EventKind's value, so their order must follow the enum's order;
  // eleven kinds are assumed.
  static constexpr std::array<std::string_view, 11> kNames = {
      "stream_start", "stream_end",    "document_start", "document_end",
      "scalar",       "mapping_start", "mapping_end",    "sequence_start",
      "sequence_end", "alias",         "comment",
  };
  return kNames[static_cast<size_t>(kind)];
}

std::optional<std::string_view> record_style_name(const EventRecord& record) {
  static constexpr std::array<std::string_view, 5> kScalarStyles = {
      "plain", "single_quoted", "double_quoted", "literal", "folded"};
  if (const auto* style = std::get_if<ScalarStyle>(&record.style)) {
    // Indexed by ScalarStyle's value in the same way, so this order must match that enum's.
    return kScalarStyles[static_cast<size_t>(*style)];
  }
  if (const auto* placement = std::get_if<CommentPlacement>(&record.style)) {
    return *placement == CommentPlacement::Inline ? "inline" : "standalone";
  }
  return std::nullopt;
}

EventRecord record_from_event(const Event& event) {
  EventRecord record;
  record.kind = kind_of(event.type);
  // Parser lines are one-based and records are zero-based; a line of 0 stays 0. The column is
  // copied as is.
  record.line = event.start.line > 0 ? event.start.line - 1 : 0;
  record.column = event.start.column;
  switch (record.kind) {
    case EventKind::Scalar:
      record.value.emplace(event.value);
      record.style = event.style;
      set_anchor_and_tag(record, event);
      break;
    case EventKind::MappingStart:
    case EventKind::SequenceStart:
      set_anchor_and_tag(record, event);
      break;
    case EventKind::Alias:
      record.value.emplace(event.value);
      break;
    case EventKind::Comment:
      // The comment text is trimmed of Unicode space at both ends, as pending comments are.
      record.value.emplace(detail::trim_unicode_space(event.value));
      record.style = event.inline_comment ? CommentPlacement::Inline : CommentPlacement::Standalone;
      break;
    default:
      break;
  }
  return record;
}

tree::CoreResult<std::vector<EventRecord>> collect_event_records(std::string_view text,
                                                                 uint64_t max_depth) {
  // Blank text returns an empty list without running the parser.
  if (tree::is_blank_text(text)) return std::vector<EventRecord>{};
  parser::Parser parser(text);
  RecordCollector collector(max_depth);
  // A false return without a parser error is not treated as a failure; the records gathered so far
  // are kept.
  if (!parser::parse_events(parser, collector) && parser.error()) {
    return tree::CoreError::from_parser(*parser.error());
  }
  // Checked only after the whole parse, so any parse error takes precedence over the depth limit.
  if (collector.depth_exceeded()) return tree::CoreError::max_depth_exceeded(max_depth);
  return collector.take_records();
}

}  // namespace korvel::stream
