// The node tree: one YAML document in memory.
//
// Design
// ------
// A `Tree` is a flat arena. Every node is a 40-byte trivially copyable
// `NodeRecord` in one vector, addressed by a `NodeId` (its index). Children
// are not linked: a collection owns a contiguous range in one of two pools,
// `items_` (sequence items, one NodeId each) or `pairs_` (mapping entries, a
// (key id, value id) `Pair` each). A range has spare capacity; inserting
// into a full range moves it to the end of its pool (amortised doubling), so
// insert/remove/move in the middle of a collection is one memmove of ids and
// index access is O(1). Rarely used metadata (comment, anchor, tag) lives in a
// side vector of `MetaRecord`s; a node without metadata stores no record.
//
// Texts are `TextRef`s: a pointer, a length and the slot of the owner that
// keeps the bytes alive (`owners_`, a short list of shared buffers: the
// source text of the document and the tree's own append-only chunks where
// decoded scalars, comments and edited texts are stored). A scalar that
// needed no decoding points straight into the source text. Owners are only
// ever added, so every view handed out stays valid while the tree (or any
// copy of it) lives.
//
// Copying a `Tree` (a transaction snapshot) therefore copies five vectors of
// trivially copyable records plus a handful of shared pointers; no text is
// copied. Nodes detached by edits stay in the arena as garbage until
// `compacted()` is called.
//
// Worked example: «web: [a, 'b']  # hosts» becomes
//
//     nodes_:  0 Mapping{pairs 0..1, block}   range [0, 15)
//              1 Scalar "web" Plain           range [0, 3)
//              2 Sequence{items 0..2, flow}   range [5, 15)
//              3 Scalar "a" Plain             range [6, 7)
//              4 Scalar "b" SingleQuoted      range [9, 12), meta 0
//     pairs_:  {1, 2}
//     items_:  3, 4
//     metas_:  0 {comment "hosts", inline}
//     root_ = 0
//
// and "web" and "a" are views into the source, not copies.
//
// Key lookup by scalar text is a linear scan on small mappings and, from
// `kIndexThreshold` pairs up, goes through a per-mapping hash index built on
// first use and kept up to date by the mutators (O(1) on average).
//
// Contracts: ids passed in must be nodes of this tree; positions must be in
// range (an insert position may equal the size); a node should hang at one
// place only (insert copies, via `copy_from`, to reuse a subtree). New nodes
// are detached until inserted or made root; removed nodes become garbage.
// Spans from `items`/`pairs` and the `record` reference are invalidated by
// any non-const call; texts (string views) stay valid while the tree lives.
//
// Thread safety: const member functions may run concurrently with each other
// (the lazy key index is built under a lock); any non-const call needs
// exclusive access to the tree.
//
// Iteration: nothing in this layer recurses per nesting level; deep copies,
// equality, hashing and range clearing use explicit stacks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "korvel/style.h"
#include "korvel/tree/shared_text.h"
#include "korvel/tree/tag.h"

