#include "korvel/tree/equality.h"

#include <utility>
#include <variant>
#include <vector>

#include "tree/hash.h"

namespace korvel::tree {

using detail::hash_bytes;
using detail::hash_combine;
using detail::mix64;

namespace {

// Key matching compares keys with a nested equality; below this nesting of
// keys inside keys, mappings are compared entry by entry in order instead.
constexpr int kMaxKeyNesting = 32;

// Only style, chomping and text are compared here; metadata is left to metas_equal.
bool scalar_fields_equal(const Tree& ta, NodeId a, const Tree& tb, NodeId b) {
  const NodeRecord& x = ta.record(a);
  const NodeRecord& y = tb.record(b);
  return x.style == y.style && x.chomping == y.chomping && x.text.view() == y.text.view();
}

// Everything but the children: variant, metadata, scalar fields, alias name,
// flow flag and child count.
bool shallow_equal(const Tree& ta, NodeId a, const Tree& tb, NodeId b) {
  const NodeRecord& x = ta.record(a);
  const NodeRecord& y = tb.record(b);
  // Differing kinds fail at once, so every case below compares two nodes of the same kind.
  if (x.kind != y.kind) return false;
  switch (x.kind) {
    case NodeKind::Alias:
      // An alias is compared by its name only; its metadata is ignored, as in leaf_hash.
      return x.text.view() == y.text.view();
    case NodeKind::Scalar:
      return scalar_fields_equal(ta, a, tb, b) && metas_equal(ta, a, tb, b);
    case NodeKind::Null:
      return metas_equal(ta, a, tb, b);
    case NodeKind::Mapping:
    case NodeKind::Sequence:
      // Only the flow bit of the flags is compared. Equal child counts are what let equal_impl
      // index the second node's children with the first node's positions.
      return ((x.flags ^ y.flags) & NodeRecord::kFlow) == 0 &&
             x.children.count == y.children.count && metas_equal(ta, a, tb, b);
  }
  return false;
}

// Declared ahead because find_equal_key and equal_impl call each other.
bool equal_impl(const Tree& ta, NodeId a, const Tree& tb, NodeId b, int key_depth);

// Position in mapping `map` of `tb` of a key equal to `key` of `ta`.
std::optional<size_t> find_equal_key(const Tree& tb, NodeId map, const Tree& ta, NodeId key,
                                     int key_depth) {
  NodeKind k = ta.kind(key);
  if (k == NodeKind::Scalar || k == NodeKind::Alias || k == NodeKind::Null) {
    // A Scalar key looked up in a mapping of at least kIndexThreshold pairs uses the index of tb;
    // every other Scalar, Alias or Null key is found by a linear shallow_equal scan.
    if (k == NodeKind::Scalar && tb.size(map) >= Tree::kIndexThreshold) {
      return tb.find_key(map, ta, key);
    }
    std::span<const Pair> ps = tb.pairs(map);
    for (size_t i = 0; i < ps.size(); ++i) {
      if (shallow_equal(tb, ps[i].key, ta, key)) return i;
    }
    return std::nullopt;
  }
  // A collection key is hashed once per lookup. Each candidate must pass the cheap shallow check,
  // then match the hash, before the full comparison runs.
  uint64_t h = node_hash(ta, key);
  std::span<const Pair> ps = tb.pairs(map);
  for (size_t i = 0; i < ps.size(); ++i) {
    NodeId candidate = tb.pairs(map)[i].key;
    if (tb.kind(candidate) != k || !shallow_equal(tb, candidate, ta, key)) continue;
    if (node_hash(tb, candidate) != h) continue;
    // The caller has already raised key_depth, so each level of keys nested in keys adds one.
    if (equal_impl(tb, candidate, ta, key, key_depth)) return i;
  }
  return std::nullopt;
}

bool equal_impl(const Tree& ta, NodeId a, const Tree& tb, NodeId b, int key_depth) {
  // An explicit stack means that deep values never recurse. Only keys inside keys recurse, through
  // find_equal_key, and kMaxKeyNesting bounds that.
  std::vector<std::pair<NodeId, NodeId>> stack{{a, b}};
  while (!stack.empty()) {
    auto [x, y] = stack.back();
    stack.pop_back();
    // After this check, both nodes have the same kind and child count, so ys[i] below is in range
    // whenever xs[i] is.
    if (!shallow_equal(ta, x, tb, y)) return false;
    NodeKind kind = ta.kind(x);
    if (kind == NodeKind::Sequence) {
      std::span<const NodeId> xs = ta.items(x);
      std::span<const NodeId> ys = tb.items(y);
      // Items are pushed in reverse so that they are popped and compared in order.
      for (size_t i = xs.size(); i-- > 0;) stack.emplace_back(xs[i], ys[i]);
    } else if (kind == NodeKind::Mapping) {
      std::span<const Pair> xs = ta.pairs(x);
      std::span<const Pair> ys = tb.pairs(y);
      // At the nesting limit, pairs are matched by position: two mappings nested this deep in keys
      // whose pairs come in different orders compare unequal.
      if (key_depth >= kMaxKeyNesting) {
        for (size_t i = xs.size(); i-- > 0;) {
          stack.emplace_back(xs[i].value, ys[i].value);
          stack.emplace_back(xs[i].key, ys[i].key);
        }
        continue;
      }
      for (size_t i = 0; i < xs.size(); ++i) {
        // Fast path: the same key at the same position (the common case for
        // copies).
        std::optional<size_t> j;
        NodeKind kk = ta.kind(xs[i].key);
        // The positional fast path is tried only for Scalar and Alias keys. When it fails, or for
        // Null and collection keys, the key is searched for anywhere in y.
        if ((kk == NodeKind::Scalar || kk == NodeKind::Alias) &&
            shallow_equal(ta, xs[i].key, tb, ys[i].key)) {
          j = i;
        } else {
          j = find_equal_key(tb, y, ta, xs[i].key, key_depth + 1);
        }
        if (!j) return false;
        // Only the values of matched pairs are pushed; the keys were already compared while
        // matching.
        stack.emplace_back(xs[i].value, tb.pairs(y)[*j].value);
      }
    }
  }
  return true;
}

uint64_t meta_hash(const Tree& tree, NodeId id) {
  // A node without metadata hashes to 0. The constants 3 and 5 separate standalone from inline
  // comments, and 7 marks an anchor, so that an anchor and a comment with the same text hash
  // differently.
  if (!tree.has_meta(id)) return 0;
  uint64_t h = 0x6d657461;
  if (auto c = tree.comment(id))
    h = hash_combine(hash_combine(h, hash_bytes(c->text)), c->standalone ? 3 : 5);
  if (auto a = tree.anchor(id)) h = hash_combine(hash_combine(h, 7), hash_bytes(*a));
  if (auto t = tree.tag(id)) {
    h = hash_combine(hash_combine(h, hash_bytes(t->handle)), hash_bytes(t->suffix));
  }
  return h;
}

uint64_t leaf_hash(const Tree& tree, NodeId id) {
  const NodeRecord& r = tree.record(id);
  // Seeding the hash with the kind keeps, for example, a Scalar apart from an Alias with the same
  // text.
  uint64_t h = mix64(static_cast<uint64_t>(r.kind) + 1);
  switch (r.kind) {
    case NodeKind::Scalar:
      h = hash_combine(h, hash_bytes(r.text.view()));
      // Style goes above chomping in the low byte: style 3 with chomping 1 gives 0x301.
      h = hash_combine(h,
                       (static_cast<uint64_t>(r.style) << 8) | static_cast<uint64_t>(r.chomping));
      return hash_combine(h, meta_hash(tree, id));
    case NodeKind::Alias:
      return hash_combine(h, hash_bytes(r.text.view()));
    default:
      return hash_combine(h, meta_hash(tree, id));
  }
}

}  // namespace

// Nodes with no metadata are equal here. Otherwise comment, anchor and tag must each match.
bool metas_equal(const Tree& ta, NodeId a, const Tree& tb, NodeId b) {
  bool ma = ta.has_meta(a);
  bool mb = tb.has_meta(b);
  if (!ma && !mb) return true;
  if (ma != mb) return false;
  return ta.comment(a) == tb.comment(b) && ta.anchor(a) == tb.anchor(b) && ta.tag(a) == tb.tag(b);
}

bool nodes_equal(const Tree& ta, NodeId a, const Tree& tb, NodeId b) {
  return equal_impl(ta, a, tb, b, 0);
}

bool same_mapping_key(const Tree& ta, NodeId a, const Tree& tb, NodeId b) {
  bool sa = ta.kind(a) == NodeKind::Scalar;
  bool sb = tb.kind(b) == NodeKind::Scalar;
  // When either side is a Scalar, both must be Scalars with the same text; style and metadata do
  // not count.
  if (sa || sb) return sa && sb && ta.scalar_text(a) == tb.scalar_text(b);
  return nodes_equal(ta, a, tb, b);
}

namespace {

// Each frame counts the children it has visited against total. A leaf child is hashed at once, and
// a collection child opens a new frame whose result is delivered when that frame finishes.
uint64_t hash_subtree(const Tree& tree, NodeId id) {
  if (!tree.is_collection(id)) return leaf_hash(tree, id);
  struct Frame {
    NodeId id;
    uint32_t next;
    uint32_t total;  // children to visit: items, or 2 per pair
    bool mapping;
    uint64_t acc;
    uint64_t key_hash;
  };
  auto open = [&](NodeId n) {
    bool mapping = tree.kind(n) == NodeKind::Mapping;
    return Frame{n, 0, tree.size(n) * (mapping ? 2u : 1u), mapping, 0, 0};
  };
  // Parity is read after next has been incremented. A key at next 0 arrives when next is 1, which
  // is odd, so it is stored as key_hash. Its value, at next 1, arrives when next is 2, so the pair
  // is added. A nested child is delivered later, but its parent's next is unchanged by then, so
  // the parity still holds.
  auto deliver = [](Frame& f, uint64_t h) {
    if (!f.mapping) {
      f.acc = hash_combine(f.acc, h);
    } else if (f.next % 2 == 1) {
      f.key_hash = h;
    } else {
      // Order-insensitive: pairs are summed.
      f.acc += mix64(hash_combine(f.key_hash, h));
    }
  };
  // The kind, flow flag, child count and metadata are combined with the children's accumulated
  // hash.
  auto finish = [&](const Frame& f) {
    uint64_t h = mix64(static_cast<uint64_t>(tree.kind(f.id)) + 1);
    h = hash_combine(h, tree.flow_style(f.id) ? 1 : 2);
    h = hash_combine(h, tree.size(f.id));
    h = hash_combine(h, meta_hash(tree, f.id));
    return hash_combine(h, f.acc);
  };

  std::vector<Frame> stack{open(id)};
  uint64_t result = 0;
  while (!stack.empty()) {
    Frame& f = stack.back();
    if (f.next < f.total) {
      NodeId child = f.mapping ? (f.next % 2 == 0 ? tree.pairs(f.id)[f.next / 2].key
                                                  : tree.pairs(f.id)[f.next / 2].value)
                               : tree.items(f.id)[f.next];
      ++f.next;
      // f is not touched after push_back, which may reallocate the stack; the loop re-reads the
      // top frame.
      if (tree.is_collection(child)) {
        stack.push_back(open(child));
      } else {
        deliver(f, leaf_hash(tree, child));
      }
      continue;
    }
    uint64_t h = finish(f);
    stack.pop_back();
    // The frame of the starting node finishes last, and its hash is the result.
    if (stack.empty()) {
      result = h;
    } else {
      deliver(stack.back(), h);
    }
  }
  return result;
}

}  // namespace

uint64_t node_hash(const Tree& tree, NodeId id) {
  // A non-collection node goes straight to leaf_hash inside hash_subtree.
  return hash_subtree(tree, id);
}

// ===========================================================================
// Debug rendering
// ===========================================================================

namespace {

void append_quoted(std::string& out, std::string_view text) {
  out.push_back('"');
  for (char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          static const char* hex = "0123456789abcdef";
          out += "\\u{";
          out.push_back(hex[(c >> 4) & 0xF]);
          out.push_back(hex[c & 0xF]);
          out += "}";
        } else {
          out.push_back(c);
        }
    }
  }
  out.push_back('"');
}

