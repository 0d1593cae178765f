// The scanner: turns the input bytes into tokens.
//
// Simple keys (a scalar, alias, anchor/tag or flow collection that turns out
// to be a mapping key when a ':' follows on its line) are handled by
// remembering where a key could start per flow level and inserting KEY and
// BLOCK-MAPPING-START tokens retroactively into the token queue. Indentation
// is an explicit stack of columns; nesting costs heap, never C stack.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "korvel/parser/event.h"
#include "korvel/parser/parse_error.h"
#include "parser/arena.h"
#include "parser/char_class.h"
#include "parser/input_buffer.h"
#include "parser/token.h"
#include "parser/token_queue.h"

namespace korvel::parser::detail {

class Scanner {
 public:
  /// Simple keys are limited to one line of at most this many characters.
  static constexpr uint64_t kMaxSimpleKey = 1024;

  Scanner(InputBuffer& input, Arena& arena);

  /// The next token, or nullptr on failure (then `error()` is set).
  Token* peek() {
    // PERF: the common case is a queued token that no undecided key holds.
    // A key still undecided only matters when it starts at the head token
    // (the oldest undecided key has the lowest token number).
    if (head_ < tokens_.size() && !failed_ &&
        (possible_levels_.empty() ||
         simple_keys_[possible_levels_.front()].token_number != tokens_parsed_)) [[likely]]
      return &tokens_[head_];
    return peek_slow();
  }
  /// Consumes the token `peek()` returned.
  void skip() {
    ++head_;
    ++tokens_parsed_;
  }
  uint64_t tokens_consumed() const { return tokens_parsed_; }
  uint64_t tokens_produced() const { return tokens_parsed_ + (tokens_.size() - head_); }

  const CommentRecord& comment(uint64_t i) const { return comments_[i - comment_base_]; }
  static constexpr uint64_t kNoComment = UINT64_MAX;
  /// Keeps the records of comments numbered `first` and later (the parser
  /// still hands them out) until called again; kNoComment keeps none.
  void keep_comments_from(uint64_t first) { kept_from_ = first; }
  /// Whether the input failed (decoding or I/O): that failure wins.
  [[nodiscard]] bool failed() const { return failed_; }
  const ParseError& error() const { return error_; }
  /// The mark of absolute offset `offset`, which lies at or after the
  /// current position and inside the window (used for input failures).
  Mark failure_mark(uint64_t offset) const;
  /// Where the input ends; set when STREAM-END is queued, until then an
  /// offset past any input. STREAM-END itself starts a line of its own.
  const Mark& input_end() const { return input_end_; }

 private:
  struct SimpleKey {
    bool possible = false;
    bool required = false;
    bool tab_before = false;
    uint64_t token_number = 0;
    Mark mark;
  };

