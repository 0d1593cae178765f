#include "korvel/edit/path_text.h"

#include <limits>
#include <optional>
#include <string>

#include "common/utf8_decode.h"

namespace korvel::edit {

namespace {

class PathTextParser {
 public:
  explicit PathTextParser(std::string_view text) : text_(text) {}

  Result<Path, PathTextError> parse() {
    Path path;
    // Empty text is the empty path and is accepted before any other check.
    if (text_.empty()) return path;
    // The whole text is checked as UTF-8 up front, so column counting below can treat every
    // non-continuation byte as one character.
    if (auto bad = first_invalid_utf8()) return fail(PathTextFault::NotUtf8, *bad);
    // The first segment has no "." before it; each later one is introduced
    // by "." (a key) or "[" (an index).
    if (!(at('[') ? read_index(path) : read_key(path))) return *error_;
    while (pos_ < text_.size()) {
      const char c = text_[pos_];
      bool ok = false;
      if (c == '.') {
        ++pos_;
        ok = read_key(path);
      } else if (c == '[') {
        ok = read_index(path);
      } else {
        // For «a[0]]», the second ']' lands here as UnexpectedBracket. For «"a"b», the 'b' after
        // the closing quote is AfterSegment.
        ok = fail_at(c == ']' ? PathTextFault::UnexpectedBracket : PathTextFault::AfterSegment,
                     pos_);
      }
      if (!ok) return *error_;
    }
    return path;
  }

 private:
  bool at(char c) const { return pos_ < text_.size() && text_[pos_] == c; }

  std::optional<size_t> first_invalid_utf8() const {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text_.data());
    for (size_t i = 0; i < text_.size();) {
      const auto c = korvel::detail::decode_utf8(bytes + i, text_.size() - i);
      if (!c.ok()) return i;
      i += c.length;
    }
    return std::nullopt;
  }

  // Columns count characters, as an editor or a terminal shows them.
  size_t column_of(size_t offset) const {
    // Columns start at 1. An offset past the end, as for a fault at end of text, adds the excess.
    // For «ä]» (ä is two bytes), offset 2 gives column 2.
    size_t column = 1;
    for (size_t i = 0; i < offset && i < text_.size(); ++i) {
      if (!korvel::detail::is_utf8_continuation(text_[i])) ++column;
    }
    return column + (offset > text_.size() ? offset - text_.size() : 0);
  }

  bool fail_at(PathTextFault fault, size_t offset) {
    error_ = PathTextError{fault, column_of(offset)};
    return false;
  }
  PathTextError fail(PathTextFault fault, size_t offset) {
    fail_at(fault, offset);
    return *error_;
  }

  bool read_key(Path& path) {
    if (at('"')) return read_quoted_key(path);
    const size_t start = pos_;
    while (pos_ < text_.size()) {
      const char c = text_[pos_];
      if (c == '.' || c == '[') break;
      if (c == '"') return fail_at(PathTextFault::UnexpectedQuote, pos_);
      if (c == ']') return fail_at(PathTextFault::UnexpectedBracket, pos_);
      ++pos_;
    }
    // «a..b» fails here at column 3, and a trailing '.' as in «a.» fails at the column just past
    // the end.
    if (pos_ == start) return fail_at(PathTextFault::EmptyKey, pos_);
    path.push_back(PathSegment::make_key(std::string(text_.substr(start, pos_ - start))));
    return true;
  }

  // A quoted key may hold '.', '[' and ']'. A backslash as the last byte falls through to
  // UnclosedQuote, reported at the opening quote.
  bool read_quoted_key(Path& path) {
    const size_t open = pos_++;
    std::string key;
    while (pos_ < text_.size()) {
      const char c = text_[pos_];
      if (c == '"') {
        ++pos_;
        path.push_back(PathSegment::make_key(std::move(key)));
        return true;
      }
      if (c == '\\') {
        if (pos_ + 1 >= text_.size()) break;
        const char escaped = text_[pos_ + 1];
        if (escaped != '"' && escaped != '\\') return fail_at(PathTextFault::UnknownEscape, pos_);
        key += escaped;
        pos_ += 2;
        continue;
      }
      key += c;
      ++pos_;
    }
    return fail_at(PathTextFault::UnclosedQuote, open);
  }

  bool read_index(Path& path) {
    const size_t open = pos_++;
    const bool negative = at('-');
    if (negative) ++pos_;
    const size_t digits = pos_;
    // The magnitude may reach 2^63 only for a negative index.
    const uint64_t limit =
        static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) + (negative ? 1 : 0);
    uint64_t magnitude = 0;
    bool too_large = false;
    while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') {
      const auto digit = static_cast<uint64_t>(text_[pos_] - '0');
      if (magnitude > (limit - digit) / 10) too_large = true;
      if (!too_large) magnitude = magnitude * 10 + digit;
      ++pos_;
    }
    // Faults are checked in order: unclosed bracket, then no digits or a wrong terminator, then
    // overflow.
    if (pos_ >= text_.size()) return fail_at(PathTextFault::UnclosedIndex, open);
    if (pos_ == digits || text_[pos_] != ']') return fail_at(PathTextFault::BadIndex, pos_);
    if (too_large) return fail_at(PathTextFault::IndexTooLarge, digits);
    ++pos_;
    const int64_t index =
        negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
    path.push_back(PathSegment::make_index(index));
    return true;
  }

  std::string_view text_;
  size_t pos_ = 0;
  std::optional<PathTextError> error_;
};

std::string_view describe(PathTextFault fault) {
  switch (fault) {
    case PathTextFault::EmptyKey:
      return "empty key (write \"\" for a key that is empty)";
    case PathTextFault::UnclosedQuote:
      return "'\"' without its closing '\"'";
    case PathTextFault::UnknownEscape:
      return "unknown escape (only \\\" and \\\\ are escapes)";
    case PathTextFault::UnexpectedQuote:
      return "'\"' inside an unquoted key (quote the whole key)";
    case PathTextFault::UnexpectedBracket:
      return "']' without its '['";
    case PathTextFault::AfterSegment:
      return "expected '.' or '[' after a segment";
    case PathTextFault::BadIndex:
      return "an index is decimal digits after an optional '-'";
    case PathTextFault::IndexTooLarge:
      return "index outside the 64-bit range";
    case PathTextFault::UnclosedIndex:
      return "'[' without its ']'";
    case PathTextFault::NotUtf8:
      return "not valid UTF-8";
  }
  // Reached only for a value outside the listed faults.
  return "invalid";
}

}  // namespace

// For «a..b» this gives: invalid path 'a..b' at column 3: empty key (write "" for a key that is
// empty).
std::string PathTextError::message(std::string_view path) const {
  std::string out = "invalid path '";
  out += path;
  out += "' at column ";
  out += std::to_string(column);
  out += ": ";
  out += describe(fault);
  return out;
}

Result<Path, PathTextError> parse_path_text(std::string_view text) {
  return PathTextParser(text).parse();
}

}  // namespace korvel::edit
