// Shared immutable text.
//
// A `SharedText` is a view (pointer + length) plus a reference to whatever
// owns the bytes. Copies share the owner; no byte is ever copied after the
// text was made. A text can be a slice of another shared text (typically the
// whole source of a document), which is how scalars that needed no decoding
// cost no allocation at all:
//
//     SharedText source = SharedText::copy_of(file_contents);   // one copy
//     SharedText key = source.slice(4, 3);                       // no copy
//
// The owner is type-erased (`std::shared_ptr<const void>`), so any buffer
// type can back a text. An empty text may have no owner at all, and so may a
// text made from a string literal (`SharedText::from_static`).
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace korvel::tree {

class SharedText {
 public:
  SharedText() = default;

  /// Copies `text` into one new buffer owned by the result.
  static SharedText copy_of(std::string_view text);
  /// Takes over `text` without copying its bytes (the string is moved into
  /// the owner).
  static SharedText adopt(std::string&& text);
  /// Wraps bytes that live for the whole process (string literals).
  static SharedText from_static(std::string_view text) { return SharedText(nullptr, text); }
  /// Wraps bytes kept alive by `owner`; `text` must point into memory that
  /// `owner` keeps valid.
  static SharedText with_owner(std::shared_ptr<const void> owner, std::string_view text) {
    return SharedText(std::move(owner), text);
  }

  /// A sub-range sharing this text's owner. `offset` and `length` are clamped
  /// to the text.
  [[nodiscard]] SharedText slice(size_t offset, size_t length) const;

  std::string_view view() const { return {data_, size_}; }
  const char* data() const { return data_; }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const std::shared_ptr<const void>& owner() const { return owner_; }

  friend bool operator==(const SharedText& a, const SharedText& b) { return a.view() == b.view(); }
  friend bool operator==(const SharedText& a, std::string_view b) { return a.view() == b; }

 private:
  SharedText(std::shared_ptr<const void> owner, std::string_view text)
      : owner_(std::move(owner)), data_(text.data()), size_(text.size()) {}

  std::shared_ptr<const void> owner_;
  const char* data_ = "";
  size_t size_ = 0;
};

}  // namespace korvel::tree