  // ---- input access ---------------------------------------------------
  // PERF: positions are absolute offsets; `limit_` and `origin_` turn the
  // window test and the address into one operation each.
  char ch(size_t k = 0) {
    const uint64_t at = cur_.offset + k;
    if (at < limit_) [[likely]]
      return *ptr(at);
    return ch_slow(k);
  }
  char ch_slow(size_t k);
  /// The four-byte look-ahead fetch_next_token takes before a token; false
  /// when the input failed within it. Bytes inside the window are valid.
  bool lookahead_ok() {
    if (cur_.offset + 3 < limit_) [[likely]]
      return true;
    (void)ch(3);
    return !failed_;
  }
  [[nodiscard]] bool more();  // refill; false at end of input
  void refresh() {
    buf_ = input_.data();
    base_ = input_.base();
    avail_ = input_.size();
    end_ = buf_ + avail_;
    limit_ = base_ + avail_;
    origin_ = reinterpret_cast<uintptr_t>(buf_) - static_cast<uintptr_t>(base_);
  }
  const char* ptr(uint64_t offset) const {
    return reinterpret_cast<const char*>(origin_ + static_cast<uintptr_t>(offset));
  }
  void adv_ascii(size_t n) {
    cur_.offset += n;
    cur_.index += n;
    cur_.column += n;
  }
  void adv_char();
  void adv_run(size_t n) {
    // PERF: in ASCII input characters are bytes.
    if (!input_.ascii_only()) [[unlikely]]
      return adv_run_utf8(n);
    adv_ascii(n);
  }
  void adv_run_utf8(size_t n);
  void adv_break();
  void read_break(std::string& out);
  bool at_document_indicator() { return cur_.column == 0 && at_document_indicator_slow(); }
  bool at_document_indicator_slow();
  bool at_bom() { return ch() == '\xEF' && ch(1) == '\xBB' && ch(2) == '\xBF'; }
  std::string_view view(uint64_t from, uint64_t to, bool& in_source) {
    in_source = !input_.incremental();
    if (in_source) [[likely]]
      return {ptr(from), static_cast<size_t>(to - from)};
    return view_copy(from, to);
  }
  std::string_view view_copy(uint64_t from, uint64_t to);
  std::string_view store_scratch() { return arena_.store(scratch_); }

  // ---- token production ------------------------------------------------
  Token* peek_slow();
  [[nodiscard]] bool fetch_more_tokens();
  [[nodiscard]] bool fetch_next_token();
  [[nodiscard, gnu::cold, gnu::noinline]] bool fail(ErrorCode code, const Mark& mark);
  /// A failure inside the quoted scalar whose quote stands at `quote`.
  [[nodiscard, gnu::cold, gnu::noinline]] bool fail_in_quote(ErrorCode code, const Mark& mark,
                                                             const Mark& quote);
  Token& push_token(TokenType type, const Mark& start, const Mark& end) {
    return push_token_inline(type, start, end);
  }
  // PERF: forced inline only where it measured faster (KEY of a decided
  // key); elsewhere the compiler chooses.
  [[gnu::always_inline]] Token& push_token_inline(TokenType type, const Mark& start,
                                                  const Mark& end) {
    Token& t = tokens_.push(type, start, end);
    if (attached_end_ != comments_end_) [[unlikely]]
      attach_comments(t);
    if (type != TokenType::BlockEnd) tab_in_ws_ = false;
    if (type != TokenType::StreamStart && type != TokenType::BlockEnd) {
      last_token_end_ = end.offset;
      last_content_line_ = end.line;
    }
    return t;
  }
  /// The one-character indicator at the current position, as a token;
  /// `json_like`: a ':' right after it may be a value indicator.
  Token& push_indicator(TokenType type, bool json_like) {
    const Mark start = cur_;
    adv_ascii(1);
    Token& t = push_token(type, start, cur_);
    json_like_ = json_like;
    return t;
  }
  void insert_token(size_t index, TokenType type, const Mark& start, const Mark& end);
  void attach_comments(Token& token);

