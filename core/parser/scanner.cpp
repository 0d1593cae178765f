#include "parser/scanner.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "parser/char_class.h"
#include "parser/utf8.h"

namespace korvel::parser::detail {

namespace {

// Standalone comments waiting for the token that follows them.
constexpr size_t kMaxPendingComments = 1u << 20;

// Characters that cannot start a plain scalar (some may when followed by a
// character that continues it: "-", "?", ":").
constexpr std::array<bool, 256> make_indicator_table() {
  std::array<bool, 256> t{};
  for (char c : std::string_view("-?:,[]{}#&*!|>'\"%@`")) t[static_cast<uint8_t>(c)] = true;
  return t;
}
constexpr std::array<bool, 256> kIndicator = make_indicator_table();

// The failure for an indicator that cannot start a token where it stands:
// the reserved "@" and "`", "%" away from the start of a line or inside a
// flow collection, "|" and ">" inside one, "?" before a flow indicator.
// Every other character starts a token or was skipped before the dispatch
// (blanks, breaks, comments), so these six are all that get this far.
constexpr ErrorCode unexpected_indicator(char c) {
  switch (c) {
    case '%':
      return ErrorCode::UNEXPECTED_PERCENT_SIGN;
    case '@':
      return ErrorCode::UNEXPECTED_AT_SIGN;
    case '`':
      return ErrorCode::UNEXPECTED_BACKTICK;
    case '|':
      return ErrorCode::UNEXPECTED_VERTICAL_BAR;
    case '>':
      return ErrorCode::UNEXPECTED_GREATER_THAN_SIGN;
    default:
      return ErrorCode::UNEXPECTED_QUESTION_MARK;
  }
}

// The first byte in [p, e) that `stop` accepts. PERF: with SSE2 (part of
// every x86-64) sixteen bytes per step: `stop_lanes` gives, for sixteen
// bytes, all ones in the lanes of the bytes `stop` accepts. The tail goes
// byte by byte.
template <class StopLanes, class Stop>
[[gnu::always_inline]] inline const char* find_first(const char* p, const char* e,
                                                     StopLanes stop_lanes, Stop stop) {
#if defined(__SSE2__)
  while (e - p >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const int m = _mm_movemask_epi8(stop_lanes(v));
    if (m != 0) return p + __builtin_ctz(static_cast<unsigned>(m));
    p += 16;
  }
#else
  (void)stop_lanes;
#endif
  while (p < e && !stop(static_cast<uint8_t>(*p))) ++p;
  return p;
}

#if defined(__SSE2__)
inline __m128i lanes_equal(__m128i v, char c) {
  return _mm_cmpeq_epi8(v, _mm_set1_epi8(c));
}
// Bytes below `c`; bytes from 0x80 are negative as signed bytes and count too.
inline __m128i lanes_below(__m128i v, char c) {
  return _mm_cmplt_epi8(v, _mm_set1_epi8(c));
}
// The lanes of sixteen bytes `v` that stop a run, as find_first wants them;
// without SSE2 only the byte test is used.
#define KORVEL_LANES(body) [=](__m128i v) { return body; }
#else
#define KORVEL_LANES(body) 0
#endif

// The first line break in [p, e), or e. Comments and block scalar lines are long.
inline const char* find_break(const char* p, const char* e) {
  return find_first(p, e, KORVEL_LANES(_mm_or_si128(lanes_equal(v, '\n'), lanes_equal(v, '\r'))),
                    [](uint8_t b) { return b == '\n' || b == '\r'; });
}

// The first byte in [p, e) below `kLow`, outside ASCII, the quote or a
// backslash. With kLow 0x21 that is where a quoted scalar's run must look
// (blanks and breaks included; callers judge that byte themselves); with 0x20
// where a one-line run without escapes ends (tabs and breaks included).
template <uint8_t kLow>
inline const char* skip_quoted(const char* p, const char* e, char quote) {
  return find_first(
      p, e,
      KORVEL_LANES(_mm_or_si128(lanes_below(v, static_cast<char>(kLow)),
                                _mm_or_si128(lanes_equal(v, quote), lanes_equal(v, '\\')))),
      [quote](uint8_t b) {
        return b < kLow || b >= 0x80 || b == static_cast<uint8_t>(quote) || b == '\\';
      });
}

// The first byte in [p, e) of ASCII text that a block plain scalar must look
// at: a blank, a break, ':' (every byte below 0x21 in validated text is a
// blank or a break; ASCII text has no BOM byte).
inline const char* skip_block_plain_ascii(const char* p, const char* e) {
  return find_first(p, e, KORVEL_LANES(_mm_or_si128(lanes_below(v, 0x21), lanes_equal(v, ':'))),
                    [](uint8_t b) { return (kClass[b] & kPlainStopBlock) != 0; });
}

// The first byte in [p, e) of ASCII text that a flow plain scalar must look
// at: a blank, a break, ':' or a flow indicator. Flow scalars are short, so
// one step usually finds the end.
inline const char* skip_flow_plain_ascii(const char* p, const char* e) {
  return find_first(p, e,
                    KORVEL_LANES(_mm_or_si128(
                        _mm_or_si128(_mm_or_si128(lanes_below(v, 0x21), lanes_equal(v, ':')),
                                     _mm_or_si128(lanes_equal(v, ','), lanes_equal(v, '['))),
                        _mm_or_si128(lanes_equal(v, ']'),
                                     _mm_or_si128(lanes_equal(v, '{'), lanes_equal(v, '}'))))),
                    [](uint8_t b) { return (kClass[b] & kPlainStopFlow) != 0; });
}

#undef KORVEL_LANES

}  // namespace

Scanner::Scanner(InputBuffer& input, Arena& arena) : input_(input), arena_(arena) {
  refresh();
  cur_.offset = input_.base();
  keep_ = cur_.offset;
}

// ===========================================================================
// Input access
// ===========================================================================

bool Scanner::more() {
  bool got = input_.fill(keep_ < cur_.offset ? keep_ : cur_.offset);
  refresh();  // the window may have moved even when nothing new came
  if (!got && input_.failed()) failed_ = true;
  return got;
}

char Scanner::ch_slow(size_t k) {
  for (;;) {
    size_t i = static_cast<size_t>(cur_.offset - base_) + k;
    if (i < avail_) return buf_[i];
    if (!more()) return '\0';
  }
}

void Scanner::adv_char() {
  cur_.offset += utf8_width(ch());
  ++cur_.index;
  ++cur_.column;
}

void Scanner::adv_run_utf8(size_t n) {
  uint64_t chars = count_chars(ptr(cur_.offset), n);
  cur_.offset += n;
  cur_.index += chars;
  cur_.column += chars;
}

void Scanner::adv_break() {
  if (ch() == '\r' && ch(1) == '\n') {
    cur_.offset += 2;
    cur_.index += 2;
  } else {
    cur_.offset += 1;
    cur_.index += 1;
  }
  ++cur_.line;
  cur_.column = 0;
}

void Scanner::read_break(std::string& out) {
  out.push_back('\n');
  adv_break();
}

bool Scanner::at_document_indicator_slow() {
  char c = ch();
  if (c == '\xEF' && at_bom()) {
    // A byte-order mark may stand before the "---" of the next document.
    return ch(3) == '-' && ch(4) == '-' && ch(5) == '-' && is_blankz(ch(6));
  }
  if (c != '-' && c != '.') return false;
  return ch(1) == c && ch(2) == c && is_blankz(ch(3));
}

std::string_view Scanner::view_copy(uint64_t from, uint64_t to) {
  return arena_.store(std::string_view(ptr(from), static_cast<size_t>(to - from)));
}

bool Scanner::fail(ErrorCode code, const Mark& mark) {
  if (!failed_) {
    failed_ = true;
    error_.code = code;
    error_.mark = mark;
    if (!brackets_.empty() && leaves_flow_collection_open(code)) {
      error_.opener =
          brackets_.back() == '{' ? ParseError::Opener::Brace : ParseError::Opener::Bracket;
      error_.opened_at = bracket_marks_.back();
    }
  }
  return false;
}

bool Scanner::fail_in_quote(ErrorCode code, const Mark& mark, const Mark& quote) {
  if (!failed_) {
    (void)fail(code, mark);
    error_.opener = ParseError::Opener::Quote;
    error_.opened_at = quote;
  }
  return false;
}

Mark Scanner::failure_mark(uint64_t offset) const {
  Mark m = cur_;
  while (m.offset < offset && m.offset < base_ + avail_) {
    char c = *ptr(m.offset);
    ++m.offset;
    if (is_continuation(c)) continue;
    ++m.index;
    if (c == '\n' || (c == '\r' && (m.offset >= base_ + avail_ || *ptr(m.offset) != '\n'))) {
      ++m.line;
      m.column = 0;
    } else {
      ++m.column;
    }
  }
  if (m.offset < offset) {
    // Bytes past the window (an incomplete sequence at the end): one more character.
    m.offset = offset;
  }
  return m;
}

// ===========================================================================
// Token queue
// ===========================================================================

void Scanner::compact_queue() {
  // Drop consumed tokens. Token numbers are absolute, so nothing else moves.
  if (head_ == tokens_.size())
    tokens_.clear();
  else
    tokens_.erase_front(head_);
  head_ = 0;
  // PERF: usually there is no comment to drop.
  if (comments_.empty()) return;
  // Drop comments that no queued token refers to any more.
  uint64_t oldest = std::min(attached_end_, kept_from_);
  for (const Token& t : tokens_)
    if (t.comment_count != 0 && t.comment_begin < oldest) oldest = t.comment_begin;
  if (oldest > comment_base_) {
    comments_.erase(comments_.begin(),
                    comments_.begin() + static_cast<std::ptrdiff_t>(oldest - comment_base_));
    comment_base_ = oldest;
  }
}

Token* Scanner::peek_slow() {
  if (failed_) return nullptr;
  if (head_ == tokens_.size() && comments_.empty()) [[likely]] {
    // PERF: the usual case, every token taken and no comment kept.
    tokens_.clear();
    head_ = 0;
    if (!fetch_next_token() || failed_) return nullptr;
    if (head_ < tokens_.size() && possible_levels_.empty()) [[likely]]
      return &tokens_[head_];
  } else if (head_ == tokens_.size() || head_ >= 64) {
    compact_queue();
  }
  if (!fetch_more_tokens()) return nullptr;
  return &tokens_[head_];
}

bool Scanner::fetch_more_tokens() {
  for (;;) {
    bool need = head_ == tokens_.size();
    if (!need) {
      if (tokens_.back().type == TokenType::StreamEnd) return true;
      if (possible_levels_.empty()) return true;
      if (!stale_simple_keys()) return false;
      // Keys not yet decided hold back the tokens from theirs on; the
      // oldest one has the lowest token number.
      for (size_t level : possible_levels_) {
        if (simple_keys_[level].token_number == tokens_parsed_) {
          need = true;
          break;
        }
        if (simple_keys_[level].token_number > tokens_parsed_) break;
      }
    }
    if (!need) return true;
    if (!fetch_next_token() || failed_) return false;
  }
}

void Scanner::attach_comments(Token& token) {
  uint32_t pending = static_cast<uint32_t>(comments_end_ - attached_end_);
  if (pending == 0) return;
  if (token.type == TokenType::BlockEnd) {
    // A block end takes only the inline comments that close the lines of
    // the block; standalone comments wait for the content that follows.
    uint32_t n = 0;
    while (n < pending && comment(attached_end_ + n).inline_comment) ++n;
    if (n == 0) return;
    pending = n;
  }
  token.comment_begin = attached_end_;
  token.comment_count = pending;
  attached_end_ += pending;
}

void Scanner::insert_token(size_t index, TokenType type, const Mark& start, const Mark& end) {
  Token t;
  t.type = type;
  t.start = start;
  t.end = end;
  // The inserted token stands before the token at `index`, so the comments
  // scanned before that token now precede the inserted one.
  Token& displaced = tokens_[index];
  t.comment_begin = displaced.comment_begin;
  t.comment_count = displaced.comment_count;
  displaced.comment_count = 0;
  tokens_.insert(index, t);
}

// ===========================================================================
// Whitespace, comments, simple keys, indentation
// ===========================================================================

bool Scanner::scan_to_next_token_slow() {
  {
    // PERF: most often the rest of the line is blank and the next line is
    // indented by spaces and holds a token: one line feed, spaces around it,
    // all inside the window.
    const char* p = ptr(cur_.offset);
    const char* lf = skip_spaces(p, end_);
    if (lf < end_ && *lf == '\n') {
      const char* q = skip_spaces(lf + 1, end_);
      if (q < end_ && starts_token(*q)) {
        const auto n = static_cast<uint64_t>(q - p);
        cur_.offset += n;
        cur_.index += n;
        cur_.line += 1;
        cur_.column = static_cast<uint64_t>(q - (lf + 1));
        tab_in_ws_ = false;
        line_tab_col_ = -1;
        if (flow_level_ == 0) simple_key_allowed_ = true;
        return true;
      }
    }
  }
  for (;;) {
    if (cur_.column == 0 && at_bom()) {
      bool allowed = !document_open_;
      if (!allowed) {
        // Before the "---" of the next document.
        allowed = ch(3) == '-' && ch(4) == '-' && ch(5) == '-' && is_blankz(ch(6));
      }
      if (!allowed) return fail(ErrorCode::BOM_INSIDE_DOCUMENT, cur_);
      cur_.offset += 3;
      cur_.index += 1;
      document_open_ = false;
    }
    char c;
    for (;;) {
      // PERF: indentation is runs of spaces; skip them with pointers.
      const char* p = ptr(cur_.offset);
      const char* q = skip_spaces(p, end_);
      if (q != p) adv_ascii(static_cast<size_t>(q - p));
      c = ch();  // refills the window at its end
      if (c == ' ') {
        adv_ascii(1);
      } else if (c == '\t') {
        tab_in_ws_ = true;
        if (last_content_line_ != cur_.line && line_tab_col_ < 0)
          line_tab_col_ = static_cast<int64_t>(cur_.column);
        adv_ascii(1);
      } else {
        break;
      }
    }
    if (c == '#') {
      if (cur_.offset == last_token_end_ && cur_.column != 0)
        return fail(ErrorCode::COMMENT_WITHOUT_SPACE, cur_);
      if (!scan_comment()) return false;
      c = ch();
    }
    if (is_break(c)) {
      if (c == '\n') {
        cur_.offset += 1;
        cur_.index += 1;
        ++cur_.line;
        cur_.column = 0;
      } else {
        adv_break();
      }
      tab_in_ws_ = false;
      line_tab_col_ = -1;
      if (flow_level_ == 0) simple_key_allowed_ = true;
      continue;
    }
    return true;
  }
}

inline bool Scanner::line_rest(size_t& n) {
  // PERF: comments and block scalar lines are long; the break is found a
  // block at a time, refilling the window as needed.
  n = 0;
  for (;;) {
    const char* p = ptr(cur_.offset) + n;
    const char* e = end_;
    p = find_break(p, e);
    n = static_cast<size_t>(p - ptr(cur_.offset));
    if (p < e || !more()) break;
  }
  const char* text = ptr(cur_.offset);
  // PERF: a window of ASCII holds no byte-order mark.
  if (!input_.ascii_only() && std::memchr(text, '\xEF', n) != nullptr) {
    for (size_t i = 0; i + 2 < n; ++i) {
      if (text[i] == '\xEF' && text[i + 1] == '\xBB' && text[i + 2] == '\xBF') {
        adv_run(i);
        return fail(ErrorCode::BOM_INSIDE_DOCUMENT, cur_);
      }
    }
  }
  return true;
}

bool Scanner::scan_comment() {
  Mark start = cur_;
  adv_ascii(1);
  uint64_t text_start = cur_.offset;
  size_t n = 0;
  if (!line_rest(n)) return false;
  adv_run(n);
  if (comments_end_ - attached_end_ >= kMaxPendingComments)
    return fail(ErrorCode::TOO_MANY_PENDING_COMMENTS, start);
  // Trim surrounding white space.
  uint64_t b = text_start, e = cur_.offset;
  while (b < e && is_blank(*ptr(b))) ++b;
  while (e > b && is_blank(*ptr(e - 1))) --e;
  bool in_source;
  CommentRecord rec;
  rec.text = view(b, e, in_source);
  rec.start = start;
  rec.end = cur_;
  rec.inline_comment = last_content_line_ == start.line;
  comments_.push_back(rec);
  ++comments_end_;
  return true;
}

void Scanner::drop_possible(size_t level) {
  simple_keys_[level].possible = false;
  for (size_t i = possible_levels_.size(); i-- > 0;) {
    if (possible_levels_[i] == level) {
      possible_levels_.erase(possible_levels_.begin() + static_cast<std::ptrdiff_t>(i));
      return;
    }
  }
}

bool Scanner::stale_simple_keys_slow() {
  // PERF: possible keys are listed in the order they were saved, so their
  // positions increase along the list; the scan stops at the first key that
  // is on the current line and within the length limit.
  size_t i = 0;
  size_t kept = 0;
  for (; i < possible_levels_.size(); ++i) {
    size_t level = possible_levels_[i];
    SimpleKey& key = simple_keys_[level];
    bool too_long = key.mark.index + kMaxSimpleKey < cur_.index;
    if (!too_long && key.mark.line == cur_.line) break;
    // Inside a flow mapping an implicit key may span lines; the length limit
    // stays, as it bounds the tokens held back while a key is undecided.
    bool multiline_ok = level > 0 && brackets_[level - 1] == '{';
    if (too_long || !multiline_ok) {
      if (key.required) {
        return fail(
            too_long ? ErrorCode::SIMPLE_KEY_TOO_LONG : ErrorCode::SIMPLE_KEY_EXPECTED_COLON,
            key.mark);
      }
      key.possible = false;
      continue;
    }
    possible_levels_[kept++] = level;
  }
  if (kept != i) {
    possible_levels_.erase(possible_levels_.begin() + static_cast<std::ptrdiff_t>(kept),
                           possible_levels_.begin() + static_cast<std::ptrdiff_t>(i));
  }
  return true;
}

bool Scanner::save_simple_key_slow() {
  bool required = flow_level_ == 0 && indent_ == static_cast<int64_t>(cur_.column);
  if (!remove_simple_key()) return false;
  SimpleKey& key = simple_keys_.back();
  key.possible = true;
  key.required = required;
  key.tab_before = tab_in_ws_;
  key.token_number = tokens_parsed_ + (tokens_.size() - head_);
  key.mark = cur_;
  possible_levels_.push_back(simple_keys_.size() - 1);
  return true;
}

bool Scanner::remove_simple_key() {
  SimpleKey& key = simple_keys_.back();
  if (key.possible && key.required) return fail(ErrorCode::SIMPLE_KEY_EXPECTED_COLON, key.mark);
  if (key.possible) drop_possible(simple_keys_.size() - 1);
  return true;
}

void Scanner::increase_flow_level(char bracket) {
  simple_keys_.emplace_back();
  brackets_.push_back(bracket);
  bracket_marks_.push_back(cur_);
  ++flow_level_;
}

void Scanner::decrease_flow_level() {
  if (flow_level_ > 0) {
    --flow_level_;
    if (simple_keys_.back().possible) drop_possible(simple_keys_.size() - 1);
    simple_keys_.pop_back();
    brackets_.pop_back();
    bracket_marks_.pop_back();
  }
}

void Scanner::roll_indent_slow(int64_t column, int64_t number, TokenType type, const Mark& mark) {
  {
    indents_.push_back(indent_);
    indent_ = column;
    if (number == -1) {
      push_token(type, mark, mark);
    } else {
      insert_token(head_ + static_cast<size_t>(static_cast<uint64_t>(number) - tokens_parsed_),
                   type, mark, mark);
    }
  }
}

void Scanner::unroll_indent_slow(int64_t column) {
  while (indent_ > column) {
    push_token(TokenType::BlockEnd, cur_, cur_);
    indent_ = indents_.back();
    indents_.pop_back();
  }
}

// ===========================================================================
// Dispatch
// ===========================================================================

bool Scanner::fetch_next_token() {
  if (!stream_start_produced_) return fetch_stream_start();
  keep_ = cur_.offset;
  if (!scan_to_next_token()) return false;
  keep_ = cur_.offset;
  if (!stale_simple_keys()) return false;
  unroll_indent(static_cast<int64_t>(cur_.column));
  // Make sure a look-ahead of four bytes is in the window.
  char c = ch();
  if (!lookahead_ok()) return false;
  // PERF: the most common token in block context, a plain scalar starting
  // with a letter or digit on a line not indented with tabs, needs none of
  // the checks below (no indicator, directive or document marker starts so).
  if (flow_level_ == 0 && line_tab_col_ < 0 && is_word(c) && c != '-') [[likely]] {
    document_open_ = true;
    return fetch_plain_scalar();
  }
  if (c == '\0') return fetch_stream_end();
  // PERF: likewise a plain scalar inside a flow collection, past the first
  // token of its line (only that one is checked for indentation).
  if (flow_level_ > 0 && is_word(c) && c != '-' && last_content_line_ == cur_.line) {
    document_open_ = true;
    return fetch_plain_scalar();
  }

  if (cur_.column == 0) {
    if (c == '%' && flow_level_ == 0) return fetch_directive();
    if (at_document_indicator()) {
      return fetch_document_indicator(c == '-' ? TokenType::DocumentStart : TokenType::DocumentEnd);
    }
  }
  bool first_on_line = last_content_line_ != cur_.line;
  if (flow_level_ > 0 && first_on_line &&
      (static_cast<int64_t>(cur_.column) <= indent_ ||
       (line_tab_col_ >= 0 && line_tab_col_ <= indent_)))
    return fail(ErrorCode::INVALID_FLOW_INDENTATION, cur_);
  if (flow_level_ == 0 && first_on_line && line_tab_col_ >= 0) {
    // A tab may separate tokens but never indent a block line.
    bool block_indicator = (c == '-' || c == '?' || c == ':') && is_blankz(ch(1));
    if (block_indicator || line_tab_col_ <= indent_)
      return fail(ErrorCode::TAB_IN_BLOCK_INDENTATION, cur_);
  }
  document_open_ = true;

  switch (c) {
    case '[':
      return fetch_flow_collection_start(TokenType::FlowSequenceStart);
    case '{':
      return fetch_flow_collection_start(TokenType::FlowMappingStart);
    case ']':
      return fetch_flow_collection_end(TokenType::FlowSequenceEnd);
    case '}':
      return fetch_flow_collection_end(TokenType::FlowMappingEnd);
    case ',':
      return fetch_flow_entry();
    default:
      break;
  }
  char n = ch(1);
  if (c == '-' && is_blankz(n)) return fetch_block_entry();
  if (c == '?' && is_blankz(n)) return fetch_key();
  if (c == ':' && (is_blankz(n) || (flow_level_ > 0 && (is_flow_ind(n) || json_like_))))
    return fetch_value();
  switch (c) {
    case '*':
      return fetch_anchor(TokenType::Alias);
    case '&':
      return fetch_anchor(TokenType::Anchor);
    case '!':
      return fetch_tag();
    case '|':
      if (flow_level_ == 0) return fetch_block_scalar(true);
      break;
    case '>':
      if (flow_level_ == 0) return fetch_block_scalar(false);
      break;
    case '\'':
      return fetch_flow_scalar(true);
    case '"':
      return fetch_flow_scalar(false);
    default:
      break;
  }
  // Plain scalar: anything but an indicator, or "-", "?", ":" followed by a
  // character that may continue a plain scalar.
  bool indicator = kIndicator[static_cast<uint8_t>(c)];
  if (!is_blankz(c) && !indicator) return fetch_plain_scalar();
  if ((c == '-' || c == '?' || c == ':') && !is_blankz(n) && !(flow_level_ > 0 && is_flow_ind(n))) {
    return fetch_plain_scalar();
  }
  if (c == '-' && flow_level_ > 0 && is_flow_ind(n))
    return fail(ErrorCode::DASH_BEFORE_FLOW_INDICATOR, cur_);
  if (c == '\t') return fail(ErrorCode::TAB_NOT_ALLOWED, cur_);
  return fail(unexpected_indicator(c), cur_);
}

bool Scanner::fetch_stream_start() {
  indent_ = -1;
  simple_keys_.emplace_back();
  simple_key_allowed_ = true;
  stream_start_produced_ = true;
  Mark m = cur_;
  if (at_bom()) {
    cur_.offset += 3;
    cur_.index += 1;
  }
  push_token(TokenType::StreamStart, m, cur_);
  return true;
}

bool Scanner::fetch_stream_end() {
  input_end_ = cur_;
  if (cur_.column != 0) {
    cur_.column = 0;
    ++cur_.line;
  }
  unroll_indent(-1);
  if (!remove_simple_key()) return false;
  simple_key_allowed_ = false;
  push_token(TokenType::StreamEnd, cur_, cur_);
  return true;
}

bool Scanner::fetch_directive() {
  unroll_indent(-1);
  if (!remove_simple_key()) return false;
  simple_key_allowed_ = false;
  return scan_directive();
}

bool Scanner::fetch_document_indicator(TokenType type) {
  unroll_indent(-1);
  if (!remove_simple_key()) return false;
  simple_key_allowed_ = false;
  Mark start = cur_;
  adv_ascii(3);
  push_token(type, start, cur_);
  json_like_ = false;
  if (type == TokenType::DocumentEnd) {
    document_open_ = false;
    // Only a comment may follow "..." on its line.
    while (is_blank(ch())) adv_ascii(1);
    char c = ch();
    if (!is_breakz(c) && c != '#') return fail(ErrorCode::CONTENT_AFTER_DOCUMENT_END, cur_);
  } else {
    document_open_ = true;
  }
  return true;
}

bool Scanner::fetch_flow_collection_start(TokenType type) {
  if (!save_simple_key()) return false;
  increase_flow_level(ch());
  simple_key_allowed_ = true;
  push_indicator(type, false);
  return true;
}

bool Scanner::fetch_flow_collection_end(TokenType type) {
  char close = ch();
  if (flow_level_ == 0) return fail(ErrorCode::MISPLACED_BRACKET, cur_);
  char open = brackets_.back();
  if ((open == '[') != (close == ']')) {
    return fail(open == '[' ? ErrorCode::SQUARE_BRACKET_CLOSED_BY_CURLY
                            : ErrorCode::CURLY_BRACKET_CLOSED_BY_SQUARE,
                cur_);
  }
  if (!remove_simple_key()) return false;
  decrease_flow_level();
  simple_key_allowed_ = false;
  push_indicator(type, true);
  return true;
}

bool Scanner::fetch_flow_entry() {
  if (flow_level_ == 0) return fail(ErrorCode::MISPLACED_BRACKET, cur_);
  if (!remove_simple_key()) return false;
  simple_key_allowed_ = true;
  push_indicator(TokenType::FlowEntry, false);
  return true;
}

bool Scanner::fetch_block_entry() {
  if (flow_level_ == 0) {
    if (!simple_key_allowed_) return fail(ErrorCode::BLOCK_ENTRY_NOT_ALLOWED, cur_);
    if (tab_in_ws_) return fail(ErrorCode::TAB_IN_BLOCK_INDENTATION, cur_);
    roll_indent(static_cast<int64_t>(cur_.column), -1, TokenType::BlockSequenceStart, cur_);
  } else {
    return fail(ErrorCode::BLOCK_ENTRY_IN_FLOW, cur_);
  }
  if (!remove_simple_key()) return false;
  simple_key_allowed_ = true;
  push_indicator(TokenType::BlockEntry, false);
  return true;
}

bool Scanner::fetch_key() {
  if (flow_level_ == 0) {
    if (!simple_key_allowed_) return fail(ErrorCode::MAPPING_KEY_NOT_ALLOWED, cur_);
    if (tab_in_ws_) return fail(ErrorCode::TAB_IN_BLOCK_INDENTATION, cur_);
    roll_indent(static_cast<int64_t>(cur_.column), -1, TokenType::BlockMappingStart, cur_);
  }
  if (!remove_simple_key()) return false;
  simple_key_allowed_ = flow_level_ == 0;
  push_indicator(TokenType::Key, false);
  return true;
}

bool Scanner::fetch_value() {
  SimpleKey& key = simple_keys_.back();
  if (key.possible) {
    size_t index = head_ + static_cast<size_t>(key.token_number - tokens_parsed_);
    if (flow_level_ == 0 && key.tab_before && indent_ < static_cast<int64_t>(key.mark.column))
      return fail(ErrorCode::TAB_IN_BLOCK_INDENTATION, key.mark);
    insert_token(index, TokenType::Key, key.mark, key.mark);
    roll_indent(static_cast<int64_t>(key.mark.column), static_cast<int64_t>(key.token_number),
                TokenType::BlockMappingStart, key.mark);
    drop_possible(simple_keys_.size() - 1);
    simple_key_allowed_ = false;
  } else {
    if (flow_level_ == 0) {
      if (!simple_key_allowed_) return fail(ErrorCode::MAPPING_VALUE_NOT_ALLOWED, cur_);
      roll_indent(static_cast<int64_t>(cur_.column), -1, TokenType::BlockMappingStart, cur_);
    }
    simple_key_allowed_ = flow_level_ == 0;
  }
  push_indicator(TokenType::Value, false);
  return true;
}

bool Scanner::fetch_anchor(TokenType type) {
  if (!save_simple_key()) return false;
  simple_key_allowed_ = false;
  Mark start = cur_;
  adv_ascii(1);
  uint64_t name_start = cur_.offset;
  for (;;) {
    char c = ch();
    if (is_blankz(c) || is_flow_ind(c)) break;
    if (at_bom()) return fail(ErrorCode::BOM_INSIDE_DOCUMENT, cur_);
    adv_char();
  }
  if (cur_.offset == name_start) {
    return fail(ErrorCode::EMPTY_ANCHOR_NAME, start);
  }
  bool in_source;
  std::string_view name = view(name_start, cur_.offset, in_source);
  Token& t = push_token(type, start, cur_);
  t.value = name;
  t.in_source = in_source;
  json_like_ = type == TokenType::Alias;
  return true;
}

bool Scanner::fetch_tag() {
  if (!save_simple_key()) return false;
  simple_key_allowed_ = false;
  Mark start = cur_;
  std::string handle;
  std::string suffix;
  if (ch(1) == '<') {
    adv_ascii(2);
    if (!scan_tag_uri(false, true, suffix, start)) return false;
    if (ch() != '>') return fail(ErrorCode::UNCLOSED_VERBATIM_TAG, cur_);
    adv_ascii(1);
  } else {
    if (!scan_tag_handle(false, handle)) return false;
    if (handle.size() > 1 && handle.back() == '!') {
      if (!scan_tag_uri(false, false, suffix, start)) return false;
    } else {
      // "!name": the primary handle with a suffix.
      if (!scan_tag_uri(false, false, suffix, start)) return false;
      suffix.insert(0, handle, 1, std::string::npos);
      handle.assign(1, '!');
    }
  }
  char c = ch();
  if (!is_blankz(c) && !(flow_level_ > 0 && is_flow_ind(c)))
    return fail(ErrorCode::MISSING_SPACE_AFTER_TAG, cur_);
  Token& t = push_token(TokenType::Tag, start, cur_);
  t.handle = arena_.store(handle);
  t.value = arena_.store(suffix);
  json_like_ = false;
  return true;
}

// ===========================================================================
// Directives and tags
// ===========================================================================

bool Scanner::scan_directive() {
  Mark start = cur_;
  adv_ascii(1);
  uint64_t name_start = cur_.offset;
  // A name is any run of non-blank characters other than a byte-order mark.
  while (!is_blankz(ch()) && !at_bom()) adv_char();
  std::string name(ptr(name_start), static_cast<size_t>(cur_.offset - name_start));
  if (name.empty()) return fail(ErrorCode::EMPTY_DIRECTIVE_NAME, start);
  if (!is_blankz(ch())) return fail(ErrorCode::INVALID_DIRECTIVE_NAME, cur_);

  Token token;
  if (name == "YAML") {
    while (is_blank(ch())) adv_ascii(1);
    uint64_t v_start = cur_.offset;
    int digits = 0;
    while (ch() >= '0' && ch() <= '9') {
      adv_ascii(1);
      if (++digits > 9) return fail(ErrorCode::VERSION_NUMBER_TOO_LONG, cur_);
    }
    if (digits == 0) return fail(ErrorCode::MISSING_VERSION_NUMBER, cur_);
    if (ch() != '.') return fail(ErrorCode::MISSING_VERSION_DOT, cur_);
    adv_ascii(1);
    digits = 0;
    while (ch() >= '0' && ch() <= '9') {
      adv_ascii(1);
      if (++digits > 9) return fail(ErrorCode::VERSION_NUMBER_TOO_LONG, cur_);
    }
    if (digits == 0) return fail(ErrorCode::MISSING_VERSION_NUMBER, cur_);
    bool in_source;
    token.type = TokenType::VersionDirective;
    token.value = view(v_start, cur_.offset, in_source);
  } else if (name == "TAG") {
    if (!is_blank(ch())) return fail(ErrorCode::MISSING_SPACE_IN_TAG_DIRECTIVE, cur_);
    while (is_blank(ch())) adv_ascii(1);
    std::string handle, prefix;
    if (!scan_tag_handle(true, handle)) return false;
    if (handle.back() != '!' && handle != "!")
      return fail(ErrorCode::TAG_DIRECTIVE_WITHOUT_BANG, cur_);
    if (!is_blank(ch())) return fail(ErrorCode::MISSING_SPACE_IN_TAG_DIRECTIVE, cur_);
    while (is_blank(ch())) adv_ascii(1);
    if (!scan_tag_uri(true, false, prefix, start)) return false;
    if (!is_blankz(ch())) return fail(ErrorCode::MISSING_SPACE_IN_TAG_DIRECTIVE, cur_);
    token.type = TokenType::TagDirective;
    token.handle = arena_.store(handle);
    token.value = arena_.store(prefix);
  } else {
    // Reserved directive: its parameters are ignored.
    while (!is_breakz(ch())) {
      if (ch() == '#' && is_blank(*ptr(cur_.offset - 1))) break;
      adv_char();
    }
    token.type = TokenType::ReservedDirective;
  }
  Token& t = push_token(token.type, start, cur_);
  t.value = token.value;
  t.handle = token.handle;
  json_like_ = false;
  while (is_blank(ch())) adv_ascii(1);
  if (ch() == '#') {
    if (!is_blank(*ptr(cur_.offset - 1))) return fail(ErrorCode::COMMENT_WITHOUT_SPACE, cur_);
    if (!scan_comment()) return false;
  }
  if (!is_breakz(ch())) return fail(ErrorCode::CONTENT_AFTER_DIRECTIVE, cur_);
  return true;
}

bool Scanner::scan_tag_handle(bool directive, std::string& out) {
  if (ch() != '!') {
    return fail(directive ? ErrorCode::TAG_DIRECTIVE_WITHOUT_BANG : ErrorCode::TAG_WITHOUT_BANG,
                cur_);
  }
  out.assign(1, '!');
  adv_ascii(1);
  uint64_t s = cur_.offset;
  while (is_word(ch())) adv_ascii(1);
  out.append(ptr(s), static_cast<size_t>(cur_.offset - s));
  if (ch() == '!') {
    out.push_back('!');
    adv_ascii(1);
  } else if (directive && out != "!") {
    return fail(ErrorCode::TAG_DIRECTIVE_WITHOUT_BANG, cur_);
  }
  return true;
}

bool Scanner::scan_tag_uri(bool directive, bool verbatim, std::string& out, const Mark& start) {
  size_t initial = out.size();
  for (;;) {
    char c = ch();
    bool ok;
    if (verbatim || directive) {
      ok = is_uri(c) && !is_blankz(c);
      if (verbatim && c == '>') ok = false;
    } else {
      // A tag shorthand's suffix may not contain "!" or flow indicators.
      ok = is_uri(c) && c != '!' && !is_flow_ind(c);
    }
    if (!ok) break;
    if (static_cast<uint8_t>(c) >= 0x80 && at_bom())
      return fail(ErrorCode::BOM_INSIDE_DOCUMENT, cur_);
    if (c == '%') {
      // Percent-encoded UTF-8: decode and check it.
      std::string bytes;
      int width = 0;
      do {
        if (!is_hex(ch(1)) || !is_hex(ch(2))) return fail(ErrorCode::INVALID_TAG_ESCAPE, cur_);
        uint8_t octet = static_cast<uint8_t>((hex_value(ch(1)) << 4) + hex_value(ch(2)));
        if (width == 0) {
          width = (octet & 0x80) == 0x00   ? 1
                  : (octet & 0xE0) == 0xC0 ? 2
                  : (octet & 0xF0) == 0xE0 ? 3
                  : (octet & 0xF8) == 0xF0 ? 4
                                           : 0;
          if (width == 0) return fail(ErrorCode::INVALID_TAG_LEADING_UTF8_BYTE, cur_);
        } else if ((octet & 0xC0) != 0x80) {
          return fail(ErrorCode::INVALID_TAG_TRAILING_UTF8_BYTE, cur_);
        }
        bytes.push_back(static_cast<char>(octet));
        adv_ascii(3);
      } while (static_cast<int>(bytes.size()) < width && ch() == '%');
      if (static_cast<int>(bytes.size()) < width)
        return fail(ErrorCode::INVALID_TAG_TRAILING_UTF8_BYTE, cur_);
      Utf8Check check = check_utf8(bytes.data(), bytes.size(), true);
      if (check.error) return fail(ErrorCode::INVALID_TAG_UTF8_CODEPOINT, cur_);
      out += bytes;
      continue;
    }
    uint64_t s = cur_.offset;
    adv_char();
    out.append(ptr(s), static_cast<size_t>(cur_.offset - s));
  }
  if (out.size() == initial && (verbatim || directive))
    return fail(ErrorCode::EMPTY_TAG_URI, start);
  return true;
}

// ===========================================================================
// Block scalars
// ===========================================================================

bool Scanner::fetch_block_scalar(bool literal) {
  if (!remove_simple_key()) return false;
  simple_key_allowed_ = true;
  json_like_ = false;
  return scan_block_scalar(literal);
}

bool Scanner::scan_block_scalar(bool literal) {
  Mark start = cur_;
  adv_ascii(1);
  Chomping chomping = Chomping::Clip;
  int64_t increment = 0;
  char c = ch();
  if (c == '+' || c == '-') {
    chomping = c == '+' ? Chomping::Keep : Chomping::Strip;
    adv_ascii(1);
    if (ch() >= '0' && ch() <= '9') {
      if (ch() == '0') return fail(ErrorCode::ZERO_INDENTATION_INDICATOR, cur_);
      increment = ch() - '0';
      adv_ascii(1);
    }
  } else if (c >= '0' && c <= '9') {
    if (c == '0') return fail(ErrorCode::ZERO_INDENTATION_INDICATOR, cur_);
    increment = c - '0';
    adv_ascii(1);
    c = ch();
    if (c == '+' || c == '-') {
      chomping = c == '+' ? Chomping::Keep : Chomping::Strip;
      adv_ascii(1);
    }
  }
  Mark header_end = cur_;
  last_token_end_ = cur_.offset;
  last_content_line_ = cur_.line;
  while (is_blank(ch())) adv_ascii(1);
  if (ch() == '#') {
    if (cur_.offset == header_end.offset) return fail(ErrorCode::COMMENT_WITHOUT_SPACE, cur_);
    if (!scan_comment()) return false;
  }
  if (!is_breakz(ch())) return fail(ErrorCode::CONTENT_AFTER_BLOCK_SCALAR_HEADER, cur_);
  if (is_break(ch())) adv_break();
  Mark end = cur_;

  int64_t indent = -1;
  if (increment != 0) indent = indent_ >= 0 ? indent_ + increment : increment;
  scratch_.clear();
  // The break ending the last content line ("\n" whatever it was), and the
  // breaks of the empty lines after it: every break reads as "\n", so
  // counts do.
  bool leading_break = false;
  size_t breaks = 0;
  int64_t max_indent = -1;
  uint64_t content_line = header_end.line;
  if (!scan_block_scalar_breaks(indent, breaks, start, end, max_indent)) return false;
  bool leading_blank = false;
  bool trailing_blank = false;
  while (static_cast<int64_t>(cur_.column) == indent && ch() != '\0') {
    if (at_document_indicator()) break;
    trailing_blank = is_blank(ch());
    if (!literal && leading_break && !leading_blank && !trailing_blank) {
      if (breaks == 0) scratch_.push_back(' ');
    } else if (leading_break) {
      scratch_.push_back('\n');
    }
    leading_break = false;
    scratch_.append(breaks, '\n');
    breaks = 0;
    leading_blank = is_blank(ch());
    // The line's content, up to the break.
    size_t n = 0;
    if (!line_rest(n)) return false;
    const char* text = ptr(cur_.offset);
    scratch_.append(text, n);
    adv_run(n);
    end = cur_;
    content_line = cur_.line;
    if (ch() == '\0') {
      // The last line ends the input without a break: there is no break for
      // the chomping to keep or clip. A last line of only blanks still reads
      // as a line of its own, break included, as trailing blank lines do.
      leading_break =
          std::all_of(scratch_.end() - static_cast<std::ptrdiff_t>(n), scratch_.end(), is_blank);
      break;
    }
    leading_break = true;
    adv_break();
    end = cur_;
    // PERF: the next line is usually content at exactly the scalar's
    // indentation: no empty line, no tab, nothing more to judge.
    if (indent > 0) {
      const char* p = ptr(cur_.offset);
      const auto width = static_cast<size_t>(indent);
      if (end_ - p > static_cast<std::ptrdiff_t>(width) && skip_spaces(p, p + width) == p + width &&
          !is_blankz(p[width])) {
        adv_ascii(width);
        continue;
      }
    }
    if (!scan_block_scalar_breaks(indent, breaks, start, end, max_indent)) return false;
  }
  if (chomping != Chomping::Strip && leading_break) scratch_.push_back('\n');
  if (chomping == Chomping::Keep) scratch_.append(breaks, '\n');

  Token& t = push_token(TokenType::Scalar, start, end);
  t.value = store_scratch();
  t.style = literal ? ScalarStyle::Literal : ScalarStyle::Folded;
  t.chomping = chomping;
  // The scalar's end lies at the start of the line after its last content
  // line (its trailing breaks belong to it); a comment there stands alone.
  last_content_line_ = content_line;
  return true;
}

bool Scanner::scan_block_scalar_breaks(int64_t& indent, size_t& breaks, const Mark& start,
                                       Mark& end, int64_t& max_indent) {
  (void)start;
  const bool auto_detect = indent < 0;
  for (;;) {
    uint64_t line_start = cur_.offset;
    if (indent >= 0 && static_cast<int64_t>(cur_.column) < indent) {
      // PERF: the indentation, eight spaces at a time, within the window.
      const char* p = ptr(cur_.offset);
      const auto need = static_cast<size_t>(indent - static_cast<int64_t>(cur_.column));
      const char* limit = end_ - p > static_cast<std::ptrdiff_t>(need) ? p + need : end_;
      adv_ascii(static_cast<size_t>(skip_spaces(p, limit) - p));
    }
    while ((indent < 0 || static_cast<int64_t>(cur_.column) < indent) && ch() == ' ') adv_ascii(1);
    if (static_cast<int64_t>(cur_.column) > max_indent)
      max_indent = static_cast<int64_t>(cur_.column);
    if (indent < 0 && ch() == '\t') {
      // Still looking for the indentation: a tab after enough spaces is
      // content, a tab inside the parent's indentation is an error.
      if (static_cast<int64_t>(cur_.column) > indent_) break;
      return fail(ErrorCode::TAB_BEFORE_BLOCK_SCALAR_CONTENT, cur_);
    }
    if (ch() == '\0' && cur_.offset > line_start) {
      // The last line ends at the end of input without a break.
      ++breaks;
      end = cur_;
      break;
    }
    if (!is_break(ch())) break;
    adv_break();
    ++breaks;
    end = cur_;
  }
  if (indent < 0) {
    indent = max_indent;
    if (indent < indent_ + 1) indent = indent_ + 1;
    // An empty leading line indented deeper than the first content line.
    if (auto_detect && ch() != '\0' && static_cast<int64_t>(cur_.column) < indent &&
        static_cast<int64_t>(cur_.column) > indent_ && !at_document_indicator() && !is_break(ch()))
      return fail(ErrorCode::WRONGLY_INDENTED_BLOCK_SCALAR_LINE, cur_);
  }
  return true;
}

// ===========================================================================
// Quoted scalars
// ===========================================================================

bool Scanner::fetch_flow_scalar(bool single) {
  if (!save_simple_key()) return false;
  simple_key_allowed_ = false;
  if (!scan_flow_scalar(single)) return false;
  json_like_ = true;
  return true;
}

bool Scanner::scan_escape(const Mark& start) {
  (void)start;
  Mark at = cur_;
  char c = ch(1);
  int hex = 0;
  switch (c) {
    case '0':
      scratch_.push_back('\0');
      break;
    case 'a':
      scratch_.push_back('\a');
      break;
    case 'b':
      scratch_.push_back('\b');
      break;
    case 't':
    case '\t':
      scratch_.push_back('\t');
      break;
    case 'n':
      scratch_.push_back('\n');
      break;
    case 'v':
      scratch_.push_back('\v');
      break;
    case 'f':
      scratch_.push_back('\f');
      break;
    case 'r':
      scratch_.push_back('\r');
      break;
    case 'e':
      scratch_.push_back('\x1B');
      break;
    case ' ':
      scratch_.push_back(' ');
      break;
    case '"':
      scratch_.push_back('"');
      break;
    case '/':
      scratch_.push_back('/');
      break;
    case '\\':
      scratch_.push_back('\\');
      break;
    case 'N':
      append_utf8(scratch_, 0x85);
      break;
    case '_':
      append_utf8(scratch_, 0xA0);
      break;
    case 'L':
      append_utf8(scratch_, 0x2028);
      break;
    case 'P':
      append_utf8(scratch_, 0x2029);
      break;
    case 'x':
      hex = 2;
      break;
    case 'u':
      hex = 4;
      break;
    case 'U':
      hex = 8;
      break;
    default:
      return fail(ErrorCode::UNKNOWN_ESCAPE, at);
  }
  adv_ascii(2);
  if (hex == 0) return true;
  uint32_t value = 0;
  for (int k = 0; k < hex; ++k) {
    if (!is_hex(ch(k))) return fail(ErrorCode::MISSING_ESCAPE_HEX_DIGITS, cur_);
    value = (value << 4) + static_cast<uint32_t>(hex_value(ch(k)));
  }
  adv_ascii(static_cast<size_t>(hex));
  if (hex == 4 && value >= 0xD800 && value <= 0xDBFF) {
    if (ch() != '\\' || ch(1) != 'u') return fail(ErrorCode::HIGH_SURROGATE_WITHOUT_LOW, at);
    uint32_t low = 0;
    for (int k = 0; k < 4; ++k) {
      if (!is_hex(ch(2 + k))) return fail(ErrorCode::MISSING_LOW_SURROGATE_HEX_DIGITS, cur_);
      low = (low << 4) + static_cast<uint32_t>(hex_value(ch(2 + k)));
    }
    if (low < 0xDC00 || low > 0xDFFF) return fail(ErrorCode::INVALID_LOW_SURROGATE, cur_);
    adv_ascii(6);
    value = 0x10000 + ((value - 0xD800) << 10) + (low - 0xDC00);
  } else if (hex == 4 && value >= 0xDC00 && value <= 0xDFFF) {
    return fail(ErrorCode::UNPAIRED_LOW_SURROGATE, at);
  } else if ((value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF) {
    return fail(ErrorCode::INVALID_ESCAPED_CHARACTER, at);
  }
  append_utf8(scratch_, value);
  return true;
}

const char* Scanner::quoted_line_end(uint64_t content_start, char quote) {
  // PERF: most quoted scalars are one line of ASCII without an escape or a
  // doubled quote; the value is the text between the quotes as it stands.
  if (!input_.whole_and_valid()) return nullptr;
  const char* q = skip_quoted<0x20>(ptr(content_start), end_, quote);
  if (q == end_ || *q != quote || (quote == '\'' && q + 1 < end_ && q[1] == '\'')) return nullptr;
  return q;
}

bool Scanner::scan_flow_scalar(bool single) {
  Mark start = cur_;
  const char quote = single ? '\'' : '"';
  adv_ascii(1);
  const uint64_t content_start = cur_.offset;
  if (const char* q = quoted_line_end(content_start, quote)) [[likely]] {
    const char* p = ptr(content_start);
    const size_t n = static_cast<size_t>(q - p);
    adv_ascii(n);
    return push_quoted_scalar(start, std::string_view(p, n), true, single);
  }
  // PERF: while nothing has been unescaped or folded the value equals the
  // source between the quotes, and nothing is copied. The incremental
  // source copies from the start, as its window moves.
  bool copying = input_.incremental();
  scratch_.clear();
  auto begin_copy = [&](uint64_t upto) {
    if (!copying) {
      scratch_.assign(ptr(content_start), static_cast<size_t>(upto - content_start));
      copying = true;
    }
  };
  std::string leading_break;
  for (;;) {
    if (at_document_indicator())
      return fail_in_quote(ErrorCode::DOCUMENT_INDICATOR_IN_QUOTED_SCALAR, cur_, start);
    if (ch() == '\0') return fail_in_quote(ErrorCode::UNCLOSED_QUOTE, start, start);
    bool leading_blanks = false;
    // Non-blank characters (single spaces between words included).
    for (;;) {
      size_t n = 0;
      for (;;) {
        const char* p = ptr(cur_.offset) + n;
        const char* e = end_;
        while (p < e) {
          p = skip_quoted<0x21>(p, e, quote);
          if (p == e) break;
          char b = *p;
          if (b == ' ' && p + 1 < e && !is_blankz(p[1])) {
            ++p;
            continue;
          }
          if (b == quote || b == '\\' || b == '\xEF' || is_blankz(b)) break;
          ++p;
        }
        n = static_cast<size_t>(p - ptr(cur_.offset));
        if (p < e || !more()) break;
      }
      if (n > 0) {
        if (copying) scratch_.append(ptr(cur_.offset), n);
        adv_run(n);
      }
      char c = ch();
      if (is_blankz(c)) break;
      if (c == '\xEF') {
        if (at_bom()) return fail(ErrorCode::BOM_INSIDE_DOCUMENT, cur_);
        uint64_t s = cur_.offset;
        adv_char();
        if (copying) scratch_.append(ptr(s), static_cast<size_t>(cur_.offset - s));
        continue;
      }
      if (single) {
        if (c == '\'' && ch(1) == '\'') {
          begin_copy(cur_.offset);
          scratch_.push_back('\'');
          adv_ascii(2);
          continue;
        }
        if (c == '\'') break;
        if (copying) scratch_.push_back(c);
        adv_ascii(1);
        continue;
      }
      if (c == '"') break;
      if (c == '\\') {
        begin_copy(cur_.offset);
        if (is_break(ch(1))) {
          adv_ascii(1);
          adv_break();
          leading_blanks = true;
          break;
        }
        if (!scan_escape(start)) return false;
        continue;
      }
      if (copying) scratch_.push_back(c);
      adv_ascii(1);
    }
    if (ch() == quote) break;
    if (ch() == '\0') return fail_in_quote(ErrorCode::UNCLOSED_QUOTE, start, start);
    // Blanks and breaks.
    const uint64_t ws_start = cur_.offset;
    whitespace_.clear();
    breaks_.clear();
    leading_break.clear();
    while (is_blank(ch()) || is_break(ch())) {
      if (is_blank(ch())) {
        if (leading_blanks && flow_level_ == 0 && ch() == '\t' &&
            static_cast<int64_t>(cur_.column) <= indent_)
          return fail_in_quote(ErrorCode::TAB_AS_INDENTATION, cur_, start);
        if (!leading_blanks) whitespace_.push_back(ch());
        adv_ascii(1);
      } else {
        if (!leading_blanks) {
          whitespace_.clear();
          read_break(leading_break);
          leading_blanks = true;
        } else {
          read_break(breaks_);
        }
      }
    }
    if (leading_blanks) {
      begin_copy(ws_start);
      if (flow_level_ == 0 && ch() != '\0' && static_cast<int64_t>(cur_.column) <= indent_ &&
          !at_document_indicator())
        return fail_in_quote(ErrorCode::INVALID_QUOTED_SCALAR_INDENTATION, cur_, start);
      if (leading_break == "\n") {
        if (breaks_.empty())
          scratch_.push_back(' ');
        else
          scratch_ += breaks_;
      } else {
        scratch_ += leading_break;
        scratch_ += breaks_;
      }
    } else if (copying) {
      scratch_ += whitespace_;
    }
  }
  if (copying) return push_quoted_scalar(start, store_scratch(), false, single);
  return push_quoted_scalar(
      start, std::string_view(ptr(content_start), static_cast<size_t>(cur_.offset - content_start)),
      true, single);
}

bool Scanner::push_quoted_scalar(const Mark& start, std::string_view value, bool in_source,
                                 bool single) {
  adv_ascii(1);
  Token& t = push_token(TokenType::Scalar, start, cur_);
  t.value = value;
  t.in_source = in_source;
  t.style = single ? ScalarStyle::SingleQuoted : ScalarStyle::DoubleQuoted;
  if (!may_follow_quoted(ch())) {
    return fail(
        single ? ErrorCode::CONTENT_AFTER_SINGLE_QUOTED : ErrorCode::CONTENT_AFTER_DOUBLE_QUOTED,
        cur_);
  }
  return true;
}

// ===========================================================================
// Plain scalars
// ===========================================================================

template <bool kFlow>
bool Scanner::fetch_key_candidate_scalar() {
  // PERF: a plain scalar that may be a key is one exactly when ":" follows it
  // on its line with a blank after it (in flow context also a flow
  // indicator), and the scanner stops right there (it skips the blanks
  // before ":"). So the key is decided once the scalar is scanned: KEY (and
  // BLOCK-MAPPING-START) go before it in order, VALUE after it, nothing is
  // inserted into the queue and no undecided key holds the queue back. The
  // cases the general path must still judge (a required key that is not
  // one, a key too long, input ending on its line, a flow key spanning
  // lines) get the possible key saved after the fact, exactly as
  // save_simple_key would have left it.
  if (!remove_simple_key()) return false;
  const Mark mark = cur_;
  const bool required = !kFlow && indent_ == static_cast<int64_t>(cur_.column);
  const bool tab_before = tab_in_ws_;
  const uint64_t number = tokens_produced();
  simple_key_allowed_ = false;
  json_like_ = false;
  bool became_key = false;
  if (!scan_plain_scalar(true, &became_key)) return false;
  if (became_key) {
    // The ':' itself, as fetch_value takes it after a decided key.
    simple_key_allowed_ = false;
    push_indicator(TokenType::Value, false);
    return fetch_value_scalar_now();
  }
  // In block context a key not on the scalar's line any more is simply
  // dropped by the general path, unless it was required (that is a failure
  // reported in order); inside a flow mapping a key may span lines.
  if (kFlow || cur_.line == mark.line || required) {
    SimpleKey& key = simple_keys_.back();
    key.possible = true;
    key.required = required;
    key.tab_before = tab_before;
    key.token_number = number;
    key.mark = mark;
    possible_levels_.push_back(simple_keys_.size() - 1);
  }
  return true;
}
template bool Scanner::fetch_key_candidate_scalar<false>();
template bool Scanner::fetch_key_candidate_scalar<true>();

template <bool kFlow>
[[gnu::always_inline]] inline bool Scanner::scan_plain_line_fast(uint64_t& content_end, Mark& end,
                                                                 bool& leading_blanks) {
  // PERF: the common block scalar is one line of ASCII in the whole-text
  // input, ended by ": ", " #", the end of input, or a line break followed by
  // a line indented less than the scalar's continuation lines. This finds
  // such a scalar with pointers alone and leaves the scanner exactly where
  // the general loop below would; anything else (tabs, CR, a possible
  // continuation line, blank lines, a BOM) returns false with nothing
  // changed, and the general loop takes over. In flow context the scalar
  // also ends at a flow indicator, and a line break always goes to the
  // general loop (flow scalars continue on the next line).
  if (!input_.whole_and_valid() || !input_.ascii_only()) return false;
  const char* b = ptr(cur_.offset);
  const char* e = end_;
  const char* p = b;
  const char* next = nullptr;  // where the scanner stops
  for (;;) {
    if constexpr (kFlow) {
      p = skip_flow_plain_ascii(p, e);
    } else {
      p = skip_block_plain_ascii(p, e);
    }
    if (p == e) {
      next = p;
      break;
    }
    char c = *p;
    if (c == ':') {
      if (p + 1 == e || is_blankz(p[1]) || (kFlow && is_flow_ind(p[1]))) {
        next = p;
        break;
      }
      ++p;
      continue;
    }
    if (c == ' ') {
      const char* q = p + 1;
      while (q < e && *q == ' ') ++q;
      if (q < e && (*q == '\t' || *q == '\r')) return false;
      if (q < e && *q == '\n') {
        if (kFlow) return false;
        break;  // trailing spaces: the general loop
      }
      if (q == e || *q == '#' || (kFlow && is_flow_ind(*q)) ||
          (*q == ':' && (q + 1 == e || is_blankz(q[1]) || (kFlow && is_flow_ind(q[1]))))) {
        next = q;
        break;
      }
      p = q;
      continue;
    }
    if (kFlow && is_flow_ind(c)) {
      next = p;
      break;
    }
    if (c == '\n' && !kFlow) break;
    return false;  // tab, CR, NUL, a possible BOM, or a break in flow context
  }
  if (p == b) return false;
  if (next == nullptr) {
    // The content ended at a line break: the scalar ends too if the next
    // line is indented less than a continuation line must be.
    if (*p != '\n') return false;
    const char* q = p + 1;
    q = skip_spaces(q, e);
    if (q == e || is_blankz(*q)) return false;
    const auto column = static_cast<int64_t>(q - (p + 1));
    if (column >= indent_ + 1) return false;
    const auto n = static_cast<uint64_t>(p - b);
    end = cur_;
    end.offset += n;
    end.index += n;
    end.column += n;
    const auto total = static_cast<uint64_t>(q - b);
    cur_.offset += total;
    cur_.index += total;
    cur_.line += 1;
    cur_.column = static_cast<uint64_t>(column);
    line_tab_col_ = -1;  // the new line is indented by spaces alone
    content_end = end.offset;
    leading_blanks = true;
    return true;
  }
  const auto n = static_cast<uint64_t>(p - b);
  end = cur_;
  end.offset += n;
  end.index += n;
  end.column += n;
  adv_ascii(static_cast<size_t>(next - b));
  content_end = end.offset;
  return true;
}

[[gnu::always_inline]] inline bool Scanner::scan_plain_run_fast(PlainRun& run) {
  const uint64_t from = cur_.offset;
  const bool fast = flow_level_ > 0
                        ? scan_plain_line_fast<true>(run.first_end, run.end, run.leading_blanks)
                        : scan_plain_line_fast<false>(run.first_end, run.end, run.leading_blanks);
  if (fast) {
    run.first_start = from;
    run.have_first = true;
  }
  return fast;
}

[[gnu::always_inline]] inline void Scanner::push_plain_scalar(const Mark& start,
                                                              const PlainRun& run) {
  Token& t = push_token(TokenType::Scalar, start, run.end);
  if (run.multiline) {
    t.value = store_scratch();
  } else if (run.have_first) {
    bool in_source;
    t.value = view(run.first_start, run.first_end, in_source);
    t.in_source = in_source;
  }
  t.style = ScalarStyle::Plain;
  if (run.leading_blanks) simple_key_allowed_ = true;
}

bool Scanner::fetch_value_scalar_now() {
  // PERF: after the ":" of a decided key the value mostly follows on the same
  // line, spaces away: a one-line plain word or quoted scalar. It is fetched
  // here, saving a trip through fetch_next_token, whose checks all pass at
  // such a token (no key possible at this level, as none is allowed after
  // ":"; no change of indentation, not the line's first token, no
  // indicator; the four-byte look-ahead in the window). Only the shortcuts
  // that cannot fail are taken: a failure must come after the events of the
  // tokens before it, as it would from fetch_next_token. Anything else is
  // left to that, with nothing changed.
  if (!input_.whole_and_valid()) return true;
  const char* p = ptr(cur_.offset);
  const char* q = p;
  while (q < end_ && *q == ' ') ++q;
  if (q == p || end_ - q < 4) return true;
  const char c = *q;
  const Mark saved = cur_;
  adv_ascii(static_cast<size_t>(q - p));
  if (!possible_keys_live()) {
    // Keys of outer flow levels going stale here: the general path judges them.
    cur_ = saved;
    return true;
  }
  if (is_word(c) && c != '-') {
    const Mark start = cur_;
    PlainRun run;
    if (scan_plain_run_fast(run)) {
      keep_ = start.offset;
      push_plain_scalar(start, run);
      return true;
    }
  } else if (c == '\'' || c == '"') {
    const char* close = quoted_line_end(cur_.offset + 1, c);
    if (close != nullptr && close + 1 < end_ && may_follow_quoted(close[1])) {
      keep_ = cur_.offset;
      const Mark start = cur_;
      const size_t n = static_cast<size_t>(close - (q + 1));
      adv_ascii(n + 1);
      json_like_ = true;
      return push_quoted_scalar(start, std::string_view(q + 1, n), true, c == '\'');
    }
  }
  cur_ = saved;
  return true;
}

// The general plain scalar: several lines, folding, blank lines, tabs, a BOM
// or the incremental window. `run` starts at the scalar's first character.
bool Scanner::scan_plain_scalar_general(PlainRun& run) {
  const int64_t indent = indent_ + 1;
  const bool flow = flow_level_ > 0;
  const uint8_t stop = flow ? kPlainStopFlow : kPlainStopBlock;
  Mark& end = run.end;
  bool& multiline = run.multiline;  // value lives in scratch_
  uint64_t& first_start = run.first_start;
  uint64_t& first_end = run.first_end;
  bool& have_first = run.have_first;
  bool& leading_blanks = run.leading_blanks;
  size_t trailing_breaks = 0;  // breaks after the first one
  scratch_.clear();
  for (;;) {
    if (at_document_indicator()) break;
    if (ch() == '#') break;
    // One run of content on this line, blanks between words included.
    uint64_t seg_start = cur_.offset;
    size_t i = 0;
    for (;;) {
      const char* base = ptr(cur_.offset);
      const char* p = base + i;
      const char* e = end_;
      while (p < e && !(kClass[static_cast<uint8_t>(*p)] & stop)) ++p;
      i = static_cast<size_t>(p - base);
      if (p == e) {
        if (more()) continue;
        break;  // end of input
      }
      char c = *p;
      if (c == ':') {
        char n = ch(i + 1);
        if (is_blankz(n) || (flow && is_flow_ind(n))) break;
        ++i;
        continue;
      }
      if (c == '\xEF') {
        if (ch(i + 1) == '\xBB' && ch(i + 2) == '\xBF') {
          adv_run(i);
          return fail(ErrorCode::BOM_INSIDE_DOCUMENT, cur_);
        }
        ++i;
        continue;
      }
      if (c == ' ' || c == '\t') {
        // Blanks belong to the scalar only if more content follows them.
        size_t j = i + 1;
        while (is_blank(ch(j))) ++j;
        char n = ch(j);
        if (is_breakz(n) || n == '#') break;
        if (n == ':') {
          char n2 = ch(j + 1);
          if (is_blankz(n2) || (flow && is_flow_ind(n2))) break;
        }
        if (flow && is_flow_ind(n)) break;
        i = j;
        continue;
      }
      break;  // break, end of input or a flow indicator
    }
    if (i > 0) {
      if (leading_blanks) {
        if (!multiline) {
          scratch_.assign(ptr(first_start), static_cast<size_t>(first_end - first_start));
          multiline = true;
        }
        if (trailing_breaks == 0)
          scratch_.push_back(' ');
        else
          scratch_.append(trailing_breaks, '\n');
        leading_blanks = false;
        trailing_breaks = 0;
      }
      if (multiline) {
        scratch_.append(ptr(seg_start), i);
      } else {
        first_start = seg_start;
        first_end = seg_start + i;
        have_first = true;
      }
      adv_run(i);
      end = cur_;
    }
    char c = ch();
    if (!(is_blank(c) || is_break(c))) break;
    // Blanks and breaks between lines.
    while (is_blank(ch()) || is_break(ch())) {
      if (is_blank(ch())) {
        if (leading_blanks && static_cast<int64_t>(cur_.column) < indent && ch() == '\t') {
          // A tab inside the indentation of a continuation line.
          size_t k = 0;
          while (is_blank(ch(k))) ++k;
          // A comment line ends the scalar: its tab only separates.
          if (!is_breakz(ch(k)) && ch(k) != '#' && !flow)
            return fail(ErrorCode::TAB_IN_PLAIN_SCALAR, cur_);
        }
        // The scalar may end on this line: the next token is judged by the
        // tabs before it on its own line, not on the lines before.
        if (leading_blanks && ch() == '\t' && line_tab_col_ < 0)
          line_tab_col_ = static_cast<int64_t>(cur_.column);
        adv_ascii(1);
      } else {
        adv_break();
        line_tab_col_ = -1;
        if (!leading_blanks) {
          leading_blanks = true;
          trailing_breaks = 0;
        } else {
          ++trailing_breaks;
        }
      }
    }
    if (!flow && static_cast<int64_t>(cur_.column) < indent) break;
    if (flow && leading_blanks && ch() != '\0' && static_cast<int64_t>(cur_.column) <= indent_ &&
        indent_ >= 0)
      return fail(ErrorCode::INVALID_FLOW_INDENTATION, cur_);
  }
  return true;
}

bool Scanner::scan_plain_scalar(bool key_candidate, bool* became_key) {
  const Mark start = cur_;
  PlainRun run;
  if (!scan_plain_run_fast(run)) {
    run.end = cur_;
    if (!scan_plain_scalar_general(run)) return false;
  }

  // The ch(3) look-ahead is the one fetch_next_token takes at the ':': an
  // input failure there leaves the key undecided, as it would. In flow
  // context the keys of outer levels are checked there too.
  if (key_candidate && cur_.line == start.line && start.index + kMaxSimpleKey >= cur_.index &&
      ch() == ':' && (is_blankz(ch(1)) || (flow_level_ > 0 && is_flow_ind(ch(1)))) &&
      lookahead_ok()) {
    if (flow_level_ > 0 && !stale_simple_keys()) return false;
    roll_indent(static_cast<int64_t>(start.column), -1, TokenType::BlockMappingStart, start);
    push_token_inline(TokenType::Key, start, start);
    *became_key = true;
  }
  push_plain_scalar(start, run);
  return true;
}

}  // namespace korvel::parser::detail
