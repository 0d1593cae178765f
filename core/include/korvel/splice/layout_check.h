// The layout rule of splicing: which source texts are laid out the way the
// emitter lays out block collections, so that whole lines of them can be
// replaced by emitted fragments.
//
// Design
// ------
// This is the one place the rule is written. `LayoutCheck` is a parser event
// consumer: the build runs it beside the tree builder over the same events
// (no second parse, no virtual call), and the splice check runs it over the
// events of a finished tree (splice_check.h). Its verdict is per document; a
// DocumentStart starts a new one.
//
// The rule: inside block collections (a flow collection and everything in it
// is not looked at),
//   - a block mapping's keys start at the mapping's column;
//   - a block sequence's items start on a line that holds a "-" at the
//     sequence's column, followed by a space, a "#" or the line's end;
//   - no key or item is an alias;
//   - a block collection that is a key, value or item has its column two
//     further than the collection holding it; the root's column is 0.
// Values are not looked at themselves (only through the collections they
// open). The whole text besides must pass `text_allows_splicing`.
//
//     «a:\n  - x\n  - y: 1\n    z: 2\n»   two-space
//     «a:\n- x\n»                          not: "-" at the key's column
//     «a:\n    b: 1\n»                     not: four-space indentation
//     «- &x a\n- *x\n»                     not: an alias item
//
// Cost (PERF): per event a switch and a few bit operations; for keys and
// items of block collections, a look at the bytes of their line before them;
// one byte of stack per open collection, on the heap only for deep nesting.
// Once a document has failed, only its nesting is followed.
//
// Thread safety: a check belongs to one parse; it only reads the text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "korvel/parser/event.h"

namespace korvel::splice {

/// True when `text` holds no "\r" and does not start with a byte order mark:
/// the rest of the rule, which looks at bytes rather than at nodes.
bool text_allows_splicing(std::string_view text);

class LayoutCheck {
 public:
  /// `text` is the text whose events are fed; it must outlive the check.
  /// Event marks are byte offsets into it; a mark past its end fails the
  /// node it belongs to (a node without a place in the text). The column of
  /// a mark (at most the bytes since its line's start, as the parser's
  /// character columns are; 0 always does) only speeds up finding the line
  /// start.
  explicit LayoutCheck(std::string_view text) : text_(text) {}

  void on_event(const parser::Event& event) {
    using parser::EventType;
    switch (event.type) {
      case EventType::Scalar:
      case EventType::Alias:
        if (checks_next()) check_node(event);
        top_ ^= kValueNext;
        break;
      case EventType::MappingStart:
      case EventType::SequenceStart:
        if (checks_next()) check_node(event);
        open(event);
        break;
      case EventType::MappingEnd:
      case EventType::SequenceEnd:
        close();
        break;
      case EventType::DocumentStart:
        start_document();
        break;
      default:
        break;
    }
  }

  /// The current document is laid out by the rule so far (true before any
  /// event). After its last event, the document's verdict.
  bool two_space() const { return checked_states_ != 0; }

 private:
  // Where the next node goes, in three bits: the innermost open collection
  // (kRoot when there is none; kFlow for a flow collection and anything
  // inside one) and, toggled by every node completed in it, kValueNext,
  // which in a mapping marks that the next node is a value.
  static constexpr uint8_t kValueNext = 1;
  static constexpr uint8_t kRoot = 0 << 1;
  static constexpr uint8_t kMapping = 1 << 1;
  static constexpr uint8_t kSequence = 2 << 1;
  static constexpr uint8_t kFlow = 3 << 1;
  // PERF: one bit per place, so that "is the next node checked" is a shift:
  // mapping keys and sequence items. Zero once the document has failed.
  static constexpr uint8_t kCheckedStates =
      (1u << kMapping) | (1u << kSequence) | (1u << (kSequence | kValueNext));

  bool checks_next() const { return ((checked_states_ >> top_) & 1) != 0; }

  void start_document();
  // The key or item `event` starts, against the rule of the collection it
  // joins.
  void check_node(const parser::Event& event);
  void fail() { checked_states_ = 0; }

  void open(const parser::Event& event) {
    push_enclosing();
    if (event.flow || top_ >= kFlow) {
      top_ = kFlow;
      return;
    }
    top_ = event.type == parser::EventType::MappingStart ? kMapping : kSequence;
    column_ += 2;
  }

  void close() {
    if (depth_ == 0) return;
    if (top_ < kFlow) column_ -= 2;
    --depth_;
    if (depth_ < kNearDepth) {
      top_ = near_[depth_];
    } else {
      top_ = deep_.back();
      deep_.pop_back();
    }
    top_ ^= kValueNext;  // the collection is a completed node
  }

  void push_enclosing() {
    if (depth_ < kNearDepth) {
      near_[depth_] = top_;
    } else {
      deep_.push_back(top_);
    }
    ++depth_;
  }

  std::string_view text_;
  uint8_t top_ = kRoot;
  uint8_t checked_states_ = kCheckedStates;
  // The column of the innermost open block collection's keys or "-"s; the
  // root's children are at 0, so with no collection open it is -2.
  uint64_t column_ = static_cast<uint64_t>(-2);
  // `top_` of the enclosing collections, outermost first. PERF: the first
  // levels live in the check itself, so a build allocates nothing for it.
  static constexpr size_t kNearDepth = 48;
  size_t depth_ = 0;
  uint8_t near_[kNearDepth];
  std::vector<uint8_t> deep_;  // levels from kNearDepth on
};

}  // namespace korvel::splice
