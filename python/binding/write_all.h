// Writing a whole text to an open file descriptor, the one loop every file
// writer of the module uses. Detached only: it blocks on the file.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <string_view>

namespace korvel::py {

/// Writes all of `text` to `fd`, retrying interrupted and short writes.
/// Returns 0, or the errno of the failure (EIO for a write that makes no
/// progress).
inline int write_all(int fd, std::string_view text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? errno : EIO;
    done += static_cast<size_t>(n);
  }
  return 0;
}

}  // namespace korvel::py
