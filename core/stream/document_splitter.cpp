#include "korvel/stream/document_splitter.h"

#include <bit>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace korvel::stream {

namespace {

constexpr size_t kChunk = 64 * 1024;

enum class LineKind : uint8_t { Blank, Comment, Directive, DocumentStart, DocumentEnd, Content };

LineKind classify(std::string_view line) {
  // A byte order mark may open any document.
  if (line.starts_with("\xEF\xBB\xBF")) line.remove_prefix(3);
  if (line.size() >= 3 && (line.starts_with("---") || line.starts_with("...")) &&
      (line.size() == 3 || line[3] == ' ' || line[3] == '\t' || line[3] == '\r')) {
    return line[0] == '-' ? LineKind::DocumentStart : LineKind::DocumentEnd;
  }
  if (!line.empty() && line[0] == '%') return LineKind::Directive;
  const size_t first = line.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return LineKind::Blank;
  return line[first] == '#' ? LineKind::Comment : LineKind::Content;
}

// The characters and lines of `text`, as the parser counts its marks.
// PERF: eight bytes at a time, counting continuation bytes and "\n" bytes
// by their bits.
void count_into(std::string_view text, TextStart& start) {
  constexpr uint64_t kHigh = 0x8080808080808080ULL;
  constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;
  constexpr uint64_t kNewlines = 0x0A0A0A0A0A0A0A0AULL;
  uint64_t continuations = 0;
  uint64_t breaks = 0;
  size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    uint64_t word = 0;
    std::memcpy(&word, text.data() + i, 8);
    // 10xxxxxx: the top bit set, the next one clear.
    continuations += std::popcount(word & ~(word << 1) & kHigh);
    // A byte is "\n" when it is zero after the xor: only then does adding
    // 0x7F to its low bits leave its top bit clear, with its own top bit
    // clear too.
    const uint64_t y = word ^ kNewlines;
    breaks += std::popcount(~(((y & kLow7) + kLow7) | y) & kHigh);
  }
  for (; i < text.size(); ++i) {
    continuations += (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80;
    breaks += text[i] == '\n';
  }
  for (size_t cr = text.find('\r'); cr != std::string_view::npos; cr = text.find('\r', cr + 1)) {
    if (cr + 1 == text.size() || text[cr + 1] != '\n') ++breaks;
  }
  start.offset += text.size();
  start.index += text.size() - continuations;
  start.lines += breaks;
}

}  // namespace

bool DocumentSplitter::read_more() {
  if (ended_) return false;
  if (begin_ > 0 && begin_ >= buffer_.size() / 2) {
    // Pieces handed out leave their bytes behind: drop them before growing.
    buffer_.erase(0, begin_);
    scan_ -= begin_;
    begin_ = 0;
  }
  const size_t old = buffer_.size();
  buffer_.resize(old + kChunk);
  const size_t count = input_.read(buffer_.data() + old, kChunk);
  buffer_.resize(old + count);
  if (count == 0) ended_ = true;
  if (!cr_seen_ && std::memchr(buffer_.data() + old, '\r', count)) cr_seen_ = true;
  return count > 0;
}

std::optional<std::pair<size_t, size_t>> DocumentSplitter::next_break() const {
  const char* base = buffer_.data();
  const size_t size = buffer_.size();
  const void* newline = std::memchr(base + scan_, '\n', size - scan_);
  const size_t limit = newline ? static_cast<const char*>(newline) - base : size;
  if (cr_seen_) {
    // A "\r" not followed by "\n" ends a line of its own.
    if (const void* found = std::memchr(base + scan_, '\r', limit - scan_)) {
      const size_t cr = static_cast<const char*>(found) - base;
      if (cr + 1 < size && base[cr + 1] != '\n') return std::pair{cr, cr + 1};
      if (cr + 1 == size) {
        // The next byte decides; at the input's end there is none.
        if (!ended_) return std::nullopt;
        return std::pair{cr, cr + 1};
      }
    }
  }
  if (!newline) return std::nullopt;
  return std::pair{limit, limit + 1};
}

