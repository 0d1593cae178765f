// Chunked input for the incremental parser.
//
// A `ChunkReader` asks a `ByteSupplier` for 65,536 bytes at a time, checks
// that they are UTF-8 (a character split across two chunks is carried over
// to the next one) and hands the checked bytes to the parser
// (`parser::InputSource`). So an input of any length is held one chunk at a
// time.
//
// The reader never fails the parse itself. When reading or decoding goes
// wrong it ends the input early, after the last good character, and records
// a message in its `ReaderErrorSlot`; the parser sees the end of its input,
// and whoever drives it reports the message once the parser is done (if
// what was read so far is not complete YAML, the parser's own failure comes
// first). The texts:
//
//     Invalid UTF-8: [255, 98]                 a bad sequence, up to the chunk's end
//     Invalid UTF-8 (truncated): [195]         the input ended inside a character
//     Failed to read file: <system text>       a file read failed
//
// and whatever a supplier reports of its own (a Python file object's read).
//
// Optionally the reader also takes UTF-16 and UTF-32 input, recognised by its
// byte order mark as the whole-file readers recognise it, and transcodes it to
// UTF-8 chunk by chunk; a decoding failure then reads "input decoding error:
// unpaired UTF-16 surrogate at byte 6" (the byte counted in the whole input).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "korvel/common/wide_unicode.h"
#include "korvel/parser/parser.h"
#include "korvel/result.h"

namespace korvel::stream {

/// The bytes each refill asks for.
inline constexpr size_t kChunkSize = 65536;

/// Where a reader's bytes come from.
class ByteSupplier {
 public:
  virtual ~ByteSupplier() = default;
  /// Appends the next bytes to `out`, about `size` of them (a supplier may
  /// give more or fewer); appending none means the end of the input. A
  /// failure is returned as its message.
  virtual std::optional<std::string> supply(std::string& out, size_t size) = 0;
};

/// A reader's failure message, shared with the one who reports it. The lock
/// is held only while the text is stored or taken.
class ReaderErrorSlot {
 public:
  void store(std::string message);
  /// The message, leaving the slot empty.
  std::optional<std::string> take();

 private:
  std::mutex mutex_;
  std::optional<std::string> message_;
};

/// A file opened for reading, read with plain system calls: it needs no
/// interpreter and may run detached. Closed when destroyed.
class FileSupplier final : public ByteSupplier {
 public:
  /// Opens `path`; on failure the system's text for the error.
  static Result<std::unique_ptr<FileSupplier>, std::string> open(const std::string& path);
  ~FileSupplier() override;
  FileSupplier(const FileSupplier&) = delete;
  FileSupplier& operator=(const FileSupplier&) = delete;

  std::optional<std::string> supply(std::string& out, size_t size) override;

 private:
  explicit FileSupplier(int fd) : fd_(fd) {}
  int fd_;
};

/// Bytes as a UTF-8 check sees them.
struct Utf8Prefix {
  enum class Tail : uint8_t {
    /// The whole text is UTF-8.
    None,
    /// It ends inside a character that more bytes could complete.
    Incomplete,
    /// A sequence no further bytes could make valid starts at `valid`.
    Invalid,
  };
  /// Bytes from the start that form whole, valid characters.
  size_t valid = 0;
  Tail tail = Tail::None;
};

/// Checks `bytes` as strict UTF-8 (no overlong forms, no surrogates, nothing
/// beyond U+10FFFF).
Utf8Prefix check_utf8_prefix(std::string_view bytes);

/// "[226, 130]": the decimal values of `bytes`, as the reader's messages
/// list them.
std::string byte_list(std::string_view bytes);

struct ChunkReaderOptions {
  /// Recognise a UTF-16 or UTF-32 byte order mark and transcode; off, the
  /// input must be UTF-8.
  bool decode_wide_unicode = false;
};

class ChunkReader final : public parser::InputSource {
 public:
  using Options = ChunkReaderOptions;

  ChunkReader(std::unique_ptr<ByteSupplier> supplier, std::shared_ptr<ReaderErrorSlot> errors,
              Options options = {});

  /// Hands out up to `capacity` checked bytes; 0 at the end of the input or
  /// after a failure (never an error of the parser's).
  size_t read(char* buffer, size_t capacity) override;

  /// The recorded failure, if any (the slot has the same text until it is
  /// taken).
  const std::optional<std::string>& failure() const { return failure_; }

 private:
  void refill();
  void accept(std::string_view bytes);
  void fail(std::string message);

  Options options_;
  std::unique_ptr<ByteSupplier> supplier_;
  std::shared_ptr<ReaderErrorSlot> errors_;
  /// Checked bytes not handed out yet start at `ready_begin_`.
  std::string ready_;
  size_t ready_begin_ = 0;
  /// The bytes of a character cut by a chunk's end (at most 3).
  std::string carry_;
  /// Reused for each refill.
  std::string chunk_;
  bool at_end_ = false;
  std::optional<std::string> failure_;
  /// With `decode_wide_unicode`: the first bytes, kept until there are
  /// enough to recognise a byte order mark; then the decoder, if one is
  /// needed, and the UTF-8 it made of the last chunk.
  bool encoding_known_ = false;
  std::string head_;
  std::optional<WideDecoder> decoder_;
  std::string decoded_;
};

}  // namespace korvel::stream
