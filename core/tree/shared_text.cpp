/*
 * Builds SharedText values that keep their bytes alive through a shared owner, so slices can share
 * one buffer.
 */
#include "korvel/tree/shared_text.h"

#include <algorithm>
#include <cstring>

namespace korvel::tree {

SharedText SharedText::copy_of(std::string_view text) {
  // Empty input allocates nothing and yields a default SharedText.
  if (text.empty()) return SharedText();
  // PERF: one allocation holds the control block and the bytes.
  std::shared_ptr<char[]> buffer = std::make_shared_for_overwrite<char[]>(text.size());
  std::memcpy(buffer.get(), text.data(), text.size());
  std::string_view view(buffer.get(), text.size());
  return SharedText(std::shared_ptr<const void>(std::move(buffer)), view);
}

SharedText SharedText::adopt(std::string&& text) {
  if (text.empty()) return SharedText();
  auto owned = std::make_shared<const std::string>(std::move(text));
  std::string_view view(*owned);
  return SharedText(std::shared_ptr<const void>(std::move(owned)), view);
}

SharedText SharedText::slice(size_t offset, size_t length) const {
  // Both bounds are clamped: on five bytes, slice(3, 10) gives offset 3 and length 2, and slice(9,
  // 1) gives an empty view at the end.
  offset = std::min(offset, size_);
  length = std::min(length, size_ - offset);
  return SharedText(owner_, std::string_view(data_ + offset, length));
}

}  // namespace korvel::tree
