// Document construction (the reader fills documents through friendship).
#include "korvel/json/document.h"

namespace korvel::json {

Document::Document()
    : values_(1, Value::make(Kind::Null)), strings_(std::make_shared<std::string>()) {}

}  // namespace korvel::json
