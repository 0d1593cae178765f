#include "binding/core_error.h"

#include <string>

#include "binding/error.h"
#include "binding/exceptions.h"
#include "korvel/i18n/translate.h"

namespace korvel::py {

namespace {

}  // namespace

void raise_core_error(const tree::CoreError& error, uint64_t max_depth) {
  using Kind = tree::CoreError::Kind;
  switch (error.kind) {
    case Kind::MaxDepthExceeded: {
      std::string limit = std::to_string(max_depth);
      raise(ExceptionKind::MaxDepth,
                 i18n::translate("max-depth-exceeded", {{"max_depth", limit}}));
    }
    case Kind::DuplicateKey:
      raise(ExceptionKind::DuplicateKey, i18n::translate("duplicate-key", {{"key", error.key}}));
    case Kind::Parse:
      break;
  }
  raise(ExceptionKind::Parse, i18n::translate("yaml-parse-error", {{"detail", error.message}}));
}

}  // namespace korvel::py
