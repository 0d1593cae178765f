#include "korvel/tree/builder.h"

#include <algorithm>
#include <limits>
#include <string>
#include <utility>

#include "korvel/edit/text_aliases.h"
#include "korvel/emit/key_print.h"
#include "korvel/emit/key_text.h"
#include "korvel/schema/resolve.h"
#include "korvel/tree/merge.h"
#include "korvel/tree/tag.h"
#include "tree/hash.h"
#include "tree/key_index.h"

namespace korvel::tree {

using detail::hash_bytes;
using detail::KeyIndex;
using detail::mix64;
using parser::Event;
using parser::EventType;

namespace {

// A mapping frame builds its duplicate-key index once it holds this many pairs.
constexpr uint32_t kFrameIndexThreshold = 16;

bool ascii_iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char c = a[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    if (c != b[i]) return false;
  }
  return true;
}

// The text of a pair, from its key to the end of its value; absent when
// either has no range (an alias).
std::optional<SourceRange> text_span(const Tree& tree, const Pair& pair) {
  const auto key = tree.source_range(pair.key);
  const auto value = tree.source_range(pair.value);
  if (!key || !value) return std::nullopt;
  return SourceRange{key->start, std::max(key->end, value->end)};
}

bool is_null_like(const Tree& tree, NodeId key) {
  if (tree.kind(key) == NodeKind::Null) return true;
  if (tree.kind(key) != NodeKind::Scalar) return false;
  std::string_view t = tree.scalar_text(key);
  return t.empty() || t == "~" || ascii_iequals(t, "null");
}

}  // namespace

TreeBuilder::TreeBuilder(SharedText source, const LoadOptions& options, bool collect_documents)
    : source_(std::move(source)), options_(options), collect_documents_(collect_documents) {
  start_new_tree();
}

TreeBuilder::~TreeBuilder() = default;

void TreeBuilder::start_new_tree() {
  deepest_ = 0;
  overrode_ = false;
  key_prints_.clear();  // node numbers start again in the new tree
  anchors_.clear();
  Tree fresh;
  source_slot_ = fresh.add_owner(source_.owner());
  // PERF: a generous node estimate for the first tree saves regrowth; pages
  // of the reservation that stay unused are never touched.
  if (tree_.node_count() == 0 && documents_.empty()) {
    fresh.reserve(std::min<size_t>(source_.size() / 8, size_t{1} << 26));
  }
  // The pending comment outlives documents: a text stored in the old tree
  // moves over (slices of the source stay valid as they are).
  if (pending_comment_.present && pending_comment_.text.owner != source_slot_) {
    pending_comment_.text = fresh.intern(pending_comment_.text.view());
  }
  tree_ = std::move(fresh);
}

// A view from an event: a slice of the source when it points into it, else
// a copy in the tree's storage.
TextRef TreeBuilder::text_of(std::string_view view) {
  if (view.empty()) return TextRef{};
  if (view.size() > std::numeric_limits<uint32_t>::max()) {
    text_too_large_ = true;
    return TextRef{};
  }
  const char* base = source_.data();
  if (view.data() >= base && view.data() + view.size() <= base + source_.size()) {
    TextRef ref;
    ref.data = view.data();
    ref.size = static_cast<uint32_t>(view.size());
    ref.owner = source_slot_;
    return ref;
  }
  return tree_.intern(view);
}

// ===========================================================================
// Events
// ===========================================================================

void TreeBuilder::on_event(const Event& event) {
  switch (event.type) {
    case EventType::StreamStart:
    case EventType::StreamEnd:
      break;
    case EventType::DocumentStart:
      // A single-document build keeps only the last document: drop the
      // previous one's nodes instead of piling them up in one arena.
      if (!collect_documents_ && tree_.root() != kNoNode && stack_.empty()) start_new_tree();
      break;
    case EventType::DocumentEnd:
      if (collect_documents_ && tree_.root() != kNoNode && stack_.empty()) {
        keep_text_aliases();
        tree_.set_built_depth_bound(deepest_);
        documents_.push_back(std::move(tree_));
        start_new_tree();
      }
      break;
    case EventType::Scalar:
      on_scalar(event);
      break;
    case EventType::Alias:
      on_alias(event);
      break;
    case EventType::SequenceStart:
      on_collection_start(event, false);
      break;
    case EventType::MappingStart:
      on_collection_start(event, true);
      break;
    case EventType::SequenceEnd:
    case EventType::MappingEnd:
      on_collection_end(event);
      break;
    case EventType::Comment:
      on_comment(event);
      break;
  }
}