namespace korvel::tree {

using NodeId = uint32_t;
inline constexpr NodeId kNoNode = 0xFFFFFFFFu;

/// The five node variants, in their interface order.
enum class NodeKind : uint8_t { Scalar, Mapping, Sequence, Null, Alias };

/// Half-open byte range [start, end) into the UTF-8 source text.
struct SourceRange {
  uint64_t start = 0;
  uint64_t end = 0;
  friend bool operator==(const SourceRange&, const SourceRange&) = default;
};

/// One mapping entry.
struct Pair {
  NodeId key = kNoNode;
  NodeId value = kNoNode;
  friend bool operator==(const Pair&, const Pair&) = default;
};

/// A text stored in a tree. `owner` indexes the tree's owner list (0 = the
/// bytes need no owner: empty or static text).
struct TextRef {
  const char* data = "";
  uint32_t size = 0;
  uint32_t owner = 0;
  std::string_view view() const { return {data, size}; }
};

/// A node's comment: body without "#", trimmed; `standalone` is true for a
/// comment on its own line before the node, false for one after it.
struct CommentView {
  std::string_view text;
  bool standalone = true;
  friend bool operator==(const CommentView&, const CommentView&) = default;
};

/// A node's explicit tag as (handle, suffix). A standard "!!" tag is stored
/// with the handle "!!" (the builder rewrites "tag:yaml.org,2002:").
struct TagView {
  std::string_view handle;
  std::string_view suffix;
  /// The text form ("!!str", "!foo", "!<x>", ...), see tag.h.
  std::string text() const { return tag_text(handle, suffix); }
  friend bool operator==(const TagView&, const TagView&) = default;
};

/// All metadata of a node at once (views into the tree).
struct NodeMetaView {
  std::optional<CommentView> comment;
  std::optional<std::string_view> anchor;
  std::optional<TagView> tag;
  std::optional<SourceRange> source_range;
};

/// The text of a pair whose key a later pair of the same mapping repeated
/// (duplicate keys allowed, or null-like keys). The build keeps one pair for
/// such a key, at the first occurrence's position, made of the last
/// occurrence's key and value (the one whose value reads return), and
/// records the text of every earlier occurrence: an edit that removes the
/// pair, or renames its key, removes that text too, or it would bring an
/// earlier value back.
struct OverriddenPair {
  NodeId key = kNoNode;  ///< the key of the pair that holds the entry
  /// From the occurrence's key to the end of its value; absent when either
  /// has no range (an alias).
  std::optional<SourceRange> range;
};

/// The record of one node. Trivially copyable so that a snapshot is a memcpy.
struct NodeRecord {
  static constexpr uint8_t kFlow = 1;
  static constexpr uint8_t kHasRange = 2;

  struct Children {
    uint32_t begin;
    uint32_t count;
    uint32_t capacity;
    uint32_t unused;
  };

  NodeKind kind = NodeKind::Null;
  ScalarStyle style = ScalarStyle::Plain;
  Chomping chomping = Chomping::Clip;
  uint8_t flags = 0;
  uint32_t meta = kNoNode;  ///< index into the meta records, kNoNode when none
  union {
    TextRef text;       ///< Scalar value, Alias name
    Children children;  ///< Mapping pairs / Sequence items
  };
  uint64_t range_start = 0;
  uint64_t range_end = 0;

  NodeRecord() : text() {}
};
static_assert(std::is_trivially_copyable_v<NodeRecord>);
static_assert(sizeof(NodeRecord) == 40);

/// Comment, anchor and tag of a node that has any of them.
struct MetaRecord {
  static constexpr uint8_t kHasComment = 1;
  static constexpr uint8_t kStandalone = 2;
  static constexpr uint8_t kHasAnchor = 4;
  static constexpr uint8_t kHasTag = 8;

  TextRef comment;
  TextRef anchor;
  TextRef tag_handle;
  TextRef tag_suffix;
  uint8_t flags = 0;
};
static_assert(std::is_trivially_copyable_v<MetaRecord>);

/// How `copy_from` treats source ranges of the copy.
enum class CopyRanges : uint8_t {
  Keep,              ///< copy every range as is
  ClearAll,          ///< no node of the copy has a range
  ClearValuesItems,  ///< the copied root, mapping values and sequence items lose
                     ///< their ranges; keys nested in copied mappings keep theirs
};

class KeyIndexCache;

class Tree {
 public:
  /// Mappings with at least this many pairs get a hash index for key lookup.
  static constexpr uint32_t kIndexThreshold = 16;

  Tree();
  ~Tree();
  /// Snapshot copy: node, child and meta records are copied, texts shared.
  Tree(const Tree& other);
  Tree& operator=(const Tree& other);
  Tree(Tree&& other) noexcept;
  Tree& operator=(Tree&& other) noexcept;

