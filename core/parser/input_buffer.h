// The bytes the scanner reads: either a whole text in memory or a window over
// an incremental source.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "korvel/parser/parser.h"

namespace korvel::parser::detail {

/// A window of validated UTF-8 bytes. Byte `i` of the window is the input
/// byte at absolute offset `base() + i`. With the whole-text source the window
/// is the text itself; with an incremental source it holds the bytes from the
/// oldest position the scanner still needs to the end of what was read.
class InputBuffer {
 public:
  explicit InputBuffer(std::string_view text);
  explicit InputBuffer(InputSource& source);

  const char* data() const { return data_; }
  uint64_t base() const { return base_; }
  /// Validated bytes in the window.
  size_t size() const { return size_; }
  bool incremental() const { return source_ != nullptr; }
  /// True when the window is the whole input: in memory and valid to its end
  /// (so the end of the window is the end of the input, not a failure).
  bool whole_and_valid() const { return source_ == nullptr && !pending_failure_; }
  /// True while every validated byte is ASCII (characters == bytes).
  bool ascii_only() const { return ascii_only_; }

  /// Makes more bytes available, dropping those before absolute offset
  /// `keep_from`. Returns false when no more will come: the input ended, or
  /// it failed (then `failed()` is true).
  [[nodiscard]] bool fill(uint64_t keep_from);

  bool failed() const { return failed_; }
  /// A decoding code (CONTROL_CHARACTER, INVALID_LEADING_UTF8_OCTET, ...) or
  /// INPUT_IO_ERROR.
  ErrorCode failure_code() const { return failure_code_; }
  /// INPUT_IO_ERROR: the source's error text.
  const std::string& io_error() const { return io_error_; }
  /// Absolute offset of the bad byte (decoding) or of the end of input (I/O).
  uint64_t failure_offset() const { return failure_offset_; }

 private:
  void validate_new(bool at_end);

  const char* data_ = nullptr;
  uint64_t base_ = 0;
  size_t size_ = 0;

  InputSource* source_ = nullptr;
  std::vector<char> storage_;
  size_t raw_size_ = 0;  // bytes read into storage_, validated or not
  bool source_done_ = false;

  // A failure found ahead of the scanner; it becomes visible when the
  // scanner asks for the bytes at the failure.
  bool ascii_only_ = true;
  bool pending_failure_ = false;
  bool failed_ = false;
  ErrorCode failure_code_ = ErrorCode::CONTROL_CHARACTER;
  std::string io_error_;
  uint64_t failure_offset_ = 0;
};

}  // namespace korvel::parser::detail
