// libFuzzer target for the event parser. Each input is parsed as a whole
// text and through the incremental source in small chunks; both must give
// the same events and the same failure (a mismatch aborts), where the failure
// names what was left open; the failure's report (place and note) is made
// from the text. Sanitizers catch memory errors; the explicit stacks must
// survive any nesting depth.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "korvel/diagnostics/error_report.h"
#include "korvel/parser/parser.h"

namespace {

using korvel::parser::Event;
using korvel::parser::Parser;

class Chunks : public korvel::parser::InputSource {
 public:
  Chunks(const uint8_t* data, size_t size, size_t chunk)
      : data_(data), size_(size), chunk_(chunk) {}
  size_t read(char* buffer, size_t capacity) override {
    size_t n = std::min({chunk_, capacity, size_ - pos_});
    if (n != 0) std::memcpy(buffer, data_ + pos_, n);
    pos_ += n;
    return n;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t chunk_;
  size_t pos_ = 0;
};

std::string describe(const Event& e) {
  std::string s(korvel::parser::event_type_name(e.type));
  s += ' ';
  s += std::to_string(e.start.offset) + ':' + std::to_string(e.start.index) + ':' +
       std::to_string(e.start.line) + ':' + std::to_string(e.start.column) + '-' +
       std::to_string(e.end.offset) + ':' + std::to_string(e.end.line) + ':' +
       std::to_string(e.end.column);
  s += '|';
  s.append(e.value);
  s += '|';
  s.append(e.anchor);
  s += '|' + std::to_string(e.anchor_id) + '|';
  s.append(e.tag_handle);
  s += '|';
  s.append(e.tag_suffix);
  s += '|' + std::to_string(static_cast<int>(e.style)) + std::to_string(e.flow) +
       std::to_string(e.explicit_marker) + std::to_string(e.inline_comment);
  return s;
}

std::vector<std::string> run(Parser& p, std::string& error) {
  std::vector<std::string> out;
  Event e;
  while (p.next(e)) out.push_back(describe(e));
  if (const auto& failure = p.error()) {
    error = failure->describe() + '|' + std::to_string(static_cast<int>(failure->opener)) + ':' +
            std::to_string(failure->opened_at.offset) + '|' + failure->alias_name;
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  std::string whole_error;
  Parser whole{std::string_view(text)};
  std::vector<std::string> whole_events = run(whole, whole_error);

  size_t chunk = size == 0 ? 1 : 1 + data[0] % 13;
  Chunks source(data, size, chunk);
  Parser inc(source);
  std::string inc_error;
  std::vector<std::string> inc_events = run(inc, inc_error);
  if (whole_events != inc_events || whole_error != inc_error) std::abort();

  if (const auto& failure = whole.error()) {
    const korvel::SourceText source{text};
    korvel::diagnostics::ErrorReport report =
        korvel::diagnostics::report_parse_error(*failure, &source);
    const korvel::parser::Mark& at = failure->mark;
    if (!report.place || report.place->pos != at.index || report.place->lineno != at.line ||
        report.place->colno != at.column + 1) {
      std::abort();
    }
    // Every failure of a text has a line to show (its end included).
    if (report.note.empty()) std::abort();
    if (failure->opener != korvel::parser::ParseError::Opener::None &&
        failure->opened_at.offset > at.offset) {
      std::abort();
    }
  }
  return 0;
}
