// Document construction (the reader fills documents through friendship).
#include "korvel/json/document.h"

#include <charconv>
#include <system_error>

namespace korvel::json {

Document::Document()
    : values_(1, Value::make(Kind::Null)), strings_(std::make_shared<std::string>()) {}

double ValueRef::as_float() const {
  if (kind() != Kind::Float) return 0.0;
  const std::string_view text = number_text();
  double d = 0.0;
  const auto res = std::from_chars(text.data(), text.data() + text.size(), d);
  // The reader refuses texts too large for a double: out of range here is too small.
  if (res.ec == std::errc::result_out_of_range) return text[0] == '-' ? -0.0 : 0.0;
  return d;
}

}  // namespace korvel::json