  // ---- whole tree -------------------------------------------------------

  /// False when no Scalar with the text "<<" (any style) was ever made in,
  /// or copied into, this tree (garbage included): the tree then holds no
  /// merge key (merge.h), and readers that resolve merge keys can take it as
  /// it is without walking it. True says only that one may exist.
  bool may_hold_merge_key() const { return may_hold_merge_key_; }
  /// What the build found while reading the source: an upper bound on the
  /// depth of the tree's deepest node (the root is at depth 0), the deepest
  /// nesting of collections it opened. Absent when unknown (trees not fresh
  /// from `build_document(s)`, or changed since, as by merge-key resolution).
  /// Only valid for the tree exactly as built.
  std::optional<uint64_t> built_depth_bound() const { return built_depth_bound_; }
  void set_built_depth_bound(std::optional<uint64_t> bound) { built_depth_bound_ = bound; }

  /// The root node, kNoNode for a tree that has none yet.
  NodeId root() const { return root_; }
  void set_root(NodeId id) { root_ = id; }
  /// Number of node records, garbage included.
  size_t node_count() const { return nodes_.size(); }
  /// A copy holding only the nodes reachable from the root.
  [[nodiscard]] Tree compacted() const;
  /// Keeps `owner` alive as long as this tree; returns its owner slot. Used
  /// to register the source text so that scalars can point into it.
  uint32_t add_owner(std::shared_ptr<const void> owner);
  /// Reserves room for about `nodes` nodes (builders pre-size from an estimate).
  void reserve(size_t nodes);

  // ---- texts ------------------------------------------------------------

  /// Copies `text` into the tree's own storage.
  TextRef intern(std::string_view text);
  /// Shares `text`'s bytes (no copy); registers its owner if needed.
  TextRef share(const SharedText& text);
  /// A shared text for a stored text (shares the owner, no copy).
  SharedText shared(const TextRef& ref) const;

  // ---- reading ----------------------------------------------------------

  const NodeRecord& record(NodeId id) const { return nodes_[id]; }
  NodeKind kind(NodeId id) const { return nodes_[id].kind; }
  /// Scalar value (decoded text). Also the name of an Alias.
  std::string_view scalar_text(NodeId id) const { return nodes_[id].text.view(); }
  SharedText scalar_shared_text(NodeId id) const { return shared(nodes_[id].text); }
  std::string_view alias_name(NodeId id) const { return nodes_[id].text.view(); }
  ScalarStyle style(NodeId id) const { return nodes_[id].style; }
  Chomping chomping(NodeId id) const { return nodes_[id].chomping; }
  bool flow_style(NodeId id) const { return (nodes_[id].flags & NodeRecord::kFlow) != 0; }
  bool is_collection(NodeId id) const {
    return nodes_[id].kind == NodeKind::Mapping || nodes_[id].kind == NodeKind::Sequence;
  }
  /// Number of items of a Sequence or pairs of a Mapping; 0 for other kinds.
  uint32_t size(NodeId id) const { return is_collection(id) ? nodes_[id].children.count : 0; }
  /// Items of a Sequence in order. Invalidated by any mutation.
  std::span<const NodeId> items(NodeId seq) const {
    const auto& c = nodes_[seq].children;
    return {items_.data() + c.begin, c.count};
  }
  /// Pairs of a Mapping in order. Invalidated by any mutation.
  std::span<const Pair> pairs(NodeId map) const {
    const auto& c = nodes_[map].children;
    return {pairs_.data() + c.begin, c.count};
  }

  // ---- metadata ---------------------------------------------------------