void TreeBuilder::apply_anchor_and_tag(NodeId node, const Event& event) {
  if (!event.anchor.empty()) {
    TextRef anchor = text_of(event.anchor);
    tree_.set_anchor_ref(node, anchor);
    anchors_[anchor.view()] = node;
  }
  if (event.has_tag) {
    std::string_view handle = stored_tag_handle(event.tag_handle);
    TextRef handle_ref = handle == "!!" ? TextRef{"!!", 2, 0} : text_of(handle);
    tree_.set_tag_ref(node, handle_ref, text_of(event.tag_suffix));
  }
}

void TreeBuilder::on_scalar(const Event& event) {
  if (refused_depth_ > 0) return;  // inside a refused collection: the tree is discarded
  if (event.value == "<<") has_merge_key_ = true;
  bool block = event.style == ScalarStyle::Literal || event.style == ScalarStyle::Folded;
  NodeId node = tree_.add_scalar_ref(text_of(event.value), event.style,
                                     block ? event.chomping : Chomping::Clip);
  tree_.set_source_range(node, SourceRange{event.start.offset, event.end.offset});
  if (pending_comment_.present) {
    tree_.set_comment_ref(node, pending_comment_.text, true);
    pending_comment_ = PendingComment{};
  }
  apply_anchor_and_tag(node, event);
  // Only a scalar longer than the limit can hold that many digits: one
  // comparison per scalar when the text has no such scalar.
  if (event.value.size() > options_.max_integer_digits && options_.max_integer_digits != 0)
      [[unlikely]] {
    check_integer_digits(event);
  }
  complete(node);
}

void TreeBuilder::check_integer_digits(const Event& event) {
  if (integer_error_ || event.style != ScalarStyle::Plain || event.has_tag) return;
  schema::ScalarValue value = schema::resolve_scalar(options_.schema, event.value);
  if (value.kind != schema::ScalarValue::Kind::BigInt || value.base != 10) return;
  uint64_t digits = value.digits.size() - (value.digits[0] == '-' ? 1 : 0);
  if (digits <= options_.max_integer_digits) return;
  integer_error_ = CoreError::refused_value(
      "integer of " + std::to_string(digits) + " digits exceeds the limit of " +
          std::to_string(options_.max_integer_digits) + " digits for integer string conversion",
      event.start);
}

void TreeBuilder::on_alias(const Event& event) {
  if (refused_depth_ > 0) return;
  // An alias carries no metadata: no range, and the pending comment waits
  // for the next node. Its text still ends the collection holding it, whose
  // range must cover all of its entries (an edit inserts after that end).
  if (!stack_.empty()) {
    Frame& frame = stack_.back();
    if (!frame.child_has_range || event.end.offset > frame.max_child_end) {
      frame.max_child_end = event.end.offset;
    }
    frame.child_has_range = true;
  }
  complete(tree_.add_alias_ref(text_of(event.value)));
}

void TreeBuilder::on_collection_start(const Event& event, bool mapping) {
  if (refused_depth_ > 0 || stack_.size() >= options_.max_depth) {
    depth_exceeded_ = true;
    ++refused_depth_;
    return;
  }
  NodeId node = mapping ? tree_.add_mapping(event.flow) : tree_.add_sequence(event.flow);
  apply_anchor_and_tag(node, event);
  Frame frame{};
  frame.node = node;
  frame.child_begin = static_cast<uint32_t>(mapping ? pairs_.size() : items_.size());
  frame.mapping = mapping;
  frame.flow = event.flow;
  frame.pending_key = kNoNode;
  frame.pending_named = kNoNode;
  frame.start = event.start.offset;
  frame.key_index = kNoNode;
  frame.print_index = kNoNode;
  frame.lone_named = kNoNode;
  frame.printed_begin = static_cast<uint32_t>(printed_.size());
  frame.overridden_begin = static_cast<uint32_t>(overridden_.size());
  frame.last_value = kNoNode;
  frame.comment = pending_comment_;
  pending_comment_ = PendingComment{};
  stack_.push_back(frame);
  deepest_ = std::max<uint64_t>(deepest_, stack_.size());
}