  [[nodiscard]] bool scan_to_next_token() {
    // PERF: usually the next token is a run of spaces away on the same line,
    // inside the window: no tab, comment, break or byte-order mark to judge.
    const char* p = ptr(cur_.offset);
    const char* e = end_;
    const char* q = p;
    while (q < e && *q == ' ') ++q;
    if (q < e && starts_token(*q)) [[likely]] {
      adv_ascii(static_cast<size_t>(q - p));
      return true;
    }
    return scan_to_next_token_slow();
  }
  /// Whether a token starts at a byte after separating spaces, with nothing
  /// left to judge: no blank, break, comment or byte-order mark.
  static bool starts_token(char c) {
    return !(kClass[static_cast<uint8_t>(c)] & (kBlank | kBreak)) && c != '#' && c != '\xEF';
  }
  [[nodiscard]] bool scan_to_next_token_slow();
  [[nodiscard]] bool scan_comment();
  /// Sets `n` to the bytes from the current position to the line break (or
  /// the end of input), refusing a byte-order mark among them.
  [[nodiscard]] bool line_rest(size_t& n);
  [[nodiscard]] bool stale_simple_keys() {
    if (possible_keys_live()) return true;
    return stale_simple_keys_slow();
  }
  /// Whether every possible key is still live here. PERF: possible keys are
  /// listed in text order, so when the oldest is still on this line and
  /// within the length limit, every one is.
  bool possible_keys_live() const {
    if (possible_levels_.empty()) return true;
    const SimpleKey& oldest = simple_keys_[possible_levels_.front()];
    return oldest.mark.line == cur_.line && oldest.mark.index + kMaxSimpleKey >= cur_.index;
  }
  [[nodiscard]] bool stale_simple_keys_slow();
  [[nodiscard]] bool save_simple_key() { return !simple_key_allowed_ || save_simple_key_slow(); }
  [[nodiscard]] bool save_simple_key_slow();
  [[nodiscard]] bool remove_simple_key();
  void increase_flow_level(char bracket);
  void decrease_flow_level();
  void roll_indent(int64_t column, int64_t number, TokenType type, const Mark& mark) {
    if (flow_level_ == 0 && indent_ < column) roll_indent_slow(column, number, type, mark);
  }
  void roll_indent_slow(int64_t column, int64_t number, TokenType type, const Mark& mark);
  void unroll_indent(int64_t column) {
    if (flow_level_ == 0 && indent_ > column) unroll_indent_slow(column);
  }
  void unroll_indent_slow(int64_t column);

  [[nodiscard]] bool fetch_stream_start();
  [[nodiscard]] bool fetch_stream_end();
  [[nodiscard]] bool fetch_directive();
  [[nodiscard]] bool fetch_document_indicator(TokenType type);
  [[nodiscard]] bool fetch_flow_collection_start(TokenType type);
  [[nodiscard]] bool fetch_flow_collection_end(TokenType type);
  [[nodiscard]] bool fetch_flow_entry();
  [[nodiscard]] bool fetch_block_entry();
  [[nodiscard]] bool fetch_key();
  [[nodiscard]] bool fetch_value();
  [[nodiscard]] bool fetch_anchor(TokenType type);
  [[nodiscard]] bool fetch_tag();
  [[nodiscard]] bool fetch_block_scalar(bool literal);
  [[nodiscard]] bool fetch_flow_scalar(bool single);
  [[nodiscard]] bool fetch_plain_scalar() {
    if (flow_level_ == 0 && simple_key_allowed_ && !tab_in_ws_) [[likely]]
      return fetch_key_candidate_scalar<false>();
    if (flow_level_ > 0 && simple_key_allowed_) return fetch_key_candidate_scalar<true>();
    if (!save_simple_key()) return false;
    simple_key_allowed_ = false;
    json_like_ = false;
    return scan_plain_scalar(false);
  }
  template <bool kFlow>
  [[nodiscard]] bool fetch_key_candidate_scalar();
  [[nodiscard]] bool fetch_value_scalar_now();