  /// True when the node has a comment, anchor or tag.
  bool has_meta(NodeId id) const {
    return nodes_[id].meta != kNoNode && metas_[nodes_[id].meta].flags != 0;
  }
  std::optional<CommentView> comment(NodeId id) const;
  std::optional<std::string_view> anchor(NodeId id) const;
  NodeMetaView meta(NodeId id) const {
    return NodeMetaView{comment(id), anchor(id), tag(id), source_range(id)};
  }
  std::optional<TagView> tag(NodeId id) const;
  std::optional<SourceRange> source_range(NodeId id) const {
    const NodeRecord& r = nodes_[id];
    if (!(r.flags & NodeRecord::kHasRange)) return std::nullopt;
    return SourceRange{r.range_start, r.range_end};
  }

  /// Setters copy the texts into the tree. On an Alias they do nothing: an
  /// alias carries no metadata.
  void set_comment(NodeId id, std::optional<CommentView> comment);
  void set_anchor(NodeId id, std::optional<std::string_view> anchor);
  void set_tag(NodeId id, std::optional<TagView> tag);
  /// Variants that store already-made TextRefs of this tree (no copy).
  void set_comment_ref(NodeId id, TextRef text, bool standalone);
  void set_anchor_ref(NodeId id, TextRef anchor);
  void set_tag_ref(NodeId id, TextRef handle, TextRef suffix);
  void set_source_range(NodeId id, std::optional<SourceRange> range) {
    NodeRecord& r = nodes_[id];
    if (!range) {
      r.flags &= ~NodeRecord::kHasRange;
      return;
    }
    r.flags |= NodeRecord::kHasRange;
    r.range_start = range->start;
    r.range_end = range->end;
  }
  /// Gives `dst` the comment, anchor and tag of `src_id` in `src` (which may
  /// be this tree), replacing its own; the source range is not touched.
  void copy_meta(NodeId dst, const Tree& src, NodeId src_id);
  /// Removes the source range of `id` and of nodes below it. With
  /// `CopyRanges::ClearValuesItems` keys of nested mappings keep theirs.
  void clear_source_ranges(NodeId id, CopyRanges mode = CopyRanges::ClearAll);

  // ---- making nodes (detached until inserted or made root) --------------

  NodeId add_scalar(std::string_view text, ScalarStyle style = ScalarStyle::Plain,
                    Chomping chomping = Chomping::Clip);
  NodeId add_scalar(const SharedText& text, ScalarStyle style = ScalarStyle::Plain,
                    Chomping chomping = Chomping::Clip);
  NodeId add_scalar_ref(TextRef text, ScalarStyle style, Chomping chomping);
  NodeId add_mapping(bool flow = false);
  NodeId add_sequence(bool flow = false);
  NodeId add_null();
  NodeId add_alias(std::string_view name);
  NodeId add_alias_ref(TextRef name);

  void set_scalar_text(NodeId id, std::string_view text);
  void set_scalar_text(NodeId id, const SharedText& text);
  void set_style(NodeId id, ScalarStyle style) { nodes_[id].style = style; }
  void set_chomping(NodeId id, Chomping chomping) { nodes_[id].chomping = chomping; }
  void set_flow_style(NodeId id, bool flow);

  // ---- sequences --------------------------------------------------------

  void append_item(NodeId seq, NodeId item);
  /// Inserts before position `pos` (pos == size appends).
  void insert_item(NodeId seq, size_t pos, NodeId item);
  void replace_item(NodeId seq, size_t pos, NodeId item);
  void remove_item(NodeId seq, size_t pos);
  /// Replaces all items (bulk build, reorder).
  void set_items(NodeId seq, std::span<const NodeId> items);

  // ---- mappings ---------------------------------------------------------

  void append_pair(NodeId map, NodeId key, NodeId value);
  void insert_pair(NodeId map, size_t pos, NodeId key, NodeId value);
  void replace_value(NodeId map, size_t pos, NodeId value);
  void replace_key(NodeId map, size_t pos, NodeId key);
  void remove_pair(NodeId map, size_t pos);
  /// Replaces all pairs (bulk build, reorder).
  void set_pairs(NodeId map, std::span<const Pair> pairs);

