/*
 * Supplies the scanner with UTF-8 that has already been checked. The text constructor validates
 * the whole text once and shortens the window at the first bad byte. The source constructor starts
 * empty, and fill grows the window with 64 KiB reads after sliding out the bytes before the
 * scanner's oldest needed offset. validate_new checks only the bytes read since the last check. A
 * decoding or I/O failure found ahead of the scanner is held as pending until fill is asked for
 * more bytes and has none left to give.
 */
#include "parser/input_buffer.h"

#include <cstring>

#include "parser/utf8.h"

namespace korvel::parser::detail {

namespace {
constexpr size_t kChunk = 64 * 1024;
}

InputBuffer::InputBuffer(std::string_view text) : data_(text.data()) {
  Utf8Check check = check_utf8(text.data(), text.size(), true);
  size_ = check.valid;
  ascii_only_ = check.ascii;
  if (check.error) {
    pending_failure_ = true;
    failure_code_ = *check.error;
    failure_offset_ = check.valid;
  }
}

InputBuffer::InputBuffer(InputSource& source) : source_(&source) {}

bool InputBuffer::fill(uint64_t keep_from) {
  if (failed_) return false;
  if (source_ == nullptr || source_done_ || pending_failure_) {
    if (pending_failure_) failed_ = true;
    return false;
  }
  // Drop the bytes nobody needs any more.
  if (keep_from > base_) {
    size_t drop = static_cast<size_t>(keep_from - base_);
    if (drop > size_) drop = size_;
    std::memmove(storage_.data(), storage_.data() + drop, raw_size_ - drop);
    raw_size_ -= drop;
    size_ -= drop;
    base_ += drop;
  }
  size_t before = size_;
  // A read can end inside a multibyte sequence and add no validated byte, so reading repeats until
  // the window grows or the source ends.
  while (size_ == before) {
    if (storage_.size() < raw_size_ + kChunk) storage_.resize(raw_size_ + kChunk);
    size_t got = source_->read(storage_.data() + raw_size_, kChunk);
    if (got == 0) {
      source_done_ = true;
      if (!source_->error.empty()) {
        pending_failure_ = true;
        failure_code_ = ErrorCode::INPUT_IO_ERROR;
        io_error_ = source_->error;
        failure_offset_ = base_ + raw_size_;
      }
      validate_new(true);
      data_ = storage_.data();
      if (size_ == before) {
        if (pending_failure_) failed_ = true;
        return false;
      }
      return true;
    }
    raw_size_ += got;
    validate_new(false);
    data_ = storage_.data();
  }
  return true;
}

void InputBuffer::validate_new(bool at_end) {
  if (pending_failure_ && !at_end) return;
  size_t todo = raw_size_ - size_;
  Utf8Check check = check_utf8(storage_.data() + size_, todo, at_end);
  if (!check.ascii) ascii_only_ = false;
  if (check.error) {
    if (!pending_failure_) {
      pending_failure_ = true;
      failure_code_ = *check.error;
      failure_offset_ = base_ + size_ + check.valid;
    }
  }
  size_ += check.valid;
}

}  // namespace korvel::parser::detail
