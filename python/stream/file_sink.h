// A file opened by path for a streaming writer, written through a buffer.
// It touches no Python object: every call may block (a full disk, a FIFO
// without a reader) and is meant to be made detached.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace korvel::py {

class FileSink {
 public:
  /// Text shorter than this is gathered before it reaches the file.
  static constexpr size_t kBufferBytes = 8192;

  FileSink() = default;
  FileSink(const FileSink&) = delete;
  FileSink& operator=(const FileSink&) = delete;
  /// Closes the file if `close` was not called; a failure is not reported.
  ~FileSink();

  /// Opens `path` for writing, creating the file or truncating it.
  /// Returns 0, or the errno of the failure.
  int open(const std::string& path);

  /// Appends `text`. Returns 0, or the errno of the failure.
  int write(std::string_view text);

  /// Writes out the buffered bytes and closes the file, also after a failed
  /// write. Returns 0, or the errno of the first failure.
  int close();

 private:
  int write_through(std::string_view text);

  int fd_ = -1;
  std::string buffer_;
};

}  // namespace korvel::py
