/*
 * Stores a YAML document tree in flat arrays: node records, shared pools of sequence items and
 * mapping pairs that each collection addresses as a begin/count/capacity range, and metadata
 * records made on first write. Texts are TextRefs into buffers that owners_ keeps alive: 64 KiB
 * chunks that intern fills, or buffers shared from callers, with slot 0 standing for no owner.
 * Mappings of at least kIndexThreshold pairs get a hash index of their scalar keys, built by
 * KeyIndexCache on first lookup and then kept in step by each pair edit, or dropped. copy_from
 * deep-copies a subtree from this or another tree and remaps owner slots; compacted uses it to
 * rebuild only what the root reaches.
 */
#include "korvel/tree/tree.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>

#include "korvel/tree/equality.h"
#include "tree/hash.h"
#include "tree/key_index.h"

namespace korvel::tree {

using detail::hash_bytes;
using detail::KeyIndex;

namespace {

constexpr uint8_t kIsKey = 4;  // NodeRecord flag: the node was made a mapping key
// Size of each shared buffer that intern packs short texts into; a text at least this long gets a
// buffer of its own.
constexpr size_t kChunkSize = 64 * 1024;

// The records of `src` whose keys `copy` (a copy of src's root, so of the
// same shape) still holds, naming the copied keys.
std::vector<OverriddenPair> carried_overridden_pairs(const Tree& src,
                                                     std::span<const OverriddenPair> records,
                                                     const Tree& copy) {
  // Walks both trees side by side: since the copy has the same shape, child i of a source
  // collection is copied as child i of its counterpart.
  std::unordered_map<NodeId, NodeId> copied_keys;
  std::vector<std::pair<NodeId, NodeId>> stack{{src.root(), copy.root()}};
  while (!stack.empty()) {
    const auto [from, to] = stack.back();
    stack.pop_back();
    if (src.kind(from) == NodeKind::Mapping) {
      const auto pairs = src.pairs(from);
      const auto copied = copy.pairs(to);
      for (size_t i = 0; i < pairs.size(); ++i) {
        copied_keys.emplace(pairs[i].key, copied[i].key);
        stack.push_back({pairs[i].key, copied[i].key});
        stack.push_back({pairs[i].value, copied[i].value});
      }
    } else if (src.kind(from) == NodeKind::Sequence) {
      const auto items = src.items(from);
      const auto copied = copy.items(to);
      for (size_t i = 0; i < items.size(); ++i) stack.push_back({items[i], copied[i]});
    }
  }
  std::vector<OverriddenPair> carried;
  // A record whose key is not reachable from src's root finds no entry and is dropped.
  for (const OverriddenPair& record : records) {
    if (auto it = copied_keys.find(record.key); it != copied_keys.end()) {
      carried.push_back(OverriddenPair{it->second, record.range});
    }
  }
  return carried;
}

}  // namespace

// ===========================================================================
// Lazy key indexes
// ===========================================================================

class KeyIndexCache {
 public:
  /// The index of `map`, built on first use. Safe to call from several
  /// readers at once; the returned index is not changed while only const
  /// member functions of the tree run.
  const KeyIndex& get(const Tree& tree, NodeId map) {
    {
      // Fast path under a shared lock, so concurrent readers can use indexes that are already
      // built.
      std::shared_lock lock(mutex_);
      auto it = indexes_.find(map);
      if (it != indexes_.end()) return it->second;
    }
    // Another reader may have built this index between the two locks; try_emplace then finds it,
    // and the build is skipped.
    std::unique_lock lock(mutex_);
    auto [it, inserted] = indexes_.try_emplace(map);
    if (inserted) {
      std::span<const Pair> pairs = tree.pairs(map);
      it->second = KeyIndex(pairs.size());
      for (uint32_t i = 0; i < pairs.size(); ++i) {
        // Only scalar keys are entered, by the hash of their text at their pair position; other
        // keys are only ever found by scanning.
        if (tree.kind(pairs[i].key) == NodeKind::Scalar) {
          it->second.insert(hash_bytes(tree.scalar_text(pairs[i].key)), i);
        }
      }
    }
    // The reference stays valid while other maps' indexes are added, because unordered_map does
    // not move its elements on rehash; only drop and clear end it.
    return it->second;
  }

  /// The existing index of `map` for an update, or null (callers hold
  /// exclusive access to the tree).
  KeyIndex* existing(NodeId map) {
    auto it = indexes_.find(map);
    return it == indexes_.end() ? nullptr : &it->second;
  }

  // Removes one mapping's index so that the next lookup rebuilds it from the current pairs.
  void drop(NodeId map) { indexes_.erase(map); }
  void clear() { indexes_.clear(); }

