// Comparing two trees by data, not presentation, and the emitter round
// trip built on it; shared by the emitter tests and the fuzz targets.
//
// Scalars compare by resolved value under the core schema (untagged plain)
// or by text (other styles, tagged scalars, and mapping keys, which are read
// by their text in every style); then anchors, tags in their expanded form,
// aliases by name, mapping order (after the ordering `sort_keys` applies)
// and collection kinds. Styles, flow/block form, chomping and comments are
// not compared: the emitter may change them wherever the stored form would
// not read back, and they carry no data.
#pragma once

#include <algorithm>
#include <cmath>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "korvel/emit/emitter.h"
#include "korvel/schema/resolve.h"
#include "korvel/tree/build.h"
#include "korvel/tree/tag.h"

namespace korvel::testing {

using korvel::ScalarStyle;
using korvel::emit::EmitOptions;
using korvel::schema::ScalarValue;
using korvel::tree::NodeId;
using korvel::tree::NodeKind;
using korvel::tree::Pair;
using korvel::tree::Tree;

inline std::string expanded_tag(const Tree& t, NodeId n) {
  auto tag = t.tag(n);
  if (!tag) return {};
  if (tag->handle == "!!")
    return std::string(korvel::tree::kStandardTagPrefix) + std::string(tag->suffix);
  return std::string(tag->handle) + std::string(tag->suffix);
}

// A scalar's data: its resolved value for untagged plain scalars, else its
// text. Null roots and plain scalars that resolve to null compare equal.
inline std::string scalar_data(const Tree& t, NodeId n) {
  // A tagged node's data is its text; a Null node's is "null".
  if (t.kind(n) == NodeKind::Null) return t.tag(n) ? "Snull" : "N";
  std::string_view text = t.scalar_text(n);
  if (t.style(n) != ScalarStyle::Plain || t.tag(n)) return "S" + std::string(text);
  ScalarValue v = korvel::schema::resolve_builtin(korvel::schema::BuiltinSchema::Core, text);
  switch (v.kind) {
    case ScalarValue::Kind::Null:
      return "N";
    case ScalarValue::Kind::Bool:
      return v.boolean ? "T" : "F";
    case ScalarValue::Kind::Int:
      return "I" + std::to_string(v.integer);
    case ScalarValue::Kind::BigInt:
      return "I" + std::to_string(v.base) + ":" + v.digits;
    case ScalarValue::Kind::Float: {
      if (std::isnan(v.real)) return "Fnan";
      std::ostringstream s;
      s.precision(17);
      s << v.real;
      return "F" + s.str();
    }
    case ScalarValue::Kind::Str:
      return "S" + std::string(text);
  }
  return "?";
}

// A plain scalar without tag whose text holds a null, boolean or number
// inside white space that resolution ignores (" 1", "\u00a0").
inline bool hides_value_in_space(const Tree& t, NodeId n) {
  if (t.kind(n) != NodeKind::Scalar || t.style(n) != ScalarStyle::Plain || t.tag(n)) return false;
  std::string_view text = t.scalar_text(n);
  return scalar_data(t, n)[0] != 'S' && korvel::schema::trim_unicode_space(text) != text;
}

inline std::string_view sort_text(const Tree& t, const Pair& p) {
  return t.kind(p.key) == NodeKind::Scalar ? t.scalar_text(p.key) : std::string_view();
}

// For each alias, the node it stands for: the latest definition of its
// anchor before it in document order.
inline std::unordered_map<NodeId, NodeId> alias_targets(const Tree& t, NodeId root) {
  std::unordered_map<NodeId, NodeId> targets;
  std::unordered_map<std::string_view, NodeId> latest;
  std::vector<NodeId> stack{root};
  while (!stack.empty()) {
    NodeId n = stack.back();
    stack.pop_back();
    if (t.kind(n) == NodeKind::Alias) {
      if (auto it = latest.find(t.alias_name(n)); it != latest.end()) targets[n] = it->second;
      continue;
    }
    if (auto a = t.anchor(n)) latest[*a] = n;
    if (t.kind(n) == NodeKind::Sequence) {
      auto items = t.items(n);
      for (size_t i = items.size(); i-- > 0;) stack.push_back(items[i]);
    } else if (t.kind(n) == NodeKind::Mapping) {
      auto pairs = t.pairs(n);
      for (size_t i = pairs.size(); i-- > 0;) {
        stack.push_back(pairs[i].value);
        stack.push_back(pairs[i].key);
      }
    }
  }
  return targets;
}

// A mapping key's data: keys are read by their text, whatever their style.
inline std::string key_data(const Tree& t, NodeId n) {
  if (t.kind(n) == NodeKind::Null) return "N";
  return "S" + std::string(t.scalar_text(n));
}

// Returns an empty string when equal, else where and how they differ. With
// `sorted`, aliases are compared by what they stand for (sorting may move an
// anchor to another occurrence of the same node) and anchors are ignored;
// otherwise anchors and alias names must match where they stand. `keys`:
// the two roots are mapping keys.
inline std::string compare_data(const Tree& a, NodeId ra, const Tree& b, NodeId rb, bool sorted,
                                bool keys = false) {
  struct Item {
    NodeId x, y;
    std::string path;
    bool key = false;
  };
  std::unordered_map<NodeId, NodeId> targets_a, targets_b;
  // Mappings of `a` written in flow form (their own style or an ancestor's)
  // keep their order under sorting, as do those inside a mapping key (the
  // order is part of the key); an alias does not change where its target is
  // written.
  std::unordered_set<NodeId> flow_written;
  if (sorted) {
    targets_a = alias_targets(a, ra);
    targets_b = alias_targets(b, rb);
    std::vector<std::pair<NodeId, bool>> walk{{ra, false}};
    while (!walk.empty()) {
      auto [n, parent_flow] = walk.back();
      walk.pop_back();
      if (!a.is_collection(n)) continue;
      bool flow = parent_flow || a.flow_style(n);
      if (flow) flow_written.insert(n);
      if (a.kind(n) == NodeKind::Sequence) {
        for (NodeId i : a.items(n)) walk.push_back({i, flow});
      } else {
        for (const Pair& p : a.pairs(n)) {
          walk.push_back({p.key, true});
          walk.push_back({p.value, flow});
        }
      }
    }
  }
  std::set<std::pair<NodeId, NodeId>> expanded;
  std::vector<Item> stack{{ra, rb, "$", keys}};
  while (!stack.empty()) {
    Item it = std::move(stack.back());
    stack.pop_back();
    if (sorted) {
      bool via_alias = false;
      if (auto t = targets_a.find(it.x); t != targets_a.end()) it.x = t->second, via_alias = true;
      if (auto t = targets_b.find(it.y); t != targets_b.end()) it.y = t->second, via_alias = true;
      // Each pair of nodes reached through an alias is compared once
      // (recursive and heavily shared structures stay finite).
      if (via_alias && !expanded.insert({it.x, it.y}).second) continue;
    }
    NodeKind ka = a.kind(it.x), kb = b.kind(it.y);
    bool scalar_a = ka == NodeKind::Scalar || ka == NodeKind::Null;
    bool scalar_b = kb == NodeKind::Scalar || kb == NodeKind::Null;
    if (!sorted && a.anchor(it.x).value_or("") != b.anchor(it.y).value_or("")) {
      return it.path + ": anchor";
    }
    if (ka != NodeKind::Alias && expanded_tag(a, it.x) != expanded_tag(b, it.y)) {
      return it.path + ": tag " + expanded_tag(a, it.x) + " vs " + expanded_tag(b, it.y);
    }
    if (scalar_a && scalar_b) {
      std::string da = it.key ? key_data(a, it.x) : scalar_data(a, it.x);
      std::string db = it.key ? key_data(b, it.y) : scalar_data(b, it.y);
      if (da != db) return it.path + ": scalar [" + da + "] vs [" + db + "]";
      continue;
    }
    if (ka != kb) return it.path + ": kind";
    if (ka == NodeKind::Alias) {
      if (a.alias_name(it.x) != b.alias_name(it.y)) return it.path + ": alias";
      continue;
    }
    if (a.size(it.x) != b.size(it.y)) return it.path + ": size";
    if (ka == NodeKind::Sequence) {
      for (size_t i = 0; i < a.size(it.x); ++i) {
        stack.push_back(
            {a.items(it.x)[i], b.items(it.y)[i], it.path + "[" + std::to_string(i) + "]"});
      }
      continue;
    }
    std::vector<Pair> pa(a.pairs(it.x).begin(), a.pairs(it.x).end());
    if (sorted && !flow_written.contains(it.x)) {
      std::stable_sort(pa.begin(), pa.end(), [&](const Pair& p, const Pair& q) {
        return sort_text(a, p) < sort_text(a, q);
      });
    }
    for (size_t i = 0; i < pa.size(); ++i) {
      Pair pb = b.pairs(it.y)[i];
      std::string p = it.path + "{" + std::to_string(i) + "}";
      stack.push_back({pa[i].key, pb.key, p + ".key", true});
      stack.push_back({pa[i].value, pb.value, p + ".value"});
    }
  }
  return {};
}

inline korvel::tree::LoadOptions load_options() {
  korvel::tree::LoadOptions o;
  o.resolve_merges = false;  // compare the text's own structure
  o.allow_duplicate_keys = true;
  return o;
}

// Emits `root`, reads the text back and compares. Empty on success.
inline std::string round_trip(const Tree& tree, NodeId root, const EmitOptions& options) {
  auto emitted = korvel::emit::emit_document(tree, root, options);
  if (!emitted.ok()) return "emit failed: " + emitted.error().text();
  auto again = korvel::tree::build_document(emitted.value(), load_options());
  if (!again.ok())
    return "re-read failed: " + again.error().parser_error.describe() + "\n--- emitted:\n" +
           emitted.value();
  std::string diff =
      compare_data(tree, root, again.value(), again.value().root(), options.sort_keys);
  if (!diff.empty()) return diff + "\n--- emitted:\n" + emitted.value();
  return {};
}

}  // namespace korvel::testing
