// Chunked input cut into texts of whole documents, by its marker lines.
//
// A line that starts with «---» or «...» followed by white space or a line
// break can only be a document marker: no scalar, quoted or block, may hold
// one at the start of a line. So an input can be cut into pieces that the
// whole-text parser reads one by one, each as it reads that part of the
// whole input: a piece ends before a «---» line or after a «...» line that
// follows document content. Lines that show no content (blank lines,
// comments, directives, a stray «...») open the next piece and never end
// one; the piece that takes them either holds a document or is the input's
// last.
//
//     «a: 1\n---\nb: 2\n...\n# tail\n»  ->  «a: 1\n»  «---\nb: 2\n...\n»  «# tail\n»
//
// Lines end at "\n", "\r\n" or a lone "\r", as the parser counts them.
// Memory holds one piece and a chunk of input.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "korvel/common/text_position.h"
#include "korvel/parser/parser.h"

namespace korvel::stream {

class DocumentSplitter {
 public:
  struct Piece {
    std::string text;
    TextStart start;
    /// Shows content: a node, a marker opening a document, or a directive.
    /// A piece without is only ever the last.
    bool content = false;
    /// The input's first piece.
    bool first = false;
    /// Ends before a «---» line, which opens the next piece.
    bool before_marker = false;
    /// Cut once the input had given its last byte: when the input failed
    /// there, the piece may end where it was cut short.
    bool at_end = false;
  };

  /// Reads `input`, which outlives the splitter.
  explicit DocumentSplitter(parser::InputSource& input) : input_(input) {}

  /// The next piece; nullopt once the input gave all its bytes (or stopped
  /// giving them: the input says whether it failed).
  std::optional<Piece> next();

  /// After a piece that ends before a «---» line: that line, with its break,
  /// until the next call of `next`. A failure met at the end of the piece
  /// may read otherwise with it (a quoted scalar the marker cuts).
  std::string_view marker_line() const;

 private:
  enum class State : uint8_t {
    /// At the input's start or after a «...»: no content in the piece yet.
    Between,
    /// Document content seen in the piece.
    InDocument,
  };

  // Reads one more chunk onto the buffer; false at the input's end.
  bool read_more();
  // The end of the line at `scan_` (its break excluded) and the start of
  // the next; nullopt while the buffer holds no whole line.
  std::optional<std::pair<size_t, size_t>> next_break() const;
  // PERF: inside a document only a line that starts with «-», «.» or a
  // byte order mark may change anything: moves `scan_` past the lines
  // before the next one (lines all end at "\n": no "\r" seen).
  void skip_document_lines();
  // Classifies the line at `scan_`, which ends at `eol` (its break
  // excluded), and moves past it to `next`; where the piece ends when the
  // line ends one.
  std::optional<size_t> take_line(size_t eol, size_t next);
  // Hands out the buffer's bytes up to `end` as a piece.
  Piece cut(size_t end, bool content);

  parser::InputSource& input_;
  std::string buffer_;
  size_t begin_ = 0;  // the piece being read starts here in the buffer
  size_t scan_ = 0;   // start of the first line not classified yet
  State state_ = State::Between;
  bool content_ = false;  // of the piece being read
  bool cr_seen_ = false;  // the input holds a "\r": lines may end at one
  bool given_ = false;    // a piece was handed out
  bool ended_ = false;    // the input gave its last byte
  bool done_ = false;     // the last piece was handed out
  TextStart start_;
};

}  // namespace korvel::stream