void TreeBuilder::on_collection_end(const Event& event) {
  if (refused_depth_ > 0) {
    --refused_depth_;
    return;
  }
  if (stack_.empty()) return;
  Frame frame = stack_.back();
  stack_.pop_back();
  NodeId node = frame.node;
  if (frame.mapping) {
    // A key left without value (malformed input) is discarded.
    tree_.set_pairs(node, std::span<const Pair>(pairs_.data() + frame.child_begin,
                                                pairs_.size() - frame.child_begin));
    // PERF: a mapping without repeated keys skips this loop.
    for (size_t i = frame.overridden_begin; i < overridden_.size(); ++i) {
      const NodeId key = pairs_[frame.child_begin + overridden_[i].position].key;
      tree_.add_overridden_pair(OverriddenPair{key, overridden_[i].range});
    }
    overridden_.resize(frame.overridden_begin);
    pairs_.resize(frame.child_begin);
  } else {
    tree_.set_items(node, std::span<const NodeId>(items_.data() + frame.child_begin,
                                                  items_.size() - frame.child_begin));
    items_.resize(frame.child_begin);
  }
  if (frame.key_index != kNoNode) free_key_indexes_.push_back(frame.key_index);
  if (frame.print_index != kNoNode) {
    free_key_indexes_.push_back(frame.print_index);
    printed_.resize(frame.printed_begin);
  }
  uint64_t end = frame.flow              ? event.end.offset
                 : frame.child_has_range ? frame.max_child_end
                                         : event.start.offset;
  tree_.set_source_range(node, SourceRange{frame.start, end});
  if (frame.comment.present) {
    tree_.set_comment_ref(node, frame.comment.text, frame.comment.standalone);
  }
  complete(node);
}

// ===========================================================================
// Completing nodes
// ===========================================================================

void TreeBuilder::complete(NodeId node) {
  if (stack_.empty()) {
    tree_.set_root(node);
    return;
  }
  Frame& frame = stack_.back();
  if (auto range = tree_.source_range(node)) {
    if (!frame.child_has_range || range->end > frame.max_child_end)
      frame.max_child_end = range->end;
    frame.child_has_range = true;
  }
  if (!frame.mapping) {
    items_.push_back(node);
  } else if (!frame.has_pending_key) {
    frame.pending_key = node;
    // An alias key names the anchor's node as the text reads here: the value
    // may define the anchor again before the pair is complete.
    frame.pending_named = tree_.kind(node) == NodeKind::Alias ? named_key(node) : node;
    frame.has_pending_key = true;
  } else {
    NodeId key = frame.pending_key;
    frame.has_pending_key = false;
    frame.pending_key = kNoNode;
    insert_pair(frame, key, frame.pending_named, node);
  }
}

NodeId TreeBuilder::named_key(NodeId key) const {
  auto it = anchors_.find(tree_.alias_name(key));
  return it == anchors_.end() ? key : it->second;
}

bool TreeBuilder::is_open(NodeId node) const {
  if (!tree_.is_collection(node)) return false;
  // Open collections were made in stack order: their numbers increase.
  auto it = std::lower_bound(stack_.begin(), stack_.end(), node,
                             [](const Frame& f, NodeId n) { return f.node < n; });
  return it != stack_.end() && it->node == node;
}

emit::KeyPrint TreeBuilder::print_of(NodeId named) {
  // A collection still open (an alias key naming a collection around it) has
  // no text yet; its text holds every other key of the mapping, so it is
  // longer than any of them: only an alias naming it is the same key. The
  // length no text has marks it.
  if (is_open(named)) return emit::KeyPrint{named, 0, ~uint64_t{0}};
  return key_prints_.of(tree_, named, options_.schema);
}

uint32_t TreeBuilder::take_key_index() {
  if (free_key_indexes_.empty()) {
    key_indexes_.emplace_back();
    return static_cast<uint32_t>(key_indexes_.size() - 1);
  }
  uint32_t index = free_key_indexes_.back();
  free_key_indexes_.pop_back();
  return index;
}

