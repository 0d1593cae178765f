// The strict JSON reader: one pass over the bytes, containers on an explicit
// stack, values collected into a flat `Document`.
#include "korvel/json/reader.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>
#include <string>
#include <system_error>
#include <vector>

#include "common/utf8_decode.h"
#include "common/utf8_encode.h"

namespace korvel::json {

namespace {

inline bool is_ws(unsigned char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}
inline bool is_digit(unsigned char c) {
  return static_cast<unsigned>(c - '0') < 10u;
}

inline int hex_value(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

class Reader {
 public:
  Reader(std::string_view text, uint64_t max_integer_digits)
      : text_(text), max_integer_digits_(max_integer_digits) {}

  ParseResult run();

 private:
  /// An open array or object; its children so far are scratch_[start..].
  struct Frame {
    bool object;
    size_t start;
  };

  enum class Next : uint8_t { Value, Done, Failed };

  // ---- helpers -------------------------------------------------------------

  bool at_end() const { return pos_ >= text_.size(); }
  unsigned char peek() const { return static_cast<unsigned char>(text_[pos_]); }
  unsigned char byte_at(size_t i) const { return static_cast<unsigned char>(text_[i]); }
  void skip_ws() {
    while (pos_ < text_.size() && is_ws(peek())) ++pos_;
  }
  [[gnu::noinline]] bool fail(ErrorCode code, size_t offset) {
    error_ = ParseError::locate(code, text_, offset);
    return false;
  }
  Next failed(ErrorCode code, size_t offset) {
    (void)fail(code, offset);
    return Next::Failed;
  }

  // ---- grammar -------------------------------------------------------------

  [[nodiscard]] bool parse();
  [[nodiscard]] Next after_value();
  [[nodiscard]] bool open_container(bool object, bool& need_value);
  [[nodiscard]] bool parse_key_and_colon();
  [[nodiscard]] bool parse_literal(std::string_view word, Value value);
  [[nodiscard]] bool parse_number();
  [[nodiscard]] bool parse_string();
  [[nodiscard]] bool parse_escape();
  [[nodiscard]] bool read_hex4(size_t at, uint32_t& out);
  [[nodiscard]] bool number_overflows(size_t start, size_t end) const;
  void push_number_text(Kind kind, size_t start);
  void close_container();
  size_t merge_duplicate_keys(size_t start, size_t pairs);

  std::string_view text_;
  uint64_t max_integer_digits_;
  size_t pos_ = 0;
  std::vector<Frame> frames_;
  std::vector<Value> scratch_;   // finished values whose container is still open
  std::vector<Value> values_;    // the document's records
  std::string strings_;          // the document's string bytes
  std::vector<uint32_t> order_;  // reused by merge_duplicate_keys
  ParseError error_;
};

ParseResult Reader::run() {
  if (!parse()) return error_;
  Document doc;
  values_.push_back(scratch_.back());
  doc.values_ = std::move(values_);
  doc.strings_ = std::make_shared<std::string>(std::move(strings_));
  return doc;
}

bool Reader::parse() {
  for (;;) {
    // A value starts here.
    skip_ws();
    if (at_end()) return fail(ErrorCode::EOF_WHILE_PARSING_VALUE, pos_);
    const unsigned char c = peek();
    bool ok = true;
    bool need_value = false;
    switch (c) {
      case '[':
        ok = open_container(false, need_value);
        break;
      case '{':
        ok = open_container(true, need_value);
        break;
      case '"':
        ok = parse_string();
        break;
      case 't': {
        Value v = Value::make(Kind::Bool);
        v.boolean = true;
        ok = parse_literal("true", v);
        break;
      }
      case 'f': {
        Value v = Value::make(Kind::Bool);
        v.boolean = false;
        ok = parse_literal("false", v);
        break;
      }
      case 'n':
        ok = parse_literal("null", Value::make(Kind::Null));
        break;
      default:
        if (c == '-' || is_digit(c)) {
          ok = parse_number();
        } else {
          return fail(ErrorCode::EXPECTED_VALUE, pos_);
        }
    }
    if (!ok) return false;
    if (need_value) continue;
    switch (after_value()) {
      case Next::Value:
        continue;
      case Next::Done:
        return true;
      case Next::Failed:
        return false;
    }
  }
}

// After a complete value: close containers, or step to the next element or
// member (returns Value when a value is expected next).
Reader::Next Reader::after_value() {
  for (;;) {
    skip_ws();
    if (frames_.empty()) {
      if (!at_end()) return failed(ErrorCode::TRAILING_CHARACTERS, pos_);
      return Next::Done;
    }
    const bool object = frames_.back().object;
    const unsigned char close = object ? '}' : ']';
    if (at_end()) {
      return failed(
          object ? ErrorCode::EOF_WHILE_PARSING_OBJECT : ErrorCode::EOF_WHILE_PARSING_LIST, pos_);
    }
    const unsigned char c = peek();
    if (c == close) {
      ++pos_;
      close_container();
      continue;
    }
    if (c != ',') {
      return failed(
          object ? ErrorCode::EXPECTED_OBJECT_COMMA_OR_END : ErrorCode::EXPECTED_LIST_COMMA_OR_END,
          pos_);
    }
    ++pos_;
    skip_ws();
    if (at_end()) return failed(ErrorCode::EOF_WHILE_PARSING_VALUE, pos_);
    if (peek() == close) return failed(ErrorCode::TRAILING_COMMA, pos_);
    if (object) {
      if (peek() != '"') return failed(ErrorCode::EXPECTED_DOUBLE_QUOTE, pos_);
      if (!parse_key_and_colon()) return Next::Failed;
    }
    return Next::Value;
  }
}

// At "[" or "{". Opens the container; an empty one is closed at once (it is
// then a complete value), otherwise `need_value` is set: the first element,
// or the first member's value after its key, comes next.
bool Reader::open_container(bool object, bool& need_value) {
  if (frames_.size() >= kMaxNesting) return fail(ErrorCode::RECURSION_LIMIT_EXCEEDED, pos_);
  ++pos_;
  frames_.push_back(Frame{object, scratch_.size()});
  skip_ws();
  if (at_end()) {
    return fail(object ? ErrorCode::EOF_WHILE_PARSING_OBJECT : ErrorCode::EOF_WHILE_PARSING_LIST,
                pos_);
  }
  if (peek() == (object ? '}' : ']')) {
    ++pos_;
    close_container();
    return true;
  }
  need_value = true;
  if (!object) return true;
  if (peek() != '"') return fail(ErrorCode::EXPECTED_DOUBLE_QUOTE, pos_);
  return parse_key_and_colon();
}

bool Reader::parse_key_and_colon() {
  if (!parse_string()) return false;
  skip_ws();
  if (at_end()) return fail(ErrorCode::EOF_WHILE_PARSING_OBJECT, pos_);
  if (peek() != ':') return fail(ErrorCode::EXPECTED_COLON, pos_);
  ++pos_;
  return true;
}

bool Reader::parse_literal(std::string_view word, Value value) {
  ++pos_;  // the first letter was checked by the caller
  for (size_t i = 1; i < word.size(); ++i, ++pos_) {
    if (at_end()) return fail(ErrorCode::EOF_WHILE_PARSING_VALUE, pos_);
    if (peek() != static_cast<unsigned char>(word[i])) return fail(ErrorCode::EXPECTED_IDENT, pos_);
  }
  scratch_.push_back(value);
  return true;
}

// ---- numbers ----------------------------------------------------------------

bool Reader::parse_number() {
  const size_t start = pos_;
  const bool negative = peek() == '-';
  if (negative) {
    ++pos_;
    if (at_end()) return fail(ErrorCode::EOF_WHILE_PARSING_VALUE, pos_);
  }
  uint64_t magnitude = 0;
  bool too_long = false;  // more than 64 bits of integer part
  if (peek() == '0') {
    ++pos_;
    if (!at_end() && is_digit(peek())) return fail(ErrorCode::INVALID_NUMBER, pos_);
  } else if (is_digit(peek())) {
    while (!at_end() && is_digit(peek())) {
      const uint64_t d = peek() - '0';
      if (magnitude > (std::numeric_limits<uint64_t>::max() - d) / 10) {
        too_long = true;
      } else {
        magnitude = magnitude * 10 + d;
      }
      ++pos_;
    }
  } else {
    return fail(ErrorCode::INVALID_NUMBER, pos_);
  }

  bool is_float = false;
  if (!at_end() && peek() == '.') {
    is_float = true;
    ++pos_;
    if (at_end()) return fail(ErrorCode::EOF_WHILE_PARSING_VALUE, pos_);
    if (!is_digit(peek())) return fail(ErrorCode::INVALID_NUMBER, pos_);
    while (!at_end() && is_digit(peek())) ++pos_;
  }
  if (!at_end() && (peek() == 'e' || peek() == 'E')) {
    is_float = true;
    ++pos_;
    if (!at_end() && (peek() == '+' || peek() == '-')) ++pos_;
    if (at_end()) return fail(ErrorCode::EOF_WHILE_PARSING_VALUE, pos_);
    if (!is_digit(peek())) return fail(ErrorCode::INVALID_NUMBER, pos_);
    while (!at_end() && is_digit(peek())) ++pos_;
  }

  constexpr uint64_t kInt64Max = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
  if (!is_float && !too_long) {
    if (!negative) {
      Value v = Value::make(magnitude <= kInt64Max ? Kind::Int : Kind::UInt);
      v.unsigned_integer = magnitude;  // same bits as the int64 for Int
      scratch_.push_back(v);
      return true;
    }
    // "-0" stays a float so that the sign is not lost.
    if (magnitude != 0 && magnitude <= kInt64Max + 1) {
      Value v = Value::make(Kind::Int);
      v.integer = -static_cast<int64_t>(magnitude - 1) - 1;
      scratch_.push_back(v);
      return true;
    }
  }

  if (!is_float && (too_long || (negative && magnitude != 0))) {
    // JSON integers have no leading zeros: every digit is significant.
    const uint64_t digits = pos_ - start - (negative ? 1 : 0);
    if (max_integer_digits_ != 0 && digits > max_integer_digits_) {
      return fail(ErrorCode::INTEGER_TOO_LONG, start);
    }
    push_number_text(Kind::BigInt, start);
    return true;
  }

  double d = 0.0;
  const char* first = text_.data() + start;
  const char* last = text_.data() + pos_;
  const auto res = std::from_chars(first, last, d);
  if (res.ec == std::errc::result_out_of_range) {
    if (number_overflows(start, pos_)) return fail(ErrorCode::NUMBER_OUT_OF_RANGE, pos_ - 1);
  } else if (res.ec != std::errc() || res.ptr != last) {
    return fail(ErrorCode::INVALID_NUMBER, start);  // not reachable for a well-formed token
  }
  push_number_text(Kind::Float, start);
  return true;
}

// The number text_[start..pos_) as a record of `kind` whose text sits in the
// string buffer.
void Reader::push_number_text(Kind kind, size_t start) {
  Value v = Value::make(kind, pos_ - start);
  v.first = strings_.size();
  strings_.append(text_.substr(start, pos_ - start));
  scratch_.push_back(v);
}

// For a number std::from_chars reported out of range: true when it is too
// large (rather than too small). Compares the decimal exponent of the first
// significant digit with zero; the two failure zones (>= 1e308, < 1e-323) are
// far apart, so this estimate is exact enough.
bool Reader::number_overflows(size_t start, size_t end) const {
  size_t i = start;
  if (byte_at(i) == '-') ++i;
  int64_t lead = 0;  // decimal exponent + 1 of the first nonzero digit
  bool found = false;
  for (; i < end && is_digit(byte_at(i)); ++i) {
    if (!found && byte_at(i) != '0') {
      found = true;
      lead = 0;
    }
    if (found) ++lead;
  }
  if (i < end && byte_at(i) == '.') {
    ++i;
    int64_t frac = 0;
    for (; i < end && is_digit(byte_at(i)); ++i) {
      ++frac;
      if (!found && byte_at(i) != '0') {
        found = true;
        lead = 1 - frac;
      }
    }
  }
  int64_t exponent = 0;
  if (i < end && (byte_at(i) == 'e' || byte_at(i) == 'E')) {
    ++i;
    bool neg = false;
    if (byte_at(i) == '+' || byte_at(i) == '-') neg = byte_at(i++) == '-';
    for (; i < end; ++i) {
      if (exponent < 1'000'000'000) exponent = exponent * 10 + (byte_at(i) - '0');
    }
    if (neg) exponent = -exponent;
  }
  return found && lead + exponent > 0;
}

// ---- strings ----------------------------------------------------------------

// At the opening quote. Decodes the string into strings_ and pushes a String
// value.
bool Reader::parse_string() {
  ++pos_;
  const size_t offset = strings_.size();
  const size_t n = text_.size();
  for (;;) {
    // PERF: copy runs of ordinary ASCII in one append.
    size_t run = pos_;
    while (run < n) {
      const unsigned char c = byte_at(run);
      if (c < 0x20 || c == '"' || c == '\\' || c >= 0x80) break;
      ++run;
    }
    strings_.append(text_.data() + pos_, run - pos_);
    pos_ = run;
    if (at_end()) return fail(ErrorCode::EOF_WHILE_PARSING_STRING, pos_);
    const unsigned char c = peek();
    if (c == '"') {
      ++pos_;
      break;
    }
    if (c == '\\') {
      if (!parse_escape()) return false;
    } else if (c < 0x20) {
      return fail(ErrorCode::CONTROL_CHARACTER_IN_STRING, pos_);
    } else {
      const detail::Utf8Char ch = detail::decode_utf8(text_, pos_);
      if (!ch.ok()) return fail(ErrorCode::INVALID_UNICODE_CODE_POINT, pos_);
      strings_.append(text_.data() + pos_, ch.length);
      pos_ += ch.length;
    }
  }
  Value v = Value::make(Kind::String, strings_.size() - offset);
  v.first = offset;
  scratch_.push_back(v);
  return true;
}

// At a backslash inside a string.
bool Reader::parse_escape() {
  const size_t backslash = pos_;
  if (pos_ + 1 >= text_.size()) return fail(ErrorCode::EOF_WHILE_PARSING_STRING, text_.size());
  const unsigned char c = byte_at(pos_ + 1);
  char simple = 0;
  switch (c) {
    case '"':
      simple = '"';
      break;
    case '\\':
      simple = '\\';
      break;
    case '/':
      simple = '/';
      break;
    case 'b':
      simple = '\b';
      break;
    case 'f':
      simple = '\f';
      break;
    case 'n':
      simple = '\n';
      break;
    case 'r':
      simple = '\r';
      break;
    case 't':
      simple = '\t';
      break;
    case 'u':
      break;
    default:
      return fail(ErrorCode::INVALID_ESCAPE, pos_ + 1);
  }
  if (c != 'u') {
    strings_.push_back(simple);
    pos_ += 2;
    return true;
  }
  uint32_t cp = 0;
  if (!read_hex4(pos_ + 2, cp)) return false;
  pos_ += 6;
  if (cp >= 0xDC00 && cp <= 0xDFFF) return fail(ErrorCode::LONE_LEADING_SURROGATE, backslash);
  if (cp >= 0xD800 && cp <= 0xDBFF) {
    // A leading surrogate must be followed at once by a trailing one.
    if (at_end()) return fail(ErrorCode::EOF_WHILE_PARSING_STRING, pos_);
    if (peek() != '\\') return fail(ErrorCode::UNEXPECTED_END_OF_HEX_ESCAPE, pos_);
    if (pos_ + 1 >= text_.size()) return fail(ErrorCode::EOF_WHILE_PARSING_STRING, text_.size());
    if (byte_at(pos_ + 1) != 'u') return fail(ErrorCode::UNEXPECTED_END_OF_HEX_ESCAPE, pos_ + 1);
    uint32_t low = 0;
    if (!read_hex4(pos_ + 2, low)) return false;
    if (low < 0xDC00 || low > 0xDFFF) return fail(ErrorCode::LONE_LEADING_SURROGATE, backslash);
    pos_ += 6;
    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
  }
  detail::append_utf8(strings_, cp);
  return true;
}

bool Reader::read_hex4(size_t at, uint32_t& out) {
  if (at > text_.size() || text_.size() - at < 4)
    return fail(ErrorCode::EOF_WHILE_PARSING_STRING, text_.size());
  out = 0;
  for (size_t i = 0; i < 4; ++i) {
    const int h = hex_value(byte_at(at + i));
    if (h < 0) return fail(ErrorCode::INVALID_ESCAPE, at + i);
    out = (out << 4) | static_cast<uint32_t>(h);
  }
  return true;
}

// ---- containers -------------------------------------------------------------

void Reader::close_container() {
  const Frame frame = frames_.back();
  frames_.pop_back();
  size_t count = scratch_.size() - frame.start;
  if (frame.object) count = merge_duplicate_keys(frame.start, count / 2) * 2;
  const size_t first = values_.size();
  values_.insert(values_.end(), scratch_.begin() + static_cast<std::ptrdiff_t>(frame.start),
                 scratch_.begin() + static_cast<std::ptrdiff_t>(frame.start + count));
  scratch_.resize(frame.start);
  Value v =
      Value::make(frame.object ? Kind::Object : Kind::Array, frame.object ? count / 2 : count);
  v.first = first;
  scratch_.push_back(v);
}

// The members of an object are scratch_[start..start + 2 * pairs) as key,
// value. A repeated key keeps its first place and takes its last value; the
// later copies are removed. Returns the number of members left.
size_t Reader::merge_duplicate_keys(size_t start, size_t pairs) {
  if (pairs < 2) return pairs;
  auto key = [&](uint32_t i) {
    const Value& k = scratch_[start + 2 * i];
    return std::string_view(strings_).substr(k.first, k.size());
  };
  order_.resize(pairs);
  for (uint32_t i = 0; i < pairs; ++i) order_[i] = i;
  // Equal keys stay in source order (ties broken by index). PERF: std::sort
  // rather than stable_sort, which would allocate a buffer per object.
  std::sort(order_.begin(), order_.end(), [&](uint32_t a, uint32_t b) {
    const int c = key(a).compare(key(b));
    return c < 0 || (c == 0 && a < b);
  });
  bool any = false;
  for (size_t i = 0; i + 1 < pairs; ++i) {
    if (key(order_[i]) != key(order_[i + 1])) continue;
    // A run of equal keys in source order: the first keeps the last value.
    size_t j = i + 1;
    while (j + 1 < pairs && key(order_[j + 1]) == key(order_[i])) ++j;
    scratch_[start + 2 * order_[i] + 1] = scratch_[start + 2 * order_[j] + 1];
    for (size_t k = i + 1; k <= j; ++k) scratch_[start + 2 * order_[k]] = Value::make(Kind::Null);
    any = true;
    i = j;
  }
  if (!any) return pairs;
  // Drop the removed members (their key slot was overwritten with Null).
  size_t out = 0;
  for (size_t i = 0; i < pairs; ++i) {
    if (scratch_[start + 2 * i].kind() != Kind::String) continue;
    scratch_[start + 2 * out] = scratch_[start + 2 * i];
    scratch_[start + 2 * out + 1] = scratch_[start + 2 * i + 1];
    ++out;
  }
  return out;
}

ParseResult parse(std::string_view text, uint64_t max_integer_digits) {
  return Reader(text, max_integer_digits).run();
}

}  // namespace korvel::json