  /// Position of the first pair whose key is a Scalar with text `text`
  /// (any style, tag or comment). O(1) on average for indexed mappings.
  std::optional<size_t> find_key_text(NodeId map, std::string_view text) const;
  /// Whether a key of `map` is not a Scalar (O(1) for indexed mappings).
  bool has_non_scalar_key(NodeId map) const;
  /// Position of the pair whose key equals the Plain Scalar `text` with
  /// chomping Clip and no metadata, under node equality (equality.h).
  std::optional<size_t> find_plain_key(NodeId map, std::string_view text) const;
  /// Position of the pair whose key equals node `probe` of `probe_tree`
  /// (which may be this tree) under node equality.
  std::optional<size_t> find_key(NodeId map, const Tree& probe_tree, NodeId probe) const;

  // ---- pairs a repeated key overrode ------------------------------------

  /// The overridden pairs the build recorded, mapping by mapping in the
  /// order their mappings ended. Records keep naming their key after edits;
  /// only those whose key still holds its entry describe the text.
  std::span<const OverriddenPair> overridden_pairs() const { return overridden_; }
  void add_overridden_pair(const OverriddenPair& pair) { overridden_.push_back(pair); }
  /// The records, for moving their ranges onto a new text.
  std::span<OverriddenPair> mutable_overridden_pairs() { return overridden_; }

  // ---- copying ----------------------------------------------------------

  /// Deep-copies the subtree `id` of `src` (which may be this tree) into this
  /// tree, metadata included; returns the new node, detached. Texts are shared.
  NodeId copy_from(const Tree& src, NodeId id, CopyRanges ranges = CopyRanges::Keep);

 private:
  friend class KeyIndexCache;

  NodeId push_node(NodeKind kind) {
    nodes_.emplace_back();
    nodes_.back().kind = kind;
    return static_cast<NodeId>(nodes_.size() - 1);
  }
  // PERF: one length test per scalar; the bytes only for two-byte texts.
  void note_text(TextRef text) {
    if (text.size == 2 && text.data[0] == '<' && text.data[1] == '<') may_hold_merge_key_ = true;
  }
  MetaRecord& meta_for_write(NodeId id);
  uint32_t map_owner(const Tree& src, uint32_t owner, std::vector<uint32_t>& owner_map);
  TextRef import_text(const Tree& src, TextRef ref, std::vector<uint32_t>& owner_map);
  // Child ranges.
  void grow_items(NodeId seq, uint32_t min_capacity);
  void grow_pairs(NodeId map, uint32_t min_capacity);
  // Key index maintenance.
  void index_drop(NodeId map);
  void index_after_insert(NodeId map, size_t pos);
  void index_before_remove(NodeId map, size_t pos);

  std::vector<NodeRecord> nodes_;
  std::vector<NodeId> items_;
  std::vector<Pair> pairs_;
  std::vector<MetaRecord> metas_;
  std::vector<OverriddenPair> overridden_;           // almost always empty
  std::vector<std::shared_ptr<const void>> owners_;  // slot 0 is always null
  NodeId root_ = kNoNode;
  bool may_hold_merge_key_ = false;
  std::optional<uint64_t> built_depth_bound_;

  // Append-only text chunk of this tree. A copy of the tree never appends to
  // a chunk it did not create (it may share the bytes already written).
  char* chunk_ = nullptr;
  size_t chunk_used_ = 0;
  size_t chunk_capacity_ = 0;
  uint32_t chunk_owner_ = 0;

  // Lazy per-mapping key indexes; never copied. Null only in a moved-from
  // tree, which then looks keys up linearly.
  mutable std::unique_ptr<KeyIndexCache> index_;
};

/// Some node (garbage included) is a literal or folded scalar with "keep"
/// chomping, which takes in the blank lines that follow it: text written or
/// removed just before blank lines may change its value. Walks the tree.
bool holds_keep_block_scalar(const Tree& tree);

}  // namespace korvel::tree