std::optional<uint32_t> TreeBuilder::find_scalar_duplicate(Frame& frame, NodeId key) {
  Pair* pairs = pairs_.data() + frame.child_begin;
  uint32_t count = static_cast<uint32_t>(pairs_.size() - frame.child_begin);
  std::string_view text = tree_.scalar_text(key);
  auto same = [&](uint32_t i) {
    NodeId k = pairs[i].key;
    return tree_.kind(k) == NodeKind::Scalar && tree_.scalar_text(k) == text;
  };
  if (frame.key_index == kNoNode) {
    if (count < kFrameIndexThreshold) {
      for (uint32_t i = 0; i < count; ++i) {
        if (same(i)) return i;
      }
      return std::nullopt;
    }
    // Large mapping: index its scalar keys once, then keep the index current.
    frame.key_index = take_key_index();
    KeyIndex& index = key_indexes_[frame.key_index];
    index = KeyIndex(count * 2);
    for (uint32_t i = 0; i < count; ++i) {
      if (tree_.kind(pairs[i].key) == NodeKind::Scalar) {
        index.insert(hash_bytes(tree_.scalar_text(pairs[i].key)), i);
      }
    }
  }
  return key_indexes_[frame.key_index].find_first(hash_bytes(text), same);
}

void TreeBuilder::print_keys(Frame& frame) {
  // Until now every key was a Scalar (compared by text) but perhaps the
  // first; from here on every key is compared by print, as a Scalar's text
  // may be a collection's.
  frame.print_index = take_key_index();
  const uint32_t count = static_cast<uint32_t>(pairs_.size() - frame.child_begin);
  KeyIndex& index = key_indexes_[frame.print_index];
  index = KeyIndex(count * 2);
  for (uint32_t i = 0; i < count; ++i) {
    NodeId key = pairs_[frame.child_begin + i].key;
    NodeId named = i == 0 && frame.lone_named != kNoNode ? frame.lone_named : key;
    emit::KeyPrint print = print_of(named);
    printed_.push_back(PrintedKey{named, print});
    index.insert(mix64(print.hash ^ print.length), i);
  }
}

std::optional<uint32_t> TreeBuilder::find_printed_duplicate(const Frame& frame, NodeId named,
                                                            const emit::KeyPrint& print) {
  const PrintedKey* printed = printed_.data() + frame.printed_begin;
  auto same = [&](uint32_t i) {
    return printed[i].print == print &&
           emit::same_key_text(tree_, printed[i].named, named, options_.schema);
  };
  return key_indexes_[frame.print_index].find_first(mix64(print.hash ^ print.length), same);
}

void TreeBuilder::insert_pair(Frame& frame, NodeId key, NodeId named, NodeId value) {
  // PERF: a mapping whose keys are all Scalars compares texts; only one that
  // met another key pays for prints.
  const bool by_print = frame.print_index != kNoNode || frame.lone_named != kNoNode ||
                        tree_.kind(key) != NodeKind::Scalar;
  if (by_print && frame.print_index == kNoNode && pairs_.size() == frame.child_begin) {
    // PERF: the first key has nothing to compare with; it is printed when a
    // second key comes. (A key nested in keys is the only key of each
    // mapping around it.)
    frame.lone_named = named;
    pairs_.push_back(Pair{key, value});
    frame.last_value = value;
    return;
  }
  emit::KeyPrint print;
  std::optional<uint32_t> existing;
  if (by_print) {
    if (frame.print_index == kNoNode) print_keys(frame);
    print = print_of(named);
    existing = find_printed_duplicate(frame, named, print);
  } else {
    existing = find_scalar_duplicate(frame, key);
  }
  if (existing) {
    Pair& pair = pairs_[frame.child_begin + *existing];
    bool checked =
        !depth_exceeded_ && !options_.allow_duplicate_keys && !is_null_like(tree_, named);
    if (checked) {
      // The build fails: the entry stays as it is, so the error names the
      // first key (an alias naming an open collection by its own text).
      NodeId first = by_print ? printed_[frame.printed_begin + *existing].named : pair.key;
      if (is_open(first)) first = pair.key;
      auto offset_of = [&](NodeId node) -> std::optional<uint64_t> {
        if (auto range = tree_.source_range(node)) return range->start;
        return std::nullopt;
      };
      error_ = CoreError::duplicate_key(emit::key_text(tree_, first, options_.schema),
                                        offset_of(key), offset_of(first));
      return;
    }
    // The entry keeps its place and becomes the later pair, whose value
    // reads return; the text of the pair it overrides stays on record. (Its
    // print stays: the later key is the same key.)
    overridden_.push_back(PendingOverride{*existing, text_span(tree_, pair)});
    overrode_ = true;
    pair = Pair{key, value};
    frame.last_value = value;
    return;
  }
  uint32_t pos = static_cast<uint32_t>(pairs_.size() - frame.child_begin);
  pairs_.push_back(Pair{key, value});
  frame.last_value = value;
  if (by_print) {
    printed_.push_back(PrintedKey{named, print});
    key_indexes_[frame.print_index].insert(mix64(print.hash ^ print.length), pos);
  } else if (frame.key_index != kNoNode) {
    key_indexes_[frame.key_index].insert(hash_bytes(tree_.scalar_text(key)), pos);
  }
}

