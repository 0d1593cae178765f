// A value or an error, the return type of every fallible core operation.
//
//     CoreResult<Tree> built = build_document(text, options);
//     if (!built.ok()) return built.error();
//     use(built.value());
//
// Errors are values in the core: nothing here throws for bad input (reading
// the wrong alternative is a programming error, checked by std::get).
#pragma once

#include <utility>
#include <variant>

namespace korvel {

template <class T, class E>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}  // NOLINT: implicit
  Result(E error) : v_(std::in_place_index<1>, std::move(error)) {}  // NOLINT: implicit

  bool ok() const { return v_.index() == 0; }
  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  const E& error() const { return std::get<1>(v_); }

 private:
  std::variant<T, E> v_;
};

}  // namespace korvel
