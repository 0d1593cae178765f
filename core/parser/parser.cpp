/*
 * Turns scanner tokens into parse events with a state machine. Parser forwards to ParserImpl,
 * whose next() runs step() until the caller's event is filled. step() dispatches on state_ to a
 * parse_* routine that peeks at tokens, consumes them, emits events and sets the next state, while
 * states_ holds the state to return to after a nested node. Extra events from one step wait in
 * out_, and long runs of comments wait in comment_runs_ and become events one per call. The first
 * error is kept in error_ by fail or fail_from_scanner, and every routine returns false when peek
 * yields no token.
 */
#include "korvel/parser/parser.h"

#include "parser/parser_impl.h"

namespace korvel::parser {

using detail::Token;
using detail::TokenType;

namespace {
// Prefix used for the "!!" handle when the document declares no TAG directive for it.
constexpr std::string_view kCoreTagPrefix = "tag:yaml.org,2002:";
}
// A default event; take_from_comment_run resets the caller's event to it, so no field of an
// earlier event carries over into a comment event.
const Event ParserImpl::kBlankEvent{};

// ===========================================================================
// Public face
// ===========================================================================

Parser::Parser(std::string_view text) : impl_(std::make_unique<ParserImpl>(text)) {}
Parser::Parser(InputSource& source) : impl_(std::make_unique<ParserImpl>(source)) {}
Parser::~Parser() = default;
Parser::Parser(Parser&&) noexcept = default;
Parser& Parser::operator=(Parser&&) noexcept = default;
bool Parser::next(Event& event) {
  return impl_->next(event);
}
const std::optional<ParseError>& Parser::error() const {
  return impl_->error();
}

// ===========================================================================
// Driver
// ===========================================================================

ParserImpl::ParserImpl(std::string_view text) : input_(text), scanner_(input_, arena_) {}
ParserImpl::ParserImpl(InputSource& source) : input_(source), scanner_(input_, arena_) {}

// Returns true with one event in `event`, or false once the stream has ended or failed. Queued
// events go first, with out_head_ walking out_. A slot whose index starts a comment run stays at
// the head until that run is drained, and each call produces one comment from it.
bool ParserImpl::next(Event& event) {
  // PERF: the queue is usually empty (an emptiness test is cheaper than a size).
  if (!out_.empty()) [[unlikely]] {
    if (out_head_ < out_.size()) {
      if (!comment_runs_.empty() && comment_runs_.front().out_index == out_head_) {
        take_from_comment_run(event);
      } else {
        event = out_[out_head_++];
      }
      return true;
    }
    // Every queued event has been handed out, so the queue is reset and the next call takes the
    // fast path.
    out_.clear();
    out_head_ = 0;
  }
  // A failure ends the parse in state End too (below), so one test covers both.
  if (state_ == State::End) return false;
  // The previous events have been handed out: texts of consumed tokens may go.
  if (!arena_.untouched()) [[unlikely]] {
    // Release comes before close: an epoch closed now covers every token produced so far, and its
    // blocks are freed on a later call once that many tokens have been consumed.
    arena_.release(scanner_.tokens_consumed());
    arena_.close_epoch(scanner_.tokens_produced());
  }
  // PERF: the first event of a step is built in the caller's event; only
  // the rare extra ones (comments, an end before a start) are queued.
  direct_ = &event;
  direct_used_ = false;
  // Loops until a step fills the caller's event. A failing step, or reaching End without an event
  // (the step after StreamEnd), ends the parse and discards any queued events and comment runs.
  while (!direct_used_) {
    if (!step() || (state_ == State::End && !direct_used_)) {
      state_ = State::End;
      direct_used_ = true;
      out_.clear();
      out_head_ = 0;
      drop_comment_runs();
      return false;
    }
  }
  return true;
}

// Records only the first error; later calls keep it. When the input itself has failed, that
// failure is reported instead of `code`. Always returns false, so callers can write `return
// fail(...)`.
bool ParserImpl::fail(ErrorCode code, const Mark& mark) {
  if (!error_) {
    if (input_.failed()) return fail_from_scanner();
    // STREAM-END sits on a line of its own, one past a last line without a
    // break: a failure there names the end of the text instead.
    const Mark& at = mark.offset == scanner_.input_end().offset ? scanner_.input_end() : mark;
    error_ = ParseError{code, at, {}};
    // For codes raised with a flow collection open, the innermost opening on flow_openings_ is
    // attached, so "[a, b" ending early reports where its '[' stood.
    if (!flow_openings_.empty() && leaves_flow_collection_open(code)) {
      const FlowOpening& open = flow_openings_.back();
      error_->opener = open.mapping ? ParseError::Opener::Brace : ParseError::Opener::Bracket;
      error_->opened_at = open.at;
    }
  }
  return false;
}

// Takes the error from the input buffer when it has failed, placing it at the scanner's mark for
// the failure's absolute offset; otherwise it copies the scanner's own error.
bool ParserImpl::fail_from_scanner() {
  if (error_) return false;
  if (input_.failed()) {
    // The input ended in a decoding or I/O failure: report it at its place.
    error_ = ParseError{input_.failure_code(), scanner_.failure_mark(input_.failure_offset()),
                        input_.io_error()};
    return false;
  }
  error_ = scanner_.error();
  return false;
}

namespace {

// A comment passes the filter when inline_only admits only inline comments, standalone_only admits
// only standalone ones, and neither flag admits all.
bool comment_taken(const detail::CommentRecord& c, bool inline_only, bool standalone_only) {
  return (!inline_only || c.inline_comment) && (!standalone_only || !c.inline_comment);
}

// Up to this many released comments are queued as events at once; more wait
// in a run (below), each made an event only when the caller takes it.
constexpr uint32_t kQueuedComments = 16;

}  // namespace

// Comment text counts as in the source only for whole-text input, never for an incremental source.
void ParserImpl::fill_comment(Event& e, const detail::CommentRecord& c) const {
  e.value = c.text;
  e.value_in_source = !input_.incremental();
  e.inline_comment = c.inline_comment;
}

// Turns the comments attached to `token` that pass the filter into Comment events and narrows the
// token's range to start at the first kept comment, with the kept count. The first pass only
// counts and finds the first kept and first taken index.
void ParserImpl::release_comments(Token& token, bool inline_only, bool standalone_only) {
  uint64_t end = token.comment_begin + token.comment_count;
  uint64_t kept_begin = end;
  uint32_t kept_count = 0;
  uint64_t taken_begin = end;
  uint32_t taken_count = 0;
  for (uint64_t i = token.comment_begin; i < end; ++i) {
    if (!comment_taken(scanner_.comment(i), inline_only, standalone_only)) {
      if (kept_count == 0) kept_begin = i;
      ++kept_count;
    } else if (taken_count++ == 0) {
      taken_begin = i;
    }
  }
  // Past a few, the rest wait in a run: the caller's event (when still free)
  // takes the first, since it cannot hold a run.
  uint64_t i = taken_begin;
  // All taken comments are emitted while at most kQueuedComments remain. Past that, only the
  // caller's still-free event takes one. For example, 20 taken with the caller's event free gives
  // one direct event and a run of 19; with it already used, all 20 go into the run.
  for (; i < end && taken_count != 0; ++i) {
    const detail::CommentRecord& c = scanner_.comment(i);
    if (!comment_taken(c, inline_only, standalone_only)) continue;
    if (taken_count > kQueuedComments && direct_used_) break;
    fill_comment(emit(EventType::Comment, c.start, c.end), c);
    --taken_count;
  }
  // Leftovers become a run: a queued blank event marks its place in out_, the run records its next
  // and end comment indices, and the scanner is given the oldest run's next index as the first
  // comment still needed.
  if (taken_count != 0) {
    emit_queued();  // the run's placeholder
    comment_runs_.push_back(CommentRun{out_.size() - 1, i, end, inline_only, standalone_only});
    scanner_.keep_comments_from(comment_runs_.front().next);
  }
  token.comment_begin = kept_begin;
  token.comment_count = kept_count;
}

// Fills the caller's event with the next comment of the front run. Filtered-out comments are
// skipped both before and after, so run.next always rests on a taken comment or on run.end. At
// run.end the run and its slot in out_ are retired, and the scanner's keep point moves to the next
// run or to none.
void ParserImpl::take_from_comment_run(Event& event) {
  CommentRun& run = comment_runs_.front();
  while (!comment_taken(scanner_.comment(run.next), run.inline_only, run.standalone_only))
    ++run.next;
  const detail::CommentRecord& c = scanner_.comment(run.next++);
  event = kBlankEvent;
  event.type = EventType::Comment;
  event.start = c.start;
  event.end = c.end;
  fill_comment(event, c);
  while (run.next < run.end &&
         !comment_taken(scanner_.comment(run.next), run.inline_only, run.standalone_only))
    ++run.next;
  if (run.next == run.end) {
    comment_runs_.erase(comment_runs_.begin());
    ++out_head_;
    if (comment_runs_.empty()) {
      scanner_.keep_comments_from(detail::Scanner::kNoComment);
    } else {
      scanner_.keep_comments_from(comment_runs_.front().next);
    }
  } else {
    scanner_.keep_comments_from(run.next);
  }
}

// Called when the parse ends, so no run keeps the scanner holding comments that will never be
// handed out.
void ParserImpl::drop_comment_runs() {
  if (comment_runs_.empty()) return;
  comment_runs_.clear();
  scanner_.keep_comments_from(detail::Scanner::kNoComment);
}

// Appends a blank event to out_ directly, never using the caller's event; release_comments uses it
// for a run's placeholder slot.
Event& ParserImpl::emit_queued() {
  return out_.emplace_back();
}

// An empty scalar for a missing node: zero width at `mark` and not taken from the source text.
void ParserImpl::emit_empty_scalar(const Mark& mark) {
  Event& e = emit(EventType::Scalar, mark, mark);
  e.value_in_source = false;
}

// Runs one parse step for state_; first-entry, block or flow and indentless variants share a
// routine through flags. End returns true without an event, which next() treats as the end of the
// parse.
bool ParserImpl::step() {
  switch (state_) {
    case State::StreamStart:
      return parse_stream_start();
    case State::ImplicitDocumentStart:
      return parse_document_start(true);
    case State::DocumentStart:
      return parse_document_start(false);
    case State::DocumentContent:
      return parse_document_content();
    case State::DocumentEnd:
      return parse_document_end();
    case State::BlockNode:
      return parse_node(true, false);
    case State::BlockNodeOrIndentlessSequence:
      return parse_node(true, true);
    case State::FlowNode:
      return parse_node(false, false);
    case State::BlockSequenceFirstEntry:
      return parse_block_sequence_entry(true);
    case State::BlockSequenceEntry:
      return parse_block_sequence_entry(false);
    case State::IndentlessSequenceEntry:
      return parse_indentless_sequence_entry();
    case State::BlockMappingFirstKey:
      return parse_block_mapping_key(true);
    case State::BlockMappingKey:
      return parse_block_mapping_key(false);
    case State::BlockMappingValue:
      return parse_block_mapping_value();
    case State::FlowSequenceFirstEntry:
      return parse_flow_sequence_entry(true);
    case State::FlowSequenceEntry:
      return parse_flow_sequence_entry(false);
    case State::FlowSequenceEntryMappingKey:
      return parse_flow_sequence_entry_mapping_key();
    case State::FlowSequenceEntryMappingValue:
      return parse_flow_sequence_entry_mapping_value();
    case State::FlowSequenceEntryMappingEnd:
      return parse_flow_sequence_entry_mapping_end();
    case State::FlowMappingFirstKey:
      return parse_flow_mapping_key(true);
    case State::FlowMappingKey:
      return parse_flow_mapping_key(false);
    case State::FlowMappingValue:
      return parse_flow_mapping_value(false);
    case State::FlowMappingEmptyValue:
      return parse_flow_mapping_value(true);
    case State::End:
      return true;
  }
  return false;
}

// ===========================================================================
// Stream and documents
// ===========================================================================

bool ParserImpl::parse_stream_start() {
  // Only the very first token is checked; anything but the stream start fails here.
  Token* t = peek();
  if (t == nullptr) return false;
  if (t->type != TokenType::StreamStart) return fail(ErrorCode::MISSING_STREAM_START, t->start);
  // `tok` is read after consume throughout this file; only a later peek invalidates the token.
  Token& tok = *t;
  consume(*t);
  emit(EventType::StreamStart, tok.start, tok.end);
  state_ = State::ImplicitDocumentStart;
  return true;
}

// Collects the directives before "---" into version_ and tag_directives_, which are reset first.
// `start` takes the first directive's start while still unset (offset UINT64_MAX). Stops at the
// first non-directive token without consuming it.
bool ParserImpl::process_directives(Mark& start) {
  tag_directives_.clear();
  version_.clear();
  bool have_version = false;
  for (;;) {
    Token* t = peek();
    if (t == nullptr) return false;
    if (t->type == TokenType::VersionDirective) {
      if (have_version) return fail(ErrorCode::DUPLICATE_VERSION_DIRECTIVE, t->start);
      std::string_view v = t->value;
      // Only the major part is compared: "1.2" passes and "2.0" fails on "2"; a value without '.'
      // is compared whole.
      if (v.substr(0, v.find('.')) != "1")
        return fail(ErrorCode::UNSUPPORTED_YAML_VERSION, t->start);
      have_version = true;
      version_.assign(v);
    } else if (t->type == TokenType::TagDirective) {
      for (const auto& d : tag_directives_) {
        if (d.first == t->handle) return fail(ErrorCode::DUPLICATE_TAG_DIRECTIVE, t->start);
      }
      // Tag directives are kept as handle and prefix pairs in declaration order and searched
      // linearly.
      tag_directives_.emplace_back(std::string(t->handle), std::string(t->value));
    } else if (t->type != TokenType::ReservedDirective) {
      break;
    }
    if (start.offset == UINT64_MAX) start = t->start;
    consume(*t);
  }
  return true;
}

bool ParserImpl::parse_document_start(bool implicit) {
  Token* t = peek();
  if (t == nullptr) return false;
  // Document end markers with no document before them are allowed.
  while (t->type == TokenType::DocumentEnd) {
    consume(*t);
    t = peek();
    if (t == nullptr) return false;
    implicit = true;
  }
  // Anchor names are per document, while next_anchor_id_ keeps counting, so ids stay unique across
  // documents.
  anchors_.clear();
  TokenType type = t->type;
  bool directive = type == TokenType::VersionDirective || type == TokenType::TagDirective ||
                   type == TokenType::ReservedDirective;
  if (type == TokenType::StreamEnd) {
    Token& tok = *t;
    consume(*t);
    emit(EventType::StreamEnd, tok.start, tok.end);
    state_ = State::End;
    return true;
  }
  // Bare content starts a document with no directives: a zero-width DocumentStart at the first
  // token, with DocumentEnd pushed as the state to return to after the root node.
  if (implicit && !directive && type != TokenType::DocumentStart) {
    tag_directives_.clear();
    version_.clear();
    states_.push_back(State::DocumentEnd);
    state_ = State::BlockNode;
    emit(EventType::DocumentStart, t->start, t->start);
    return true;
  }
  // The explicit path: directives, if any, must be followed by "---". The event spans from the
  // first directive, or the marker, to the marker's end and carries the version text.
  Mark start;
  start.offset = UINT64_MAX;
  if (!process_directives(start)) return false;
  t = peek();
  if (t == nullptr) return false;
  if (t->type != TokenType::DocumentStart) return fail(ErrorCode::MISSING_DOCUMENT_START, t->start);
  if (start.offset == UINT64_MAX) start = t->start;
  Token& tok = *t;
  consume(*t);
  states_.push_back(State::DocumentEnd);
  state_ = State::DocumentContent;
  Event& e = emit(EventType::DocumentStart, start, tok.end);
  e.explicit_marker = true;
  e.version = version_;
  return true;
}

bool ParserImpl::parse_document_content() {
  Token* t = peek();
  if (t == nullptr) return false;
  TokenType type = t->type;
  // "---" with no content before one of these tokens: the root is an empty scalar at that token,
  // and the state returns to DocumentEnd.
  if (type == TokenType::VersionDirective || type == TokenType::TagDirective ||
      type == TokenType::ReservedDirective || type == TokenType::DocumentStart ||
      type == TokenType::DocumentEnd || type == TokenType::StreamEnd) {
    pop_state();
    emit_empty_scalar(t->start);
    return true;
  }
  return parse_node(true, false);
}

bool ParserImpl::parse_document_end() {
  Token* t = peek();
  if (t == nullptr) return false;
  // Comments after the last node still belong to this document.
  if (t->comment_count != 0) release_comments(*t, false, false);
  // Zero width at the next token unless a "..." marker extends the event to its end.
  Mark start = t->start, end = t->start;
  bool explicit_end = false;
  if (t->type == TokenType::DocumentEnd) {
    end = t->end;
    consume(*t);
    explicit_end = true;
  } else if (t->type == TokenType::VersionDirective || t->type == TokenType::TagDirective ||
             t->type == TokenType::ReservedDirective) {
    return fail(ErrorCode::MISSING_DOCUMENT_END_BEFORE_DIRECTIVE, t->start);
  } else if (t->type != TokenType::DocumentStart && t->type != TokenType::StreamEnd) {
    return fail(ErrorCode::MISSING_DOCUMENT_START, t->start);
  }
  // After "..." the next document may start without "---"; after an implicit end the next one
  // needs "---" or directives, or else the stream must end.
  state_ = explicit_end ? State::ImplicitDocumentStart : State::DocumentStart;
  Event& e = emit(EventType::DocumentEnd, start, end);
  e.explicit_marker = explicit_end;
  return true;
}

// ===========================================================================
// Nodes
// ===========================================================================

// Reads the anchor and tag (either order, each at most once) before a node,
// leaving `t` at the node's own token; `start` becomes the first property's
// start and `end` the last one's end.
bool ParserImpl::read_properties(Token*& t, Mark& start, Mark& end, NodeProperties& props) {
  // Copies: the tokens themselves go away with the next peek.
  struct Prop {
    Mark start;
    std::string_view value;
    std::string_view handle;
  } anchor, tag;
  // At most one anchor and one tag are read, in either order; a second anchor or tag stops the
  // loop and is left as `t`.
  bool has_anchor = false, has_tag = false;
  for (int i = 0; i < 2; ++i) {
    if (t->type == TokenType::Anchor && !has_anchor) {
      has_anchor = true;
      anchor = {t->start, t->value, t->handle};
    } else if (t->type == TokenType::Tag && !has_tag) {
      has_tag = true;
      tag = {t->start, t->value, t->handle};
    } else {
      break;
    }
    if (i == 0) start = t->start;
    end = t->end;
    consume(*t);
    t = peek();
    if (t == nullptr) return false;
  }

  // An empty handle leaves tag_handle empty, and "!" with an empty suffix stays "!". Otherwise the
  // document's TAG directives win, then "!!" becomes the core prefix and "!" stays itself. For
  // example, "!!str" with no directive gives the core prefix with suffix "str".
  if (has_tag) {
    props.tag_suffix = tag.value;
    if (tag.handle.empty()) {
      props.tag_handle = {};
    } else if (tag.handle == "!" && tag.value.empty()) {
      props.tag_handle = "!";
    } else {
      bool found = false;
      for (const auto& d : tag_directives_) {
        if (d.first == tag.handle) {
          props.tag_handle = d.second;
          found = true;
          break;
        }
      }
      if (!found) {
        if (tag.handle == "!!") {
          props.tag_handle = kCoreTagPrefix;
        } else if (tag.handle == "!") {
          props.tag_handle = "!";
        } else {
          return fail(ErrorCode::UNDECLARED_TAG_HANDLE, tag.start);
        }
      }
    }
  }
  if (has_anchor) {
    // Ids start at 1. Reusing an anchor name maps it to the newest id, so later aliases refer to
    // the latest node with that name.
    if (next_anchor_id_ == UINT32_MAX) return fail(ErrorCode::TOO_MANY_ANCHORS, anchor.start);
    props.anchor_id = ++next_anchor_id_;
    props.anchor = anchor.value;
    anchors_[std::string(anchor.value)] = props.anchor_id;
  }
  props.has_tag = has_tag;
  props.present = true;
  return true;
}

bool ParserImpl::parse_node(bool block, bool indentless) {
  Token* t = peek();
  if (t == nullptr) return false;
  // An alias is looked up by name among this document's anchors, and its event carries the id that
  // anchor received.
  if (t->type == TokenType::Alias) {
    Token& tok = *t;
    consume(*t);
    auto it = anchors_.find(std::string(tok.value));
    if (it == anchors_.end()) {
      (void)fail(ErrorCode::UNKNOWN_ANCHOR, tok.start);
      // Only when this call set the error, since fail keeps an earlier error and defers to an
      // input failure.
      if (error_ && error_->code == ErrorCode::UNKNOWN_ANCHOR) error_->alias_name = tok.value;
      return false;
    }
    pop_state();
    Event& e = emit(EventType::Alias, tok.start, tok.end);
    e.value = tok.value;
    e.value_in_source = tok.in_source;
    e.anchor_id = it->second;
    return true;
  }
  if (t->type == TokenType::Scalar) {
    // PERF: the common node, a scalar without properties.
    Token& tok = *t;
    consume(tok);
    pop_state();
    Event& e = emit(EventType::Scalar, tok.start, tok.end);
    e.value = tok.value;
    e.value_in_source = tok.in_source;
    e.style = tok.style;
    e.chomping = tok.chomping;
    return true;
  }

  // Properties, when the node has any, are gathered first; a node without
  // them (the usual case) keeps the blank payload emit() gives its event.
  NodeProperties props;
  Mark start = t->start, end = t->start;
  if (t->type == TokenType::Anchor || t->type == TokenType::Tag) {
    if (!read_properties(t, start, end, props)) return false;
  }
  auto set_props = [&](Event& e) {
    if (!props.present) return;
    e.anchor = props.anchor;
    e.anchor_id = props.anchor_id;
    e.has_tag = props.has_tag;
    e.tag_handle = props.tag_handle;
    e.tag_suffix = props.tag_suffix;
  };
  const bool has_props = props.present;

  // A "-" here starts a sequence with no BlockSequenceStart token. Only inline comments are
  // released before its start, and state_ changes without pushing, so the pending return state
  // still applies after it ends.
  if (indentless && t->type == TokenType::BlockEntry) {
    if (t->comment_count != 0) release_comments(*t, true, false);
    state_ = State::IndentlessSequenceEntry;
    Event& e = emit(EventType::SequenceStart, start, t->end);
    set_props(e);
    return true;
  }
  // A scalar after properties: the event spans from the first property to the scalar's end.
  if (t->type == TokenType::Scalar) {
    Token& tok = *t;
    consume(*t);
    pop_state();
    Event& e = emit(EventType::Scalar, start, tok.end);
    set_props(e);
    e.value = tok.value;
    e.value_in_source = tok.in_source;
    e.style = tok.style;
    e.chomping = tok.chomping;
    return true;
  }
  // The opening mark is remembered for error reports and popped when the matching flow end is
  // parsed.
  if (t->type == TokenType::FlowSequenceStart || t->type == TokenType::FlowMappingStart) {
    bool seq = t->type == TokenType::FlowSequenceStart;
    Token& tok = *t;
    flow_openings_.push_back(FlowOpening{tok.start, !seq});
    consume(*t);
    state_ = seq ? State::FlowSequenceFirstEntry : State::FlowMappingFirstKey;
    Event& e = emit(seq ? EventType::SequenceStart : EventType::MappingStart, start, tok.end);
    set_props(e);
    e.flow = true;
    return true;
  }
  if (block &&
      (t->type == TokenType::BlockSequenceStart || t->type == TokenType::BlockMappingStart)) {
    bool seq = t->type == TokenType::BlockSequenceStart;
    Token& tok = *t;
    // The state to return to tells whether this node is a value or entry
    // below a "key:" or "-" line rather than a document root.
    bool nested_value = !states_.empty() && (states_.back() == State::BlockMappingKey ||
                                             states_.back() == State::BlockSequenceEntry ||
                                             states_.back() == State::IndentlessSequenceEntry);
    // A standalone comment between a "key:" or "-" line and the first entry
    // of the block collection below it follows the collection's start event
    // (it belongs to the first entry); inline comments and comments above a
    // root collection precede it.
    if (nested_value && t->comment_count != 0) {
      // Comments go out while the token still holds them, and the token is consumed only after its
      // start event.
      release_comments(*t, true, false);
      Event& e = emit(seq ? EventType::SequenceStart : EventType::MappingStart, start, tok.end);
      set_props(e);
      consume(*t);
    } else {
      consume(*t);
      Event& e = emit(seq ? EventType::SequenceStart : EventType::MappingStart, start, tok.end);
      set_props(e);
    }
    state_ = seq ? State::BlockSequenceEntry : State::BlockMappingKey;
    return true;
  }
  // Properties followed by no content make an empty scalar spanning just the properties.
  if (has_props) {
    pop_state();
    Event& e = emit(EventType::Scalar, start, end);
    set_props(e);
    return true;
  }
  if (t->type == TokenType::StreamEnd && !block) {
    return fail(
        states_.back() == State::FlowMappingKey || states_.back() == State::FlowMappingEmptyValue
            ? ErrorCode::EOF_IN_FLOW_MAPPING
            : ErrorCode::EOF_IN_FLOW_SEQUENCE,
        t->start);
  }
  return fail(ErrorCode::MISSING_NODE_CONTENT, t->start);
}

// ===========================================================================
// Block collections
// ===========================================================================

bool ParserImpl::parse_block_sequence_entry(bool first) {
  (void)first;
  Token* t = peek();
  if (t == nullptr) return false;
  // A "-" followed directly by another "-" or by the block end is an empty entry placed at the end
  // of the "-".
  if (t->type == TokenType::BlockEntry) {
    Mark mark = t->end;
    consume(*t);
    t = peek();
    if (t == nullptr) return false;
    if (t->type != TokenType::BlockEntry && t->type != TokenType::BlockEnd) {
      return parse_child(*t, State::BlockSequenceEntry, true, false);
    }
    return empty_child(State::BlockSequenceEntry, mark);
  }
  if (t->type == TokenType::BlockEnd) return end_collection(*t, EventType::SequenceEnd);
  return fail(ErrorCode::MISSING_BLOCK_ENTRY, t->start);
}

// The sequence ends at the first token that is not "-", with a zero-width SequenceEnd at that
// token; nothing is consumed, so the state popped back to reads it.
bool ParserImpl::parse_indentless_sequence_entry() {
  Token* t = peek();
  if (t == nullptr) return false;
  if (t->type == TokenType::BlockEntry) {
    Mark mark = t->end;
    consume(*t);
    t = peek();
    if (t == nullptr) return false;
    // Besides "-" and block end, a Key or Value token right after "-" also makes the entry empty.
    if (t->type != TokenType::BlockEntry && t->type != TokenType::Key &&
        t->type != TokenType::Value && t->type != TokenType::BlockEnd) {
      return parse_child(*t, State::IndentlessSequenceEntry, true, false);
    }
    return empty_child(State::IndentlessSequenceEntry, mark);
  }
  pop_state();
  emit(EventType::SequenceEnd, t->start, t->start);
  return true;
}

bool ParserImpl::parse_block_mapping_key(bool first) {
  (void)first;
  Token* t = peek();
  if (t == nullptr) return false;
  if (t->type == TokenType::Key) {
    Mark mark = t->end;
    consume(*t);
    t = peek();
    if (t == nullptr) return false;
    // A Key token followed directly by another key, a ':' or the block end gives an empty key at
    // the end of the Key token.
    if (t->type != TokenType::Key && t->type != TokenType::Value &&
        t->type != TokenType::BlockEnd) {
      return parse_child(*t, State::BlockMappingValue, true, true);
    }
    return empty_child(State::BlockMappingValue, mark);
  }
  // The Value token is not consumed; parse_block_mapping_value reads it next.
  if (t->type == TokenType::Value) {
    // ": value" with the key left out.
    return empty_child(State::BlockMappingValue, t->start);
  }
  if (t->type == TokenType::BlockEnd) return end_collection(*t, EventType::MappingEnd);
  return fail(ErrorCode::MISSING_BLOCK_MAPPING_KEY, t->start);
}

bool ParserImpl::parse_block_mapping_value() {
  Token* t = peek();
  if (t == nullptr) return false;
  if (t->type == TokenType::Value) {
    Mark mark = t->end;
    consume(*t);
    t = peek();
    if (t == nullptr) return false;
    if (t->type != TokenType::Key && t->type != TokenType::Value &&
        t->type != TokenType::BlockEnd) {
      return parse_child(*t, State::BlockMappingKey, true, true);
    }
    return empty_child(State::BlockMappingKey, mark);
  }
  // No ':' after the key gives an empty value at the next token, which is left for the key state.
  return empty_child(State::BlockMappingKey, t->start);
}

// ===========================================================================
// Flow collections
// ===========================================================================

bool ParserImpl::parse_flow_sequence_entry(bool first) {
  Token* t = peek();
  if (t == nullptr) return false;
  if (t->type != TokenType::FlowSequenceEnd) {
    // After the first entry, each entry needs a ',' before it. A ',' followed by ']' falls through
    // to the end, so "[a,]" has one entry.
    if (!first) {
      if (t->type == TokenType::FlowEntry) {
        consume(*t);
        t = peek();
        if (t == nullptr) return false;
      } else if (t->type == TokenType::StreamEnd) {
        return fail(ErrorCode::EOF_IN_FLOW_SEQUENCE, t->start);
      } else {
        return fail(ErrorCode::MISSING_FLOW_SEQUENCE_SEPARATOR, t->start);
      }
    }
    // A Key token is consumed, but a Value token is left for the pair's value state, so "[: b]"
    // gets an empty key. The flow MappingStart spans that token.
    if (t->type == TokenType::Key || t->type == TokenType::Value) {
      // A single-pair mapping inside the sequence ("[a: b]").
      Token& tok = *t;
      if (t->type == TokenType::Key) consume(*t);
      state_ = State::FlowSequenceEntryMappingKey;
      Event& e = emit(EventType::MappingStart, tok.start, tok.end);
      e.flow = true;
      return true;
    }
    if (t->type != TokenType::FlowSequenceEnd)
      return parse_child(*t, State::FlowSequenceEntry, false, false);
  }
  // Popped before the end event, matching the push made when the '[' was parsed.
  if (!flow_openings_.empty()) flow_openings_.pop_back();
  return end_collection(*t, EventType::SequenceEnd);
}

bool ParserImpl::parse_flow_sequence_entry_mapping_key() {
  Token* t = peek();
  if (t == nullptr) return false;
  // A ':', ',' or ']' straight away means the pair's key is empty, placed at that token.
  if (t->type != TokenType::Value && t->type != TokenType::FlowEntry &&
      t->type != TokenType::FlowSequenceEnd) {
    return parse_child(*t, State::FlowSequenceEntryMappingValue, false, false);
  }
  return empty_child(State::FlowSequenceEntryMappingValue, t->start);
}

bool ParserImpl::parse_flow_sequence_entry_mapping_value() {
  Token* t = peek();
  if (t == nullptr) return false;
  // A missing ':', or a ':' followed by ',' or ']', gives an empty value at the next token.
  if (t->type == TokenType::Value) {
    consume(*t);
    t = peek();
    if (t == nullptr) return false;
    if (t->type != TokenType::FlowEntry && t->type != TokenType::FlowSequenceEnd) {
      return parse_child(*t, State::FlowSequenceEntryMappingEnd, false, false);
    }
  }
  return empty_child(State::FlowSequenceEntryMappingEnd, t->start);
}

bool ParserImpl::parse_flow_sequence_entry_mapping_end() {
  Token* t = peek();
  if (t == nullptr) return false;
  // Closes the single-pair mapping with a zero-width MappingEnd at the next token, consuming
  // nothing, and returns to the sequence.
  state_ = State::FlowSequenceEntry;
  emit(EventType::MappingEnd, t->start, t->start);
  return true;
}

bool ParserImpl::parse_flow_mapping_key(bool first) {
  Token* t = peek();
  if (t == nullptr) return false;
  if (t->type != TokenType::FlowMappingEnd) {
    // The same separator rule as for sequences, so "{a: 1,}" ends normally after the trailing ','.
    if (!first) {
      if (t->type == TokenType::FlowEntry) {
        consume(*t);
        t = peek();
        if (t == nullptr) return false;
      } else if (t->type == TokenType::StreamEnd) {
        return fail(ErrorCode::EOF_IN_FLOW_MAPPING, t->start);
      } else {
        return fail(ErrorCode::MISSING_FLOW_MAPPING_SEPARATOR, t->start);
      }
    }
    if (t->type == TokenType::Key) {
      consume(*t);
      t = peek();
      if (t == nullptr) return false;
      if (t->type != TokenType::Value && t->type != TokenType::FlowEntry &&
          t->type != TokenType::FlowMappingEnd) {
        return parse_child(*t, State::FlowMappingValue, false, false);
      }
      // A Key token followed directly by ':', ',' or '}' gives an empty key at that token.
      return empty_child(State::FlowMappingValue, t->start);
    }
    if (t->type == TokenType::Value) return empty_child(State::FlowMappingValue, t->start);
    // A node with no Key token before it is read as a key, and FlowMappingEmptyValue then gives it
    // an empty value.
    if (t->type != TokenType::FlowMappingEnd)
      return parse_child(*t, State::FlowMappingEmptyValue, false, false);
  }
  if (!flow_openings_.empty()) flow_openings_.pop_back();
  return end_collection(*t, EventType::MappingEnd);
}

bool ParserImpl::parse_flow_mapping_value(bool empty) {
  Token* t = peek();
  if (t == nullptr) return false;
  // Set for a key that had no Key token: its value is empty at the next token, which is left
  // unconsumed.
  if (empty) return empty_child(State::FlowMappingKey, t->start);
  if (t->type == TokenType::Value) {
    consume(*t);
    t = peek();
    if (t == nullptr) return false;
    if (t->type != TokenType::FlowEntry && t->type != TokenType::FlowMappingEnd) {
      return parse_child(*t, State::FlowMappingKey, false, false);
    }
  }
  // A missing ':', or a ':' followed by ',' or '}', gives an empty value at the next token.
  return empty_child(State::FlowMappingKey, t->start);
}

}  // namespace korvel::parser