// Both tables are indexed by the enum's integer value, so their order must follow the enum's
// order.
constexpr const char* kStyleNames[] = {"Plain", "SingleQuoted", "DoubleQuoted", "Literal",
                                       "Folded"};
constexpr const char* kChompingNames[] = {"Strip", "Clip", "Keep"};

std::string render_meta(const Tree& tree, NodeId id) {
  // Each part starts with ", ", which lets a Null strip the first two characters.
  std::string out;
  if (auto c = tree.comment(id)) {
    out += ", comment: Comment { text: ";
    append_quoted(out, c->text);
    out += c->standalone ? ", standalone: true }" : ", standalone: false }";
  }
  if (auto a = tree.anchor(id)) {
    out += ", anchor: ";
    append_quoted(out, *a);
  }
  if (auto t = tree.tag(id)) {
    out += ", tag: Tag { handle: ";
    append_quoted(out, t->handle);
    out += ", suffix: ";
    append_quoted(out, t->suffix);
    out += " }";
  }
  return out;
}

}  // namespace

namespace {

std::string render_node(const Tree& tree, NodeId id) {
  // Work list of pending output: a node to render or a literal text.
  std::vector<std::variant<NodeId, std::string>> work{id};
  std::string out;
  while (!work.empty()) {
    auto item = std::move(work.back());
    work.pop_back();
    if (auto* text = std::get_if<std::string>(&item)) {
      out += *text;
      continue;
    }
    NodeId n = std::get<NodeId>(item);
    switch (tree.kind(n)) {
      case NodeKind::Scalar:
        out += "Scalar { value: ";
        append_quoted(out, tree.scalar_text(n));
        out += ", style: ";
        out += kStyleNames[static_cast<int>(tree.style(n))];
        out += ", chomping: ";
        out += kChompingNames[static_cast<int>(tree.chomping(n))];
        out += render_meta(tree, n);
        out += " }";
        break;
      case NodeKind::Null: {
        std::string meta = render_meta(tree, n);
        // A Null with metadata drops the leading ", " from the metadata text.
        out += meta.empty() ? "Null" : "Null { " + meta.substr(2) + " }";
        break;
      }
      case NodeKind::Alias:
        out += "Alias { name: ";
        append_quoted(out, tree.alias_name(n));
        out += " }";
        break;
      case NodeKind::Sequence: {
        out += "Sequence { items: [";
        work.emplace_back(std::string("], flow_style: ") + (tree.flow_style(n) ? "true" : "false") +
                          render_meta(tree, n) + " }");
        std::span<const NodeId> items = tree.items(n);
        for (size_t i = items.size(); i-- > 0;) {
          work.emplace_back(items[i]);
          if (i > 0) work.emplace_back(std::string(", "));
        }
        break;
      }
      case NodeKind::Mapping: {
        out += "Mapping { pairs: {";
        work.emplace_back(std::string("}, flow_style: ") + (tree.flow_style(n) ? "true" : "false") +
                          render_meta(tree, n) + " }");
        std::span<const Pair> pairs = tree.pairs(n);
        // Pushing value, ": ", key, then ", " leaves two pairs to pop as key0, ": ", value0, ", ",
        // key1, ": ", value1, and then the closing text.
        for (size_t i = pairs.size(); i-- > 0;) {
          work.emplace_back(pairs[i].value);
          work.emplace_back(std::string(": "));
          work.emplace_back(pairs[i].key);
          if (i > 0) work.emplace_back(std::string(", "));
        }
        break;
      }
    }
  }
  return out;
}

}  // namespace

std::string debug_render(const Tree& tree, NodeId id) {
  return render_node(tree, id);
}

}  // namespace korvel::tree
