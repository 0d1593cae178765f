// The event parser: a state machine over the scanner's tokens with an
// explicit state stack (nesting costs heap, never C stack).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "korvel/parser/parser.h"
#include "parser/arena.h"
#include "parser/input_buffer.h"
#include "parser/scanner.h"

namespace korvel::parser {

class ParserImpl {
 public:
  explicit ParserImpl(std::string_view text);
  explicit ParserImpl(InputSource& source);

  bool next(Event& event);
  const std::optional<ParseError>& error() const { return error_; }

 private:
  enum class State : uint8_t {
    StreamStart,
    ImplicitDocumentStart,
    DocumentStart,
    DocumentContent,
    DocumentEnd,
    BlockNode,
    BlockNodeOrIndentlessSequence,
    FlowNode,
    BlockSequenceFirstEntry,
    BlockSequenceEntry,
    IndentlessSequenceEntry,
    BlockMappingFirstKey,
    BlockMappingKey,
    BlockMappingValue,
    FlowSequenceFirstEntry,
    FlowSequenceEntry,
    FlowSequenceEntryMappingKey,
    FlowSequenceEntryMappingValue,
    FlowSequenceEntryMappingEnd,
    FlowMappingFirstKey,
    FlowMappingKey,
    FlowMappingValue,
    FlowMappingEmptyValue,
    End,
  };

  [[nodiscard]] bool step();
  detail::Token* peek() {
    detail::Token* t = scanner_.peek();
    if (t == nullptr) [[unlikely]]
      (void)fail_from_scanner();
    return t;
  }
  /// Consumes the head token, releasing the comments scanned before it.
  void consume(detail::Token& token) {
    if (token.comment_count != 0) [[unlikely]]
      release_comments(token, false, false);
    scanner_.skip();
  }
  void release_comments(detail::Token& token, bool inline_only, bool standalone_only);
  /// The payload of a comment event (type and marks are set by the caller).
  void fill_comment(Event& e, const detail::CommentRecord& c) const;
  /// Hands out the next comment of the run at the queue's head.
  void take_from_comment_run(Event& event);
  void drop_comment_runs();
  [[nodiscard, gnu::cold, gnu::noinline]] bool fail(ErrorCode code, const Mark& mark);
  [[nodiscard]] bool fail_from_scanner();
  void pop_state() {
    state_ = states_.back();
    states_.pop_back();
  }
  Event& emit(EventType type, const Mark& start, const Mark& end) {
    Event* slot;
    if (!direct_used_) [[likely]] {
      direct_used_ = true;
      slot = direct_;
      // PERF: only the fields after the marks are reset here; type and marks
      // are written below. Keep in step with Event.
      static_assert(offsetof(Event, start) < offsetof(Event, value));
      constexpr size_t kTail = offsetof(Event, value);
      std::memcpy(reinterpret_cast<char*>(slot) + kTail,
                  reinterpret_cast<const char*>(&kBlankEvent) + kTail, sizeof(Event) - kTail);
    } else {
      slot = &emit_queued();
    }
    Event& e = *slot;
    e.type = type;
    e.start = start;
    e.end = end;
    return e;
  }
  Event& emit_queued();
  /// PERF: the common node, a scalar without properties, emitted without
  /// the trip through parse_node and the state stack; `next` is the state
  /// parse_node would return to.
  void emit_scalar_node(detail::Token& tok, State next) {
    consume(tok);
    state_ = next;
    Event& e = emit(EventType::Scalar, tok.start, tok.end);
    e.value = tok.value;
    e.value_in_source = tok.in_source;
    e.style = tok.style;
    e.chomping = tok.chomping;
  }
  static const Event kBlankEvent;
  void emit_empty_scalar(const Mark& mark);
  /// The node at `t`, a key, value or entry whose container continues in
  /// state `next`: a bare scalar is emitted here, anything else goes through
  /// parse_node with `next` to return to.
  bool parse_child(detail::Token& t, State next, bool block, bool indentless) {
    if (t.type == detail::TokenType::Scalar) {
      emit_scalar_node(t, next);
      return true;
    }
    states_.push_back(next);
    return parse_node(block, indentless);
  }
  /// A key, value or entry left out: an empty scalar at `mark`.
  bool empty_child(State next, const Mark& mark) {
    state_ = next;
    emit_empty_scalar(mark);
    return true;
  }
  /// The token closing the current collection: its end event.
  bool end_collection(detail::Token& t, EventType type) {
    consume(t);
    pop_state();
    emit(type, t.start, t.end);
    return true;
  }

  [[nodiscard]] bool parse_stream_start();
  [[nodiscard]] bool parse_document_start(bool implicit);
  [[nodiscard]] bool parse_document_content();
  [[nodiscard]] bool parse_document_end();
  [[nodiscard]] bool parse_node(bool block, bool indentless);
  /// Anchor and tag of a node, as its event carries them.
  struct NodeProperties {
    bool present = false;
    bool has_tag = false;
    uint32_t anchor_id = 0;
    std::string_view anchor;
    std::string_view tag_handle;
    std::string_view tag_suffix;
  };
  [[nodiscard]] bool read_properties(detail::Token*& t, Mark& start, Mark& end,
                                     NodeProperties& props);
  [[nodiscard]] bool parse_block_sequence_entry(bool first);
  [[nodiscard]] bool parse_indentless_sequence_entry();
  [[nodiscard]] bool parse_block_mapping_key(bool first);
  [[nodiscard]] bool parse_block_mapping_value();
  [[nodiscard]] bool parse_flow_sequence_entry(bool first);
  [[nodiscard]] bool parse_flow_sequence_entry_mapping_key();
  [[nodiscard]] bool parse_flow_sequence_entry_mapping_value();
  [[nodiscard]] bool parse_flow_sequence_entry_mapping_end();
  [[nodiscard]] bool parse_flow_mapping_key(bool first);
  [[nodiscard]] bool parse_flow_mapping_value(bool empty);
  [[nodiscard]] bool process_directives(Mark& start);

  detail::InputBuffer input_;
  detail::Arena arena_;
  detail::Scanner scanner_;

  State state_ = State::StreamStart;
  std::vector<State> states_;
  /// The flow collections open at this point, innermost last: a failure to
  /// finish one shows where it was opened. The scanner's own stack of open
  /// brackets cannot serve here: it runs ahead of the parser by the tokens
  /// it looks ahead for simple keys («[a [b] c]» fails at the second "[",
  /// which the scanner may already have closed).
  struct FlowOpening {
    Mark at;
    bool mapping;
  };
  std::vector<FlowOpening> flow_openings_;
  std::vector<Event> out_;  // events produced by the last step
  size_t out_head_ = 0;
  // Comments a step released in number: they wait as one placeholder in
  // out_ and become events one at a time as the caller takes them, so a
  // stretch of a million comment lines never becomes a million queued
  // events. The scanner keeps their records until the run is drained.
  struct CommentRun {
    size_t out_index;  // the placeholder's place in out_
    uint64_t next;     // number of the next comment to hand out
    uint64_t end;
    bool inline_only;
    bool standalone_only;
  };
  std::vector<CommentRun> comment_runs_;
  // The caller's event during next(); outside next() `direct_used_` is true,
  // so nothing is written through a stale pointer.
  Event* direct_ = nullptr;
  bool direct_used_ = true;

  std::vector<std::pair<std::string, std::string>> tag_directives_;
  std::string version_;
  std::unordered_map<std::string, uint32_t> anchors_;
  uint32_t next_anchor_id_ = 0;

  std::optional<ParseError> error_;
};

}  // namespace korvel::parser
