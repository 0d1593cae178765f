/*
 * Reads bytes from a supplier and hands them out only as checked UTF-8. read drains ready_ and
 * calls refill when it is empty. refill fetches up to kChunkSize bytes, may gather the first four
 * bytes to detect a wide encoding and decode it, and passes the bytes to accept. accept validates
 * them, keeps a character cut at the chunk's end in carry_ for the next chunk, and makes the valid
 * prefix ready. Every failure goes through fail, which ends the input and, when a ReaderErrorSlot
 * is shared, also stores the message for another thread to take.
 */
#include "korvel/stream/chunk_reader.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "korvel/common/utf8_sequence.h"

namespace korvel::stream {

void ReaderErrorSlot::store(std::string message) {
  std::lock_guard<std::mutex> lock(mutex_);
  message_ = std::move(message);
}

std::optional<std::string> ReaderErrorSlot::take() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Taking clears the slot, so a stored message is returned once.
  return std::exchange(message_, std::nullopt);
}

Result<std::unique_ptr<FileSupplier>, std::string> FileSupplier::open(const std::string& path) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return std::string(std::strerror(errno));
  return std::unique_ptr<FileSupplier>(new FileSupplier(fd));
}

FileSupplier::~FileSupplier() {
  ::close(fd_);
}

std::optional<std::string> FileSupplier::supply(std::string& out, size_t size) {
  const size_t start = out.size();
  // The string grows first so read writes straight into it, then shrinks to what was read; a
  // zero-byte read leaves it as it was, which refill treats as the end.
  out.resize(start + size);
  ssize_t got;
  do {
    got = ::read(fd_, out.data() + start, size);
  } while (got < 0 && errno == EINTR);
  if (got < 0) {
    const int error = errno;
    out.resize(start);
    return "Failed to read file: " + std::string(std::strerror(error));
  }
  out.resize(start + static_cast<size_t>(got));
  return std::nullopt;
}

Utf8Prefix check_utf8_prefix(std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const size_t n = bytes.size();
  size_t i = 0;
  while (i < n) {
    // PERF: ASCII eight bytes at a time.
    uint64_t word = 0;
    // A word with no top bit set holds eight ASCII bytes and is skipped whole; memcpy avoids an
    // unaligned load.
    while (i + 8 <= n && (std::memcpy(&word, p + i, 8), (word & 0x8080808080808080ULL) == 0)) {
      i += 8;
    }
    if (i == n) break;
    const unsigned char first = p[i];
    if (first < 0x80) {
      ++i;
      continue;
    }
    const auto [width, low, high] = utf8_sequence_rule(first);
    if (width == 0) return {i, Utf8Prefix::Tail::Invalid};
    for (size_t k = 1; k < width; ++k) {
      // A sequence running past the end is Incomplete rather than Invalid, so the caller can wait
      // for more bytes; valid is the offset of its first byte.
      if (i + k >= n) return {i, Utf8Prefix::Tail::Incomplete};
      const unsigned char byte = p[i + k];
      // The second byte must fall in the rule's [low, high] range; later bytes need only be
      // 10xxxxxx continuation bytes.
      const bool fits = k == 1 ? byte >= low && byte <= high : (byte & 0xC0) == 0x80;
      if (!fits) return {i, Utf8Prefix::Tail::Invalid};
    }
    i += width;
  }
  return {n, Utf8Prefix::Tail::None};
}

std::string byte_list(std::string_view bytes) {
  std::string out = "[";
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i > 0) out += ", ";
    out += std::to_string(static_cast<unsigned char>(bytes[i]));
  }
  out += ']';
  return out;
}

ChunkReader::ChunkReader(std::unique_ptr<ByteSupplier> supplier,
                         std::shared_ptr<ReaderErrorSlot> errors, Options options)
    : options_(options), supplier_(std::move(supplier)), errors_(std::move(errors)) {
  // Without wide decoding the encoding counts as known from the start, so no head bytes are
  // gathered.
  encoding_known_ = !options_.decode_wide_unicode;
  ready_.reserve(kChunkSize);
  chunk_.reserve(kChunkSize);
}

size_t ChunkReader::read(char* buffer, size_t capacity) {
  // Loops because one refill may make nothing ready, for example while the head is under four
  // bytes or when a chunk holds only part of a character.
  while (ready_begin_ == ready_.size()) {
    if (at_end_) {
      // A character cut off by the end of the input; after another failure
      // the input did not really end there.
      if (!carry_.empty() && !failure_) {
        fail("Invalid UTF-8 (truncated): " + byte_list(carry_));
        carry_.clear();
      }
      return 0;
    }
    refill();
  }
  const size_t count = std::min(capacity, ready_.size() - ready_begin_);
  std::memcpy(buffer, ready_.data() + ready_begin_, count);
  ready_begin_ += count;
  return count;
}

void ChunkReader::refill() {
  chunk_.clear();
  if (std::optional<std::string> failure = supplier_->supply(chunk_, kChunkSize)) {
    fail(std::move(*failure));
    return;
  }
  const bool end = chunk_.empty();
  std::string_view bytes = chunk_;
  if (!encoding_known_) {
    // Four bytes tell every mark apart (UTF-32LE begins as UTF-16LE does).
    head_.append(chunk_);
    // Until four bytes or the end arrive, the chunk stays in head_ and nothing is made ready.
    if (!end && head_.size() < 4) return;
    encoding_known_ = true;
    if (std::optional<WideEncoding> encoding = wide_encoding_of(head_)) decoder_.emplace(*encoding);
    bytes = head_;
  }
  if (decoder_) {
    decoded_.clear();
    const bool decoded = decoder_->decode(bytes, end, decoded_);
    accept(decoded_);
    if (!decoded) fail("input decoding error: " + decoder_->error());
  } else if (!bytes.empty()) {
    accept(bytes);
  }
  head_.clear();
  if (end) at_end_ = true;
}

void ChunkReader::accept(std::string_view bytes) {
  // The carried bytes go first; a chunk rarely begins inside a character,
  // so only then are the two joined.
  std::string joined;
  if (!carry_.empty()) {
    joined = std::move(carry_);
    joined.append(bytes);
    bytes = joined;
    carry_.clear();
  }
  const Utf8Prefix prefix = check_utf8_prefix(bytes);
  switch (prefix.tail) {
    case Utf8Prefix::Tail::None:
      break;
    case Utf8Prefix::Tail::Incomplete:
      carry_.assign(bytes.substr(prefix.valid));
      break;
    case Utf8Prefix::Tail::Invalid:
      fail("Invalid UTF-8: " + byte_list(bytes.substr(prefix.valid)));
      break;
  }
  if (bytes.data() == chunk_.data() && bytes.size() == chunk_.size()) {
    // PERF: the chunk as read becomes the ready bytes, without a copy.
    std::swap(ready_, chunk_);
    ready_.resize(prefix.valid);
  } else {
    ready_.assign(bytes.data(), prefix.valid);
  }
  ready_begin_ = 0;
}

void ChunkReader::fail(std::string message) {
  // Every failure ends the input, so read returns 0 once the ready bytes run out.
  at_end_ = true;
  if (errors_) errors_->store(message);
  failure_ = std::move(message);
}

}  // namespace korvel::stream