// ===========================================================================
// Comments
// ===========================================================================

void TreeBuilder::attach_inline(NodeId node, TextRef text) {
  if (tree_.kind(node) == NodeKind::Alias || tree_.comment(node)) return;
  tree_.set_comment_ref(node, text, false);
}

void TreeBuilder::on_comment(const Event& event) {
  std::string_view body = schema::trim_unicode_space(event.value);
  PendingComment comment{true, !event.inline_comment, text_of(body)};
  if (!event.inline_comment) {
    pending_comment_ = comment;
    return;
  }
  if (stack_.empty()) {
    if (tree_.root() != kNoNode) attach_inline(tree_.root(), comment.text);
    return;
  }
  Frame& frame = stack_.back();
  if (!frame.mapping) {
    if (items_.size() > frame.child_begin) {
      attach_inline(items_.back(), comment.text);
    } else {
      frame.comment = comment;
    }
  } else if (frame.has_pending_key) {
    attach_inline(frame.pending_key, comment.text);
  } else if (frame.last_value != kNoNode) {
    attach_inline(frame.last_value, comment.text);
  } else {
    frame.comment = comment;
  }
}

// ===========================================================================
// Results
// ===========================================================================

std::optional<CoreError> TreeBuilder::final_error(
    const std::optional<parser::ParseError>& parse_failure) const {
  if (parse_failure) return CoreError::from_parser(*parse_failure);
  if (text_too_large_) return CoreError::text_too_large();
  if (integer_error_) return integer_error_;
  if (error_) return error_;
  if (depth_exceeded_) return CoreError::max_depth_exceeded(options_.max_depth);
  return std::nullopt;
}

void TreeBuilder::keep_text_aliases() {
  // PERF: only a tree that overrode a pair can read an alias otherwise than
  // its text does.
  if (overrode_) edit::keep_text_aliases(tree_);
  overrode_ = false;
}

CoreResult<Tree> TreeBuilder::finish(const std::optional<parser::ParseError>& parse_failure) {
  if (auto error = final_error(parse_failure)) return std::move(*error);
  keep_text_aliases();
  Tree result = std::move(tree_);
  result.set_built_depth_bound(deepest_);
  if (result.root() == kNoNode) result.set_root(result.add_null());
  if (resolves_merge_keys()) {
    resolve_merge_keys(result);
    result.set_built_depth_bound(std::nullopt);  // merged copies may sit deeper
  }
  return result;
}

CoreResult<Tree> TreeBuilder::take_document() {
  if (auto error = final_error(std::nullopt)) return std::move(*error);
  Tree result = std::move(documents_.front());
  documents_.erase(documents_.begin());
  if (resolves_merge_keys()) {
    resolve_merge_keys(result);
    result.set_built_depth_bound(std::nullopt);  // merged copies may sit deeper
  }
  return result;
}

CoreResult<std::vector<Tree>> TreeBuilder::finish_documents(
    const std::optional<parser::ParseError>& parse_failure) {
  if (auto error = final_error(parse_failure)) return std::move(*error);
  std::vector<Tree> result = std::move(documents_);
  if (result.empty()) {
    keep_text_aliases();
    Tree last = std::move(tree_);
    last.set_built_depth_bound(deepest_);
    if (last.root() == kNoNode) last.set_root(last.add_null());
    result.push_back(std::move(last));
  }
  if (resolves_merge_keys()) {
    for (Tree& tree : result) {
      resolve_merge_keys(tree);
      tree.set_built_depth_bound(std::nullopt);  // merged copies may sit deeper
    }
  }
  return result;
}

}  // namespace korvel::tree
