// Indentation strings, built once and reused.
#pragma once

#include <cstddef>
#include <string>

namespace korvel::emit {

/// Appends runs of spaces. PERF: every width is a prefix of one string of
/// spaces that only grows, so each width costs nothing after the widest one
/// has been built once, and appending is a single memcpy.
class IndentCache {
 public:
  IndentCache() { spaces_.assign(kInitialWidths, ' '); }

  /// Appends `width` spaces to `out`.
  void append(std::string& out, size_t width) {
    if (width == 0) return;
    if (width > spaces_.size()) spaces_.assign(width * 2, ' ');
    out.append(spaces_.data(), width);
  }

 private:
  static constexpr size_t kInitialWidths = 128;
  std::string spaces_;
};

}  // namespace korvel::emit
