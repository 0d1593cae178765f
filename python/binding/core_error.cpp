// The exception texts of the core's build failures. The core hands over
// codes and positions; the words are put together here, when raising.
#include "binding/core_error.h"

#include <string>

#include "binding/error.h"
#include "binding/error_report.h"
#include "binding/exceptions.h"
#include "korvel/common/text_position.h"
#include "korvel/i18n/translate.h"

namespace korvel::py {

namespace {

/// The English text of a Parse failure (parser texts are never translated).
std::string parse_failure_text(const tree::CoreError& error) {
  using Source = tree::CoreError::ParseSource;
  // Parser failures bring their own description. Value failures join the core's detail with the
  // mark's position, e.g. "YAML parse error: " plus the detail, a space, then TextPosition's
  // description of index, line and column.
  switch (error.source) {
    case Source::Parser:
      return "YAML parse error: " + error.parser_error.describe();
    case Source::TextTooLarge:
      return "YAML parse error: a scalar, comment or name exceeds 4 GiB";
    case Source::Value: {
      const parser::Mark& at = error.parser_error.mark;
      return "YAML parse error: " + error.detail + " " +
             TextPosition{at.index, at.line, at.column}.describe();
    }
    case Source::Detail:
      // Detail failures leave the switch and return the core's detail as it is, without the
      // prefix.
      break;
  }
  return error.detail;
}

}  // namespace

std::string core_error_text(const tree::CoreError& error) {
  using Kind = tree::CoreError::Kind;
  switch (error.kind) {
    case Kind::MaxDepthExceeded:
      return "max depth exceeded (max=" + std::to_string(error.max_depth) + ")";
    case Kind::DuplicateKey:
      return "duplicate key: " + error.key;
    case Kind::Parse:
      // Parse leaves the switch so that its text is built in one shared helper.
      break;
  }
  return parse_failure_text(error);
}

void raise_core_error(const tree::CoreError& error, uint64_t max_depth, const SourceText* source) {
  using Kind = tree::CoreError::Kind;
  // Each case ends in a noreturn call, so no case falls through into the next.
  switch (error.kind) {
    case Kind::MaxDepthExceeded: {
      // The message shows the caller's `max_depth`, not the error's own max_depth, which
      // core_error_text uses.
      std::string limit = std::to_string(max_depth);
      raise(ExceptionKind::MaxDepth, i18n::translate("max-depth-exceeded", {{"max_depth", limit}}));
    }
    case Kind::DuplicateKey:
      raise_reported(ExceptionKind::DuplicateKey,
                     i18n::translate("duplicate-key", {{"key", error.key}}),
                     diagnostics::report_core_error(error, source));
    case Kind::Parse:
      break;
  }
  // Only the frame is translated; the inner parse text stays English, and the report adds the
  // place and note where the source allows.
  raise_reported(ExceptionKind::Parse,
                 i18n::translate("yaml-parse-error", {{"detail", parse_failure_text(error)}}),
                 diagnostics::report_core_error(error, source));
}

}  // namespace korvel::py
