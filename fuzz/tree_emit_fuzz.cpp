// libFuzzer target for building trees and emitting them back. Every document
// of the input is built as loading builds it (duplicate keys refused; merge
// keys kept as written, so that the text's own structure is compared),
// emitted under a few option sets, and the emitted text is read again: it
// must read, and give the same data (data_comparison.h: resolved scalar
// values, tags, anchors, alias names, kinds and structure; not styles, flow
// form or comments, which the emitter may change). Inputs that fail to build
// are fine; a tree deeper than the emitter's limit is skipped. So are trees
// whose mapping holds two keys equal in data, which the text reads as one:
// collection keys kept apart by their comments (the emitter may place the
// comments so that they read back as one key), and an alias key written out
// as its value beside an equal null-like key (repeated null-like keys
// override each other; the alias's definition was in the overridden pair),
// and any alias key: the build does not check an alias key against the
// other keys for repetition, so "a: &x b\n*x : 1\nb: 2" holds the key b
// twice, which a reordered text reads as a repeated key. Python data has one
// key for both either way.
// A mismatch prints the difference and aborts.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "data_comparison.h"
#include "korvel/emit/emitter.h"
#include "korvel/tree/build.h"

namespace {

using korvel::emit::EmitOptions;

EmitOptions option_set(size_t which) {
  EmitOptions o;
  switch (which) {
    case 1:
      o.sort_keys = true;
      o.width = 20;
      break;
    case 2:
      o.indent_size = 1;
      o.indent_mapping = 0;
      o.indent_sequence = 3;
      o.indent_offset = 3;
      o.explicit_start = o.explicit_end = true;
      o.compact_nested_items = true;
      break;
    default:
      break;
  }
  return o;
}

constexpr size_t kOptionSets = 3;

// Two keys of one mapping equal in data (see the header comment).
bool holds_keys_equal_in_data(const korvel::tree::Tree& tree, korvel::tree::NodeId map) {
  auto pairs = tree.pairs(map);
  for (const korvel::tree::Pair& p : pairs) {
    if (tree.kind(p.key) == korvel::tree::NodeKind::Alias) return true;
  }
  for (size_t i = 0; i < pairs.size(); ++i) {
    for (size_t j = i + 1; j < pairs.size(); ++j) {
      if (korvel::testing::compare_data(tree, pairs[i].key, tree, pairs[j].key, true).empty()) {
        return true;
      }
    }
  }
  return false;
}

bool holds_known_fault(const korvel::tree::Tree& tree) {
  using korvel::tree::NodeKind;
  std::vector<korvel::tree::NodeId> stack{tree.root()};
  while (!stack.empty()) {
    korvel::tree::NodeId n = stack.back();
    stack.pop_back();
    if (tree.kind(n) == NodeKind::Sequence) {
      for (korvel::tree::NodeId item : tree.items(n)) stack.push_back(item);
    } else if (tree.kind(n) == NodeKind::Mapping) {
      if (holds_keys_equal_in_data(tree, n)) return true;
      for (const korvel::tree::Pair& p : tree.pairs(n)) {
        stack.push_back(p.key);
        stack.push_back(p.value);
      }
    }
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  korvel::tree::LoadOptions options = korvel::testing::load_options();
  options.allow_duplicate_keys = false;
  auto trees = korvel::tree::build_documents(text, options);
  if (!trees.ok()) return 0;
  for (const korvel::tree::Tree& tree : trees.value()) {
    if (tree.root() == korvel::tree::kNoNode || holds_known_fault(tree)) continue;
    for (size_t set = 0; set < kOptionSets; ++set) {
      EmitOptions options = option_set(set);
      std::string problem = korvel::testing::round_trip(tree, tree.root(), options);
      // The emitter fails only on a tree deeper than its limit.
      if (!problem.empty() && !problem.starts_with("emit failed")) {
        std::fprintf(stderr, "round trip (option set %zu): %s\n", set, problem.c_str());
        std::abort();
      }
    }
  }
  return 0;
}
