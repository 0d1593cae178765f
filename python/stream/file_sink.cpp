#include "stream/file_sink.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "binding/write_all.h"

namespace korvel::py {

FileSink::~FileSink() {
  if (fd_ >= 0) ::close(fd_);
}

int FileSink::open(const std::string& path) {
  int fd;
  do {
    // Mode 0666 less the umask, as open() in Python gives a new file.
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return errno;
  fd_ = fd;
  buffer_.reserve(kBufferBytes);
  return 0;
}

int FileSink::write_through(std::string_view text) {
  return write_all(fd_, text);
}

int FileSink::write(std::string_view text) {
  if (buffer_.size() + text.size() <= kBufferBytes) {
    buffer_ += text;
    return 0;
  }
  const int error = write_through(buffer_);
  buffer_.clear();
  if (error != 0) return error;
  // Text that would fill the buffer goes on at once instead of being copied.
  if (text.size() >= kBufferBytes) return write_through(text);
  buffer_ += text;
  return 0;
}

int FileSink::close() {
  if (fd_ < 0) return 0;
  int error = buffer_.empty() ? 0 : write_through(buffer_);
  buffer_.clear();
  if (::close(fd_) != 0 && error == 0 && errno != EINTR) error = errno;
  fd_ = -1;
  return error;
}

}  // namespace korvel::py