std::optional<size_t> DocumentSplitter::take_line(size_t eol, size_t next) {
  const size_t at = scan_;
  scan_ = next;
  const std::string_view line(buffer_.data() + at, eol - at);
  // PERF: inside a document only a marker matters, and a marker line starts
  // with "-", "." or a byte order mark.
  const char lead = line.empty() ? '\0' : line[0];
  if (state_ == State::InDocument && lead != '-' && lead != '.' && lead != '\xEF') {
    return std::nullopt;
  }
  switch (classify(line)) {
    case LineKind::DocumentStart:
      if (state_ == State::InDocument) return at;  // the line opens the next piece
      state_ = State::InDocument;
      content_ = true;
      return std::nullopt;
    case LineKind::DocumentEnd:
      if (state_ == State::InDocument) return next;
      return std::nullopt;
    case LineKind::Directive:
      // Only ever before a document's «---»: the piece waits for it.
      if (state_ == State::Between) content_ = true;
      return std::nullopt;
    case LineKind::Content:
      state_ = State::InDocument;
      content_ = true;
      return std::nullopt;
    case LineKind::Blank:
    case LineKind::Comment:
      return std::nullopt;
  }
  return std::nullopt;
}

DocumentSplitter::Piece DocumentSplitter::cut(size_t end, bool content) {
  Piece piece;
  if (begin_ == 0 && buffer_.size() - end <= end) {
    // PERF: the piece is most of the buffer: it takes the buffer, and the
    // rest is copied into a new one.
    std::string rest(buffer_, end);
    buffer_.resize(end);
    piece.text = std::move(buffer_);
    buffer_ = std::move(rest);
    scan_ -= end;
    begin_ = 0;
  } else {
    piece.text.assign(buffer_, begin_, end - begin_);
    begin_ = end;
  }
  piece.start = start_;
  piece.content = content;
  piece.first = !given_;
  piece.at_end = ended_;
  given_ = true;
  // The last piece's length is nobody's start.
  if (!(ended_ && begin_ == buffer_.size())) count_into(piece.text, start_);
  return piece;
}

void DocumentSplitter::skip_document_lines() {
  if (state_ != State::InDocument || cr_seen_) return;
  const char* base = buffer_.data();
  const size_t size = buffer_.size();
  const auto may_matter = [](char lead) { return lead == '-' || lead == '.' || lead == '\xEF'; };
  if (scan_ >= size || may_matter(base[scan_])) return;
  size_t at = scan_;
#if defined(__SSE2__)
  // The bytes after the line breaks of sixteen bytes at a time.
  const __m128i newline = _mm_set1_epi8('\n');
  for (; at + 17 <= size; at += 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + at));
    for (unsigned mask = _mm_movemask_epi8(_mm_cmpeq_epi8(block, newline)); mask != 0;
         mask &= mask - 1) {
      const size_t next_line = at + std::countr_zero(mask) + 1;
      scan_ = next_line;
      if (may_matter(base[next_line])) return;
    }
  }
#endif
  while (const void* found = std::memchr(base + at, '\n', size - at)) {
    const size_t next_line = static_cast<const char*>(found) - base + 1;
    scan_ = next_line;
    if (next_line == size || may_matter(base[next_line])) return;
    at = next_line;
  }
}

std::string_view DocumentSplitter::marker_line() const {
  return std::string_view(buffer_).substr(begin_, scan_ - begin_);
}

std::optional<DocumentSplitter::Piece> DocumentSplitter::next() {
  if (done_) return std::nullopt;
  for (;;) {
    for (;;) {
      skip_document_lines();
      const std::optional<std::pair<size_t, size_t>> line_break = next_break();
      if (!line_break) break;
      const auto [eol, next_line] = *line_break;
      const std::optional<size_t> end = take_line(eol, next_line);
      if (!end) continue;
      // A piece ending before its marker line: the next piece opens with a
      // document of its own.
      const bool opens_document = *end != next_line;
      Piece piece = cut(*end, true);
      piece.before_marker = opens_document;
      state_ = opens_document ? State::InDocument : State::Between;
      content_ = opens_document;
      return piece;
    }
    if (read_more()) continue;
    // The last line, without a break.
    if (scan_ < buffer_.size()) {
      const size_t eol = buffer_.size();
      if (const std::optional<size_t> end = take_line(eol, eol); end && *end > begin_) {
        const bool opens_document = *end != eol;
        Piece piece = cut(*end, true);
        piece.before_marker = opens_document;
        state_ = opens_document ? State::InDocument : State::Between;
        content_ = opens_document;
        return piece;
      }
    }
    done_ = true;
    // The rest; an input of no bytes at all still has its (empty) piece.
    if (begin_ == buffer_.size() && given_) return std::nullopt;
    return cut(buffer_.size(), content_);
  }
}

}  // namespace korvel::stream