 private:
  // Taken only in get; existing, drop and clear rely on the caller's exclusive access to the tree.
  std::shared_mutex mutex_;
  std::unordered_map<NodeId, KeyIndex> indexes_;
};

// ===========================================================================
// Construction and copying
// ===========================================================================

Tree::Tree() : owners_(1), index_(std::make_unique<KeyIndexCache>()) {}
Tree::~Tree() = default;

// Shares the owned buffers with the original by copying owners_, but the open chunk fields are not
// copied, so this tree's next intern opens a new chunk instead of writing into memory the original
// still fills. The key index starts empty.
Tree::Tree(const Tree& other)
    : nodes_(other.nodes_),
      items_(other.items_),
      pairs_(other.pairs_),
      metas_(other.metas_),
      overridden_(other.overridden_),
      owners_(other.owners_),
      root_(other.root_),
      may_hold_merge_key_(other.may_hold_merge_key_),
      built_depth_bound_(other.built_depth_bound_),
      index_(std::make_unique<KeyIndexCache>()) {}

// Builds the full copy first, so a copy that throws leaves this tree unchanged, then moves it in.
Tree& Tree::operator=(const Tree& other) {
  if (this != &other) {
    Tree copy(other);
    *this = std::move(copy);
  }
  return *this;
}

// The chunk fields move too, since the buffer they point into now belongs to this tree's owners_.
Tree::Tree(Tree&& other) noexcept
    : nodes_(std::move(other.nodes_)),
      items_(std::move(other.items_)),
      pairs_(std::move(other.pairs_)),
      metas_(std::move(other.metas_)),
      overridden_(std::move(other.overridden_)),
      owners_(std::move(other.owners_)),
      root_(other.root_),
      may_hold_merge_key_(other.may_hold_merge_key_),
      built_depth_bound_(other.built_depth_bound_),
      chunk_(other.chunk_),
      chunk_used_(other.chunk_used_),
      chunk_capacity_(other.chunk_capacity_),
      chunk_owner_(other.chunk_owner_),
      index_(std::move(other.index_)) {
  // Restores slot 0, the no-owner slot, so that owner numbering on the moved-from tree still
  // starts at 1; clearing the chunk stops it from writing into the buffer it gave away.
  other.owners_.assign(1, nullptr);
  other.root_ = kNoNode;
  other.chunk_ = nullptr;
  other.chunk_used_ = other.chunk_capacity_ = 0;
  other.chunk_owner_ = 0;
  // The moved-from tree keeps working without a key index (linear lookups).
}

Tree& Tree::operator=(Tree&& other) noexcept {
  if (this != &other) {
    nodes_ = std::move(other.nodes_);
    items_ = std::move(other.items_);
    pairs_ = std::move(other.pairs_);
    metas_ = std::move(other.metas_);
    overridden_ = std::move(other.overridden_);
    owners_ = std::move(other.owners_);
    root_ = other.root_;
    may_hold_merge_key_ = other.may_hold_merge_key_;
    built_depth_bound_ = other.built_depth_bound_;
    chunk_ = other.chunk_;
    chunk_used_ = other.chunk_used_;
    chunk_capacity_ = other.chunk_capacity_;
    chunk_owner_ = other.chunk_owner_;
    index_ = std::move(other.index_);
    // Same reset as in the move constructor: a fresh slot 0, no root and no open chunk.
    other.owners_.assign(1, nullptr);
    other.root_ = kNoNode;
    other.chunk_ = nullptr;
    other.chunk_used_ = other.chunk_capacity_ = 0;
    other.chunk_owner_ = 0;
  }
  return *this;
}

// Copies only the nodes reachable from the root, with their source ranges, so records and pool
// slots abandoned by edits are left behind; texts are not recopied, because the copy registers the
// same owners.
Tree Tree::compacted() const {
  Tree out;
  // The node count of this tree is an upper bound for the copy.
  out.reserve(nodes_.size());
  if (root_ != kNoNode) out.root_ = out.copy_from(*this, root_, CopyRanges::Keep);
  // Overridden records name key nodes by their ids in this tree, so they are translated to the
  // copied keys.
  if (!overridden_.empty() && root_ != kNoNode) {
    out.overridden_ = carried_overridden_pairs(*this, overridden_, out);
  }
  return out;
}

void Tree::copy_meta(NodeId dst, const Tree& src, NodeId src_id) {
  // Alias nodes carry no metadata; the call is ignored for them.
  if (nodes_[dst].kind == NodeKind::Alias) return;
  bool had = nodes_[dst].meta != kNoNode;
  if (!src.has_meta(src_id)) {
    // The record is kept but all its flags are cleared, so comment, anchor and tag all report
    // nothing.
    if (had) metas_[nodes_[dst].meta].flags = 0;
    return;
  }
  // One owner map serves all four imports, so an owner used by several of the texts is registered
  // only once.
  std::vector<uint32_t> owner_map;
  MetaRecord m = src.metas_[src.nodes_[src_id].meta];
  m.comment = import_text(src, m.comment, owner_map);
  m.anchor = import_text(src, m.anchor, owner_map);
  m.tag_handle = import_text(src, m.tag_handle, owner_map);
  m.tag_suffix = import_text(src, m.tag_suffix, owner_map);
  meta_for_write(dst) = m;
}

void Tree::reserve(size_t nodes) {
  nodes_.reserve(nodes);
  items_.reserve(nodes / 2);
  pairs_.reserve(nodes / 2);
}

// A null owner maps to slot 0. Only the last eight slots are searched, never slot 0, and an owner
// registered earlier than that gets a new slot; with 20 owners, slots 19 down to 12 are checked.
uint32_t Tree::add_owner(std::shared_ptr<const void> owner) {
  if (!owner) return 0;
  // PERF: edits tend to reuse the owner registered last; a short backward
  // look avoids growing the list for every text.
  size_t stop = owners_.size() > 8 ? owners_.size() - 8 : 1;
  for (size_t i = owners_.size(); i > stop; --i) {
    if (owners_[i - 1] == owner) return static_cast<uint32_t>(i - 1);
  }
  owners_.push_back(std::move(owner));
  return static_cast<uint32_t>(owners_.size() - 1);
}

// ===========================================================================
// Texts
// ===========================================================================

TextRef Tree::intern(std::string_view text) {
  // An empty text needs no storage and gets the default ref.
  if (text.empty()) return TextRef{};
  // When the open chunk lacks room, a new buffer is made; the old chunk's leftover space is
  // abandoned but stays alive in owners_.
  if (chunk_capacity_ - chunk_used_ < text.size()) {
    size_t capacity = std::max(kChunkSize, text.size());
    std::shared_ptr<char[]> buffer = std::make_shared_for_overwrite<char[]>(capacity);
    char* data = buffer.get();
    // Example: a 100000-byte text gets an exact 100000-byte buffer, and short texts keep filling
    // the current chunk.
    if (text.size() >= kChunkSize) {
      // A large text gets a buffer of its own; the open chunk stays open.
      std::memcpy(data, text.data(), text.size());
      owners_.push_back(std::shared_ptr<const void>(std::move(buffer)));
      return TextRef{data, static_cast<uint32_t>(text.size()),
                     static_cast<uint32_t>(owners_.size() - 1)};
    }
    owners_.push_back(std::shared_ptr<const void>(std::move(buffer)));
    chunk_ = data;
    chunk_used_ = 0;
    chunk_capacity_ = capacity;
    chunk_owner_ = static_cast<uint32_t>(owners_.size() - 1);
  }
  // Chunks never grow or move, so every ref into one stays valid while its owner slot holds it.
  char* dest = chunk_ + chunk_used_;
  std::memcpy(dest, text.data(), text.size());
  chunk_used_ += text.size();
  return TextRef{dest, static_cast<uint32_t>(text.size()), chunk_owner_};
}

// Points at the caller's bytes without copying and keeps them alive by registering their owner.
TextRef Tree::share(const SharedText& text) {
  if (text.empty()) return TextRef{};
  uint32_t owner = add_owner(text.owner());
  return TextRef{text.data(), static_cast<uint32_t>(text.size()), owner};
}

SharedText Tree::shared(const TextRef& ref) const {
  // Owner 0 marks bytes that no slot holds, such as the static "!!" handle and empty refs.
  if (ref.owner == 0) return SharedText::from_static(ref.view());
  return SharedText::with_owner(owners_[ref.owner], ref.view());
}

// ===========================================================================
// Metadata
// ===========================================================================

std::optional<CommentView> Tree::comment(NodeId id) const {
  // A record with its flag cleared may still hold old text; the flag alone decides what is
  // reported.
  uint32_t m = nodes_[id].meta;
  if (m == kNoNode || !(metas_[m].flags & MetaRecord::kHasComment)) return std::nullopt;
  return CommentView{metas_[m].comment.view(), (metas_[m].flags & MetaRecord::kStandalone) != 0};
}

std::optional<std::string_view> Tree::anchor(NodeId id) const {
  uint32_t m = nodes_[id].meta;
  if (m == kNoNode || !(metas_[m].flags & MetaRecord::kHasAnchor)) return std::nullopt;
  return metas_[m].anchor.view();
}

std::optional<TagView> Tree::tag(NodeId id) const {
  uint32_t m = nodes_[id].meta;
  if (m == kNoNode || !(metas_[m].flags & MetaRecord::kHasTag)) return std::nullopt;
  return TagView{metas_[m].tag_handle.view(), metas_[m].tag_suffix.view()};
}

// Creates the node's record on first write; records are never freed, only their flags cleared.
MetaRecord& Tree::meta_for_write(NodeId id) {
  if (nodes_[id].meta == kNoNode) {
    metas_.emplace_back();
    nodes_[id].meta = static_cast<uint32_t>(metas_.size() - 1);
  }
  return metas_[nodes_[id].meta];
}

void Tree::set_comment(NodeId id, std::optional<CommentView> comment) {
  // Metadata setters silently do nothing on alias nodes.
  if (nodes_[id].kind == NodeKind::Alias) return;
  if (!comment) {
    if (nodes_[id].meta != kNoNode) {
      // Clearing a comment also clears its standalone mark, so a later comment starts unmarked.
      metas_[nodes_[id].meta].flags &= ~(MetaRecord::kHasComment | MetaRecord::kStandalone);
    }
    return;
  }
  set_comment_ref(id, intern(comment->text), comment->standalone);
}

void Tree::set_comment_ref(NodeId id, TextRef text, bool standalone) {
  if (nodes_[id].kind == NodeKind::Alias) return;
  MetaRecord& m = meta_for_write(id);
  m.comment = text;
  m.flags |= MetaRecord::kHasComment;
  if (standalone) {
    m.flags |= MetaRecord::kStandalone;
  } else {
    m.flags &= ~MetaRecord::kStandalone;
  }
}

void Tree::set_anchor(NodeId id, std::optional<std::string_view> anchor) {
  if (nodes_[id].kind == NodeKind::Alias) return;
  if (!anchor) {
    if (nodes_[id].meta != kNoNode) metas_[nodes_[id].meta].flags &= ~MetaRecord::kHasAnchor;
    return;
  }
  set_anchor_ref(id, intern(*anchor));
}

void Tree::set_anchor_ref(NodeId id, TextRef anchor) {
  if (nodes_[id].kind == NodeKind::Alias) return;
  MetaRecord& m = meta_for_write(id);
  m.anchor = anchor;
  m.flags |= MetaRecord::kHasAnchor;
}

void Tree::set_tag(NodeId id, std::optional<TagView> tag) {
  if (nodes_[id].kind == NodeKind::Alias) return;
  if (!tag) {
    if (nodes_[id].meta != kNoNode) metas_[nodes_[id].meta].flags &= ~MetaRecord::kHasTag;
    return;
  }
  // The common "!!" handle uses a static ref with owner 0 instead of interning it.
  TextRef handle = tag->handle == "!!" ? TextRef{"!!", 2, 0} : intern(tag->handle);
  set_tag_ref(id, handle, intern(tag->suffix));
}

void Tree::set_tag_ref(NodeId id, TextRef handle, TextRef suffix) {
  if (nodes_[id].kind == NodeKind::Alias) return;
  MetaRecord& m = meta_for_write(id);
  m.tag_handle = handle;
  m.tag_suffix = suffix;
  m.flags |= MetaRecord::kHasTag;
}

// Keep changes nothing; ClearValuesItems clears ranges everywhere except on mapping keys; any
// other mode clears them on every node below id.
void Tree::clear_source_ranges(NodeId id, CopyRanges mode) {
  if (mode == CopyRanges::Keep) return;
  struct Work {
    NodeId id;
    bool is_key;
  };
  std::vector<Work> stack{{id, false}};
  while (!stack.empty()) {
    Work w = stack.back();
    stack.pop_back();
    NodeRecord& r = nodes_[w.id];
    if (!(w.is_key && mode == CopyRanges::ClearValuesItems)) r.flags &= ~NodeRecord::kHasRange;
    if (r.kind == NodeKind::Sequence) {
      for (NodeId item : items(w.id)) stack.push_back({item, false});
    } else if (r.kind == NodeKind::Mapping) {
      for (const Pair& p : pairs(w.id)) {
        stack.push_back({p.key, true});
        stack.push_back({p.value, false});
      }
    }
  }
}

// ===========================================================================
// Making nodes
// ===========================================================================

NodeId Tree::add_scalar(std::string_view text, ScalarStyle style, Chomping chomping) {
  return add_scalar_ref(intern(text), style, chomping);
}

NodeId Tree::add_scalar(const SharedText& text, ScalarStyle style, Chomping chomping) {
  return add_scalar_ref(share(text), style, chomping);
}

// The ref's owner must be a slot of this tree, since shared() looks it up in owners_.
NodeId Tree::add_scalar_ref(TextRef text, ScalarStyle style, Chomping chomping) {
  note_text(text);
  NodeId id = push_node(NodeKind::Scalar);
  NodeRecord& r = nodes_[id];
  r.text = text;
  r.style = style;
  r.chomping = chomping;
  return id;
}

NodeId Tree::add_mapping(bool flow) {
  NodeId id = push_node(NodeKind::Mapping);
  // A new collection starts with an empty range of capacity 0, so its first insert always grows
  // it.
  nodes_[id].children = NodeRecord::Children{0, 0, 0, 0};
  if (flow) nodes_[id].flags |= NodeRecord::kFlow;
  return id;
}

NodeId Tree::add_sequence(bool flow) {
  NodeId id = push_node(NodeKind::Sequence);
  nodes_[id].children = NodeRecord::Children{0, 0, 0, 0};
  if (flow) nodes_[id].flags |= NodeRecord::kFlow;
  return id;
}

NodeId Tree::add_null() {
  return push_node(NodeKind::Null);
}

NodeId Tree::add_alias(std::string_view name) {
  return add_alias_ref(intern(name));
}

NodeId Tree::add_alias_ref(TextRef name) {
  NodeId id = push_node(NodeKind::Alias);
  nodes_[id].text = name;
  return id;
}

void Tree::set_scalar_text(NodeId id, std::string_view text) {
  // A key's text feeds the hash in its mapping's index, and the node does not record its mapping,
  // so every cached index is dropped and rebuilt on the next lookup.
  if ((nodes_[id].flags & kIsKey) && index_) index_->clear();
  nodes_[id].text = intern(text);
  note_text(nodes_[id].text);
}

void Tree::set_scalar_text(NodeId id, const SharedText& text) {
  if ((nodes_[id].flags & kIsKey) && index_) index_->clear();
  nodes_[id].text = share(text);
  note_text(nodes_[id].text);
}

void Tree::set_flow_style(NodeId id, bool flow) {
  if (flow) {
    nodes_[id].flags |= NodeRecord::kFlow;
  } else {
    nodes_[id].flags &= ~NodeRecord::kFlow;
  }
}

// ===========================================================================
// Child ranges
// ===========================================================================

namespace {

template <class T>
void grow_range(std::vector<T>& pool, NodeRecord::Children& c, uint32_t min_capacity) {
  // The capacity is at least 4, double the old one, or the requested minimum: a full range of 4
  // becomes 8.
  uint32_t capacity = std::max({4u, c.capacity * 2, min_capacity});
  // Only the range that ends the pool can be extended in place; otherwise its children are copied
  // to new slots at the end and the old slots are left unused.
  if (static_cast<size_t>(c.begin) + c.capacity == pool.size()) {
    // The range is the last one in the pool: extend it in place.
    pool.resize(static_cast<size_t>(c.begin) + capacity);
  } else {
    uint32_t begin = static_cast<uint32_t>(pool.size());
    pool.resize(pool.size() + capacity);
    std::copy_n(pool.begin() + c.begin, c.count, pool.begin() + begin);
    c.begin = begin;
  }
  c.capacity = capacity;
}

template <class T>
void set_range(std::vector<T>& pool, NodeRecord::Children& c, std::span<const T> values) {
  // The values may live in the pool itself (a reorder of the same range).
  std::less<const T*> less;
  // std::less gives a total order even for pointers into different arrays, so this test is defined
  // when values lies outside the pool.
  bool aliases = !pool.empty() && !values.empty() && !less(values.data(), pool.data()) &&
                 less(values.data(), pool.data() + pool.size());
  std::vector<T> copy;
  // The values are copied first because resizing the pool would move them and writing the range
  // could overwrite them.
  if (aliases) {
    copy.assign(values.begin(), values.end());
    values = copy;
  }
  uint32_t n = static_cast<uint32_t>(values.size());
  // More values than the capacity get a new range of exactly that size at the pool's end, so 6
  // values for a range of capacity 4 move to 6 fresh slots; otherwise they are written in place.
  if (n > c.capacity) {
    c.begin = static_cast<uint32_t>(pool.size());
    c.capacity = n;
    pool.resize(pool.size() + n);
  }
  std::copy(values.begin(), values.end(), pool.begin() + c.begin);
  c.count = n;
}

}  // namespace

void Tree::grow_items(NodeId seq, uint32_t min_capacity) {
  grow_range(items_, nodes_[seq].children, min_capacity);
}

void Tree::grow_pairs(NodeId map, uint32_t min_capacity) {
  grow_range(pairs_, nodes_[map].children, min_capacity);
}

// ---- sequences --------------------------------------------------------------

void Tree::append_item(NodeId seq, NodeId item) {
  insert_item(seq, nodes_[seq].children.count, item);
}

void Tree::insert_item(NodeId seq, size_t pos, NodeId item) {
  NodeRecord::Children& c = nodes_[seq].children;
  // pos must be at most count; it is not checked.
  if (c.count == c.capacity) grow_items(seq, c.count + 1);
  NodeRecord::Children& g = nodes_[seq].children;
  // Iterators are taken only after growing, since resizing items_ may reallocate it.
  auto first = items_.begin() + g.begin;
  // Shifts the tail right by one: with count 3 and pos 1, items 1 and 2 move to 2 and 3.
  std::copy_backward(first + static_cast<std::ptrdiff_t>(pos), first + g.count,
                     first + g.count + 1);
  first[static_cast<std::ptrdiff_t>(pos)] = item;
  ++g.count;
}

void Tree::replace_item(NodeId seq, size_t pos, NodeId item) {
  // Sequences have no index, so nothing else needs updating.
  items_[nodes_[seq].children.begin + pos] = item;
}

void Tree::remove_item(NodeId seq, size_t pos) {
  NodeRecord::Children& c = nodes_[seq].children;
  auto first = items_.begin() + c.begin;
  // Shifts the tail left over pos; the capacity stays, and the last slot is left stale.
  std::copy(first + static_cast<std::ptrdiff_t>(pos) + 1, first + c.count,
            first + static_cast<std::ptrdiff_t>(pos));
  --c.count;
}

void Tree::set_items(NodeId seq, std::span<const NodeId> items) {
  set_range(items_, nodes_[seq].children, items);
}

// ---- mappings ---------------------------------------------------------------

void Tree::append_pair(NodeId map, NodeId key, NodeId value) {
  insert_pair(map, nodes_[map].children.count, key, value);
}

void Tree::insert_pair(NodeId map, size_t pos, NodeId key, NodeId value) {
  NodeRecord::Children& c = nodes_[map].children;
  if (c.count == c.capacity) grow_pairs(map, c.count + 1);
  NodeRecord::Children& g = nodes_[map].children;
  auto first = pairs_.begin() + g.begin;
  std::copy_backward(first + static_cast<std::ptrdiff_t>(pos), first + g.count,
                     first + g.count + 1);
  first[static_cast<std::ptrdiff_t>(pos)] = Pair{key, value};
  ++g.count;
  // Marks the node so that set_scalar_text knows its text may be indexed.
  nodes_[key].flags |= kIsKey;
  // Only an index that already exists is updated; without one, the index is built later from the
  // final pairs.
  index_after_insert(map, pos);
}

void Tree::replace_value(NodeId map, size_t pos, NodeId value) {
  // Values are not indexed, so the mapping's index stays correct.
  pairs_[nodes_[map].children.begin + pos].value = value;
}

void Tree::replace_key(NodeId map, size_t pos, NodeId key) {
  // Removes the old key's entry while pos still names it; this also shifts the later positions
  // down by one.
  index_before_remove(map, pos);
  Pair& p = pairs_[nodes_[map].children.begin + pos];
  p.key = key;
  nodes_[key].flags |= kIsKey;
  // The pair stays at `pos`: re-add it without shifting the others.
  if (KeyIndex* index = index_ ? index_->existing(map) : nullptr) {
    // Undoes that downward shift so that only the entry at pos changes; a non-scalar new key
    // leaves pos out of the index.
    index->shift_from(static_cast<uint32_t>(pos), +1);
    if (nodes_[key].kind == NodeKind::Scalar) {
      index->insert(hash_bytes(scalar_text(key)), static_cast<uint32_t>(pos));
    }
  }
}

void Tree::remove_pair(NodeId map, size_t pos) {
  // Runs before the pairs shift, while pos still names the key being removed.
  index_before_remove(map, pos);
  NodeRecord::Children& c = nodes_[map].children;
  auto first = pairs_.begin() + c.begin;
  std::copy(first + static_cast<std::ptrdiff_t>(pos) + 1, first + c.count,
            first + static_cast<std::ptrdiff_t>(pos));
  --c.count;
}

void Tree::set_pairs(NodeId map, std::span<const Pair> pairs) {
  // Every position may change, so the whole index is dropped instead of being updated.
  index_drop(map);
  set_range(pairs_, nodes_[map].children, pairs);
  for (const Pair& p : this->pairs(map)) nodes_[p.key].flags |= kIsKey;
}

// ---- key index maintenance ---------------------------------------------------

void Tree::index_drop(NodeId map) {
  if (index_) index_->drop(map);
}

void Tree::index_after_insert(NodeId map, size_t pos) {
  KeyIndex* index = index_ ? index_->existing(map) : nullptr;
  if (!index) return;
  Pair p = pairs(map)[pos];
  // An append at the end has no later entries to shift.
  if (pos + 1 < size(map)) index->shift_from(static_cast<uint32_t>(pos), +1);
  if (nodes_[p.key].kind == NodeKind::Scalar) {
    index->insert(hash_bytes(scalar_text(p.key)), static_cast<uint32_t>(pos));
  }
}

void Tree::index_before_remove(NodeId map, size_t pos) {
  KeyIndex* index = index_ ? index_->existing(map) : nullptr;
  if (!index) return;
  Pair p = pairs(map)[pos];
  if (nodes_[p.key].kind == NodeKind::Scalar) {
    index->erase(hash_bytes(scalar_text(p.key)), static_cast<uint32_t>(pos));
  }
  // Entries after the removed pair move down one, matching the shift of the pairs that follows.
  index->shift_from(static_cast<uint32_t>(pos) + 1, -1);
}

// ---- key lookup ---------------------------------------------------------------

std::optional<size_t> Tree::find_key_text(NodeId map, std::string_view text) const {
  std::span<const Pair> ps = pairs(map);
  // Small mappings, and a moved-from tree that has no cache, are scanned linearly.
  if (ps.size() < kIndexThreshold || !index_) {
    for (size_t i = 0; i < ps.size(); ++i) {
      NodeId k = ps[i].key;
      if (nodes_[k].kind == NodeKind::Scalar && scalar_text(k) == text) return i;
    }
    return std::nullopt;
  }
  const KeyIndex& index = index_->get(*this, map);
  // Hash matches may collide, so each candidate's text is compared to confirm it.
  auto hit = index.find_first(hash_bytes(text), [&](uint32_t pos) {
    NodeId k = ps[pos].key;
    return nodes_[k].kind == NodeKind::Scalar && scalar_text(k) == text;
  });
  if (!hit) return std::nullopt;
  return *hit;
}

// Each scalar key has one index entry, so with 10 pairs an index of 9 entries shows that one key
// is not a scalar.
bool Tree::has_non_scalar_key(NodeId map) const {
  std::span<const Pair> ps = pairs(map);
  if (ps.size() < kIndexThreshold || !index_) {
    for (const Pair& p : ps) {
      if (nodes_[p.key].kind != NodeKind::Scalar) return true;
    }
    return false;
  }
  // The index holds every Scalar key.
  return index_->get(*this, map).size() != ps.size();
}

std::optional<size_t> Tree::find_plain_key(NodeId map, std::string_view text) const {
  std::span<const Pair> ps = pairs(map);
  // Only a key written plain, with clip chomping and no metadata, counts: a quoted or tagged key
  // with the same text does not.
  auto matches = [&](NodeId k) {
    const NodeRecord& r = nodes_[k];
    return r.kind == NodeKind::Scalar && r.style == ScalarStyle::Plain &&
           r.chomping == Chomping::Clip && !has_meta(k) && r.text.view() == text;
  };
  if (ps.size() < kIndexThreshold || !index_) {
    for (size_t i = 0; i < ps.size(); ++i) {
      if (matches(ps[i].key)) return i;
    }
    return std::nullopt;
  }
  const KeyIndex& index = index_->get(*this, map);
  auto hit = index.find_first(hash_bytes(text), [&](uint32_t pos) { return matches(ps[pos].key); });
  if (!hit) return std::nullopt;
  return *hit;
}

std::optional<size_t> Tree::find_key(NodeId map, const Tree& probe_tree, NodeId probe) const {
  std::span<const Pair> ps = pairs(map);
  // A scalar probe is looked up by its text's hash, and nodes_equal confirms each candidate.
  if (probe_tree.kind(probe) == NodeKind::Scalar && ps.size() >= kIndexThreshold && index_) {
    const KeyIndex& index = index_->get(*this, map);
    auto hit = index.find_first(hash_bytes(probe_tree.scalar_text(probe)), [&](uint32_t pos) {
      return nodes_equal(*this, ps[pos].key, probe_tree, probe);
    });
    if (!hit) return std::nullopt;
    return *hit;
  }
  // Scalars and aliases go straight to nodes_equal; other probes first compare a structure hash to
  // skip most unequal keys.
  NodeKind probe_kind = probe_tree.kind(probe);
  bool simple = probe_kind == NodeKind::Scalar || probe_kind == NodeKind::Alias;
  uint64_t probe_hash = simple ? 0 : node_hash(probe_tree, probe);
  for (size_t i = 0; i < ps.size(); ++i) {
    NodeId k = ps[i].key;
    // A key of another kind is never equal to the probe.
    if (nodes_[k].kind != probe_kind) continue;
    if (!simple && node_hash(*this, k) != probe_hash) continue;
    if (nodes_equal(*this, k, probe_tree, probe)) return i;
  }
  return std::nullopt;
}

// ===========================================================================
// Deep copy
// ===========================================================================

uint32_t Tree::map_owner(const Tree& src, uint32_t owner, std::vector<uint32_t>& owner_map) {
  if (owner == 0) return 0;
  // Sized once per copy to src's owner count, with kNoNode marking slots that are not yet mapped,
  // so each source owner is registered here at most once.
  if (owner_map.empty()) owner_map.assign(src.owners_.size(), kNoNode);
  if (owner_map[owner] == kNoNode) owner_map[owner] = add_owner(src.owners_[owner]);
  return owner_map[owner];
}

TextRef Tree::import_text(const Tree& src, TextRef ref, std::vector<uint32_t>& owner_map) {
  // Within the same tree, owner slots already match.
  if (&src == this) return ref;
  ref.owner = map_owner(src, ref.owner, owner_map);
  return ref;
}

NodeId Tree::copy_from(const Tree& src, NodeId id, CopyRanges ranges) {
  // PERF: the flag of the whole source rather than a look at every scalar.
  may_hold_merge_key_ = may_hold_merge_key_ || src.may_hold_merge_key_;
  std::vector<uint32_t> owner_map;
  auto copy_node = [&](NodeId s, bool is_key) -> NodeId {
    NodeRecord rec = src.nodes_[s];  // by value: `src` may be this tree
    uint32_t meta = rec.meta;
    NodeId d = push_node(rec.kind);
    NodeRecord& out = nodes_[d];
    out.style = rec.style;
    out.chomping = rec.chomping;
    // Only the flow and range flags carry over; the key mark is set again from is_key.
    out.flags = rec.flags & (NodeRecord::kFlow | NodeRecord::kHasRange);
    if (ranges == CopyRanges::ClearAll || (ranges == CopyRanges::ClearValuesItems && !is_key)) {
      out.flags &= ~NodeRecord::kHasRange;
    }
    out.range_start = rec.range_start;
    out.range_end = rec.range_end;
    if (rec.kind == NodeKind::Scalar || rec.kind == NodeKind::Alias) {
      out.text = import_text(src, rec.text, owner_map);
    } else if (rec.kind == NodeKind::Mapping || rec.kind == NodeKind::Sequence) {
      out.children = NodeRecord::Children{0, 0, 0, 0};
    }
    // A record whose flags are all cleared holds nothing to report, so it is not copied.
    if (meta != kNoNode && src.metas_[meta].flags != 0) {
      MetaRecord m = src.metas_[meta];
      m.comment = import_text(src, m.comment, owner_map);
      m.anchor = import_text(src, m.anchor, owner_map);
      m.tag_handle = import_text(src, m.tag_handle, owner_map);
      m.tag_suffix = import_text(src, m.tag_suffix, owner_map);
      metas_.push_back(m);
      nodes_[d].meta = static_cast<uint32_t>(metas_.size() - 1);
    }
    if (is_key) nodes_[d].flags |= kIsKey;
    return d;
  };

  struct Work {
    NodeId src;
    NodeId dst;
  };
  // Walks the source with an explicit stack instead of recursion, so deep trees cannot overflow
  // the call stack.
  NodeId top = copy_node(id, false);
  std::vector<Work> stack{{id, top}};
  while (!stack.empty()) {
    Work w = stack.back();
    stack.pop_back();
    // Copied out by value: appending below may reallocate `src.nodes_`.
    const NodeKind kind = src.nodes_[w.src].kind;
    const uint32_t begin = src.nodes_[w.src].children.begin;
    const uint32_t count = src.nodes_[w.src].children.count;
    if (kind == NodeKind::Sequence) {
      // Each collection gets a new range at the pool's end with capacity equal to its count; its
      // children are copied here, and nested collections are pushed to be filled later.
      NodeRecord::Children c{static_cast<uint32_t>(items_.size()), count, count, 0};
      items_.resize(items_.size() + count);
      for (uint32_t i = 0; i < count; ++i) {
        NodeId child_src = src.items_[begin + i];
        NodeId child = copy_node(child_src, false);
        items_[c.begin + i] = child;
        if (is_collection(child)) stack.push_back({child_src, child});
      }
      nodes_[w.dst].children = c;
    } else if (kind == NodeKind::Mapping) {
      NodeRecord::Children c{static_cast<uint32_t>(pairs_.size()), count, count, 0};
      pairs_.resize(pairs_.size() + count);
      for (uint32_t i = 0; i < count; ++i) {
        Pair p = src.pairs_[begin + i];
        NodeId k = copy_node(p.key, true);
        NodeId v = copy_node(p.value, false);
        pairs_[c.begin + i] = Pair{k, v};
        if (is_collection(k)) stack.push_back({p.key, k});
        if (is_collection(v)) stack.push_back({p.value, v});
      }
      nodes_[w.dst].children = c;
    }
  }
  return top;
}

// Checks every node record, including ones no longer reachable from the root, for a literal or
// folded scalar with keep chomping.
bool holds_keep_block_scalar(const Tree& tree) {
  for (NodeId id = 0; id < tree.node_count(); ++id) {
    if (tree.kind(id) == NodeKind::Scalar && tree.chomping(id) == Chomping::Keep &&
        (tree.style(id) == ScalarStyle::Literal || tree.style(id) == ScalarStyle::Folded)) {
      return true;
    }
  }
  return false;
}

}  // namespace korvel::tree
