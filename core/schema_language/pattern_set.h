// The patterns of a schema's scalar rules, compiled once with RE2.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "korvel/result.h"

namespace re2 {
class RE2;
}

namespace korvel::schema_language {

class PatternSet {
 public:
  /// Compiles `patterns`; on failure the message names the pattern:
  /// "invalid schema pattern '<pattern>': <RE2's error>".
  static Result<std::unique_ptr<const PatternSet>, std::string> compile(
      const std::vector<std::string>& patterns);
  ~PatternSet();

  /// The index of the first pattern found anywhere in `text`. All patterns
  /// are searched in one pass; safe to call from many threads at once.
  std::optional<size_t> first_match(std::string_view text) const;

 private:
  struct Compiled;
  explicit PatternSet(std::unique_ptr<Compiled> compiled);
  // The search itself, remembering nothing.
  std::optional<size_t> search(std::string_view text) const;
  std::unique_ptr<Compiled> compiled_;
};

}  // namespace korvel::schema_language
