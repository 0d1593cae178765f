#include "schema_language/pattern_set.h"

#include <re2/re2.h>
#include <re2/set.h>

#include <algorithm>

namespace korvel::schema_language {

struct PatternSet::Compiled {
  // One pass over the text tells which patterns match; each pattern on its
  // own serves when the set's automaton would need more memory than RE2
  // allows it.
  re2::RE2::Set set{re2::RE2::Options(), re2::RE2::UNANCHORED};
  std::vector<std::unique_ptr<re2::RE2>> each;
};

PatternSet::PatternSet(std::unique_ptr<Compiled> compiled) : compiled_(std::move(compiled)) {}

PatternSet::~PatternSet() = default;

Result<std::unique_ptr<const PatternSet>, std::string> PatternSet::compile(
    const std::vector<std::string>& patterns) {
  auto compiled = std::make_unique<Compiled>();
  for (const std::string& pattern : patterns) {
    auto one = std::make_unique<re2::RE2>(pattern, re2::RE2::Quiet);
    if (!one->ok()) return "invalid schema pattern '" + pattern + "': " + one->error();
    std::string error;
    if (compiled->set.Add(pattern, &error) < 0) {
      return "invalid schema pattern '" + pattern + "': " + error;
    }
    compiled->each.push_back(std::move(one));
  }
  if (!patterns.empty() && !compiled->set.Compile()) {
    return std::string("invalid schema pattern set: out of memory");
  }
  return std::unique_ptr<const PatternSet>(new PatternSet(std::move(compiled)));
}

std::optional<size_t> PatternSet::first_match(std::string_view text) const {
  if (compiled_->each.empty()) return std::nullopt;
  const re2::StringPiece piece(text.data(), text.size());
  std::vector<int> matched;
  re2::RE2::Set::ErrorInfo info{};
  if (compiled_->set.Match(piece, &matched, &info)) {
    return static_cast<size_t>(*std::min_element(matched.begin(), matched.end()));
  }
  if (info.kind == re2::RE2::Set::kNoError) return std::nullopt;
  for (size_t i = 0; i < compiled_->each.size(); ++i) {
    if (re2::RE2::PartialMatch(piece, *compiled_->each[i])) return i;
  }
  return std::nullopt;
}

}  // namespace korvel::schema_language