  [[nodiscard]] bool scan_directive();
  [[nodiscard]] bool scan_tag_handle(bool directive, std::string& out);
  [[nodiscard]] bool scan_tag_uri(bool directive, bool verbatim, std::string& out,
                                  const Mark& start);
  [[nodiscard]] bool scan_block_scalar(bool literal);
  [[nodiscard]] bool scan_block_scalar_breaks(int64_t& indent, size_t& breaks, const Mark& start,
                                              Mark& end, int64_t& max_indent);
  [[nodiscard]] bool scan_flow_scalar(bool single);
  /// The closing quote of a quoted scalar that is one line of the whole text
  /// with neither escape nor doubled quote, its text starting at
  /// `content_start`; nullptr for any other.
  const char* quoted_line_end(uint64_t content_start, char quote);
  /// The closing quote is at the current position: the scalar's token.
  [[nodiscard]] bool push_quoted_scalar(const Mark& start, std::string_view value, bool in_source,
                                        bool single);
  /// Whether `c` may follow a quoted scalar: separation, a comment, ':' or
  /// (in flow context) a flow indicator.
  bool may_follow_quoted(char c) const {
    return is_blankz(c) || c == ':' || c == '#' || (flow_level_ > 0 && is_flow_ind(c));
  }
  [[nodiscard]] bool scan_escape(const Mark& start);
  /// With `key_candidate` (a key allowed here) a scalar followed on its
  /// line by ": " (in flow context also ":" and a flow indicator) is pushed
  /// after KEY (and BLOCK-MAPPING-START), and `*became_key` is set.
  [[nodiscard]] bool scan_plain_scalar(bool key_candidate, bool* became_key = nullptr);
  struct PlainRun {
    Mark end;
    uint64_t first_start = 0, first_end = 0;  // the first line's text
    bool have_first = false;
    bool multiline = false;  // the value lives in scratch_
    bool leading_blanks = false;
  };
  [[gnu::noinline]] bool scan_plain_scalar_general(PlainRun& run);
  /// The one-line scan of a plain scalar at the current position: false
  /// (nothing changed) when the general scan must take it.
  bool scan_plain_run_fast(PlainRun& run);
  void push_plain_scalar(const Mark& start, const PlainRun& run);
  template <bool kFlow>
  bool scan_plain_line_fast(uint64_t& content_end, Mark& end, bool& leading_blanks);

  InputBuffer& input_;
  Arena& arena_;
  const char* buf_ = nullptr;
  uint64_t base_ = 0;
  size_t avail_ = 0;
  const char* end_ = nullptr;  // buf_ + avail_
  uint64_t limit_ = 0;         // offset just past the window
  uintptr_t origin_ = 0;       // address of offset 0 (so ptr() is one add)
  Mark cur_;
  Mark input_end_{UINT64_MAX, 0, 1, 0};
  uint64_t keep_ = 0;  // oldest offset the current token still needs

  TokenQueue tokens_;
  size_t head_ = 0;
  uint64_t tokens_parsed_ = 0;
  bool stream_start_produced_ = false;

  // Comments by number; comments_[0] has number comment_base_.
  std::vector<CommentRecord> comments_;
  uint64_t comment_base_ = 0;
  uint64_t attached_end_ = 0;        // comments numbered below this belong to tokens
  uint64_t comments_end_ = 0;        // number of the next comment: comment_base_ + comments_.size()
  uint64_t kept_from_ = kNoComment;  // see keep_comments_from
  void compact_queue();

  int64_t indent_ = -1;
  std::vector<int64_t> indents_;
  bool simple_key_allowed_ = false;
  std::vector<SimpleKey> simple_keys_;
  // PERF: the levels whose key is possible, innermost last. Possible keys lie
  // within the simple-key window, so this list stays short however deep the
  // nesting, and the per-token checks never walk every level.
  std::vector<size_t> possible_levels_;
  void drop_possible(size_t level);
  std::vector<char> brackets_;       // open flow brackets, innermost last
  std::vector<Mark> bracket_marks_;  // where each of `brackets_` stands
  size_t flow_level_ = 0;

  uint64_t last_token_end_ = UINT64_MAX;  // offset just past the last token
  uint64_t last_content_line_ = 0;        // line where the last token ended
  bool json_like_ = false;                // last token may be followed by an adjacent ':'
  bool tab_in_ws_ = false;                // a tab was skipped since the last token / line start
  int64_t line_tab_col_ = -1;             // column of a tab before the line's first token
  bool document_open_ = false;            // content seen since the last document end marker

  std::string scratch_;
  std::string breaks_;
  std::string whitespace_;

  bool failed_ = false;
  ParseError error_;
};

}  // namespace korvel::parser::detail
