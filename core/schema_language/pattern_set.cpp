#include "schema_language/pattern_set.h"

#include <re2/re2.h>
#include <re2/set.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>

namespace korvel::schema_language {

namespace {

// PERF: keys and many values recur across the records of a document, and a
// search costs more than a look-up: each thread remembers which rule the
// short texts it met last matched, per pattern set.
class RecentMatches {
 public:
  static constexpr size_t kSlots = 512;
  static constexpr size_t kMaxLength = 24;
  static constexpr int32_t kNone = -1;
  static constexpr int32_t kUnknown = -2;

  int32_t find(uint64_t set, std::string_view text) const {
    if (text.size() > kMaxLength) return kUnknown;
    const Slot& slot = slots_[slot_of(text)];
    if (slot.set != set || slot.length != text.size() ||
        std::memcmp(slot.text, text.data(), text.size()) != 0) {
      return kUnknown;
    }
    return slot.rule;
  }

  void remember(uint64_t set, std::string_view text, int32_t rule) {
    if (text.size() > kMaxLength) return;
    Slot& slot = slots_[slot_of(text)];
    slot.set = set;
    slot.length = static_cast<uint32_t>(text.size());
    std::memcpy(slot.text, text.data(), text.size());
    slot.rule = rule;
  }

 private:
  struct Slot {
    uint64_t set = 0;  // 0: empty; sets are numbered from 1
    uint32_t length = 0;
    int32_t rule = kNone;
    char text[kMaxLength];
  };

  static size_t slot_of(std::string_view text) {
    uint64_t hash = 14695981039346656037ULL;
    for (const char c : text) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
    return static_cast<size_t>(hash ^ (hash >> 29)) % kSlots;
  }

  Slot slots_[kSlots];
};

std::atomic<uint64_t> g_next_set_id{1};

}  // namespace

struct PatternSet::Compiled {
  // Never reused, so a thread's remembered matches cannot outlive their set.
  uint64_t id = g_next_set_id.fetch_add(1, std::memory_order_relaxed);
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
  thread_local RecentMatches recent;
  const int32_t known = recent.find(compiled_->id, text);
  if (known != RecentMatches::kUnknown) {
    if (known == RecentMatches::kNone) return std::nullopt;
    return static_cast<size_t>(known);
  }
  const std::optional<size_t> found = search(text);
  recent.remember(compiled_->id, text, found ? static_cast<int32_t>(*found) : RecentMatches::kNone);
  return found;
}

std::optional<size_t> PatternSet::search(std::string_view text) const {
  const re2::StringPiece piece(text.data(), text.size());
  // PERF: most scalars match no rule, and asking only whether any pattern
  // matches collects nothing.
  re2::RE2::Set::ErrorInfo any_info{};
  if (!compiled_->set.Match(piece, nullptr, &any_info) &&
      any_info.kind == re2::RE2::Set::kNoError) {
    return std::nullopt;
  }
  thread_local std::vector<int> matched;
  matched.clear();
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
