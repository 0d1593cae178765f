#include "korvel/emit/emitter.h"

#include <algorithm>
#include <vector>

#include "emit/anchor_order.h"
#include "emit/block_scalar.h"
#include "emit/properties.h"
#include "korvel/emit/indent_cache.h"
#include "korvel/emit/scalar_writer.h"
#include "korvel/schema/resolve.h"

namespace korvel::emit {

namespace {

using detail::BlockScalarPlan;
using tree::NodeId;
using tree::NodeKind;
using tree::Pair;
using tree::Tree;

// Block-scalar holder column of a root scalar: its body has no enclosing
// collection, so no indentation indicator can be written for it (readers
// disagree on what a root indicator is relative to).
constexpr size_t kRootHolder = static_cast<size_t>(-1);

// Implicit keys must stay below 1024 characters; keys presented longer than
// this are written in the explicit "? " form.
constexpr size_t kImplicitKeyLimit = 1000;
// PERF: keys of at most this many bytes cannot exceed the limit even when
// every byte becomes a six-character escape; only longer ones are measured.
constexpr size_t kSafeKeyBytes = 160;

constexpr size_t kNoOrder = static_cast<size_t>(-1);

// =====================================================================
// Pending work
// =====================================================================

// The emitter never recurses: a collection being written is a task on an
// explicit stack, and a child collection is pushed on top of its parent's
// task, which resumes when the child's tasks are done.
enum class TaskKind : uint8_t {
  BlockSeq,       // next item of a block sequence
  BlockMap,       // next entry of a block mapping
  Compact,        // next entry of a compact mapping item ("- a: 1\n  b: 2")
  BlockTail,      // the inline comment of a block collection, on its own line
  ExplicitValue,  // the ": value" half of an explicit entry
  FlowSeq,        // next member of a flow sequence
  FlowMap,        // next entry of a flow mapping
  FlowMapValue,   // the " : value" half of an explicit flow entry
  FlowClose,      // the closing bracket (and, for a block-level node, its line end)
};

struct Task {
  TaskKind kind;
  bool ends_line = false;  // FlowClose: the flow node is a whole block-level node
  NodeId node = tree::kNoNode;
  uint32_t index = 0;
  size_t column = 0;
  size_t depth = 0;
  size_t order = kNoOrder;  // BlockMap/Compact: start of the sorted pairs in `sorted_`
};

// Where a flow member sits; an empty plain scalar needs a stand-in only as a
// sequence member ("[a, , b]" is not YAML).
enum class FlowSlot : uint8_t { SeqItem, Key, Value };

class Emitter {
 public:
  Emitter(const Tree& tree, const EmitOptions& options, std::string& out)
      : tree_(tree), options_(options), out_(out) {}

  // The leading comment of `entry` (a key or an item) stays out of the
  // output: the caller keeps it in its text.
  void omit_leading_comment_of(NodeId entry) { omitted_lead_ = entry; }

  [[nodiscard]] bool document(NodeId root) {
    starts_ = {{root, false}};
    if (options_.explicit_start) out_.append("---\n");
    if (root == tree::kNoNode) {
      if (options_.max_depth == 0) return false;
      indents_.append(out_, options_.indent_offset);
      out_.append("null\n");
    } else if (!emit_node(root, options_.indent_offset, false, 0, kRootHolder) || !run()) {
      return false;
    }
    if (options_.explicit_end) out_.append("...\n");
    return true;
  }

  [[nodiscard]] bool sequence_item(NodeId item, size_t column, size_t depth) {
    starts_ = {{item, false}};
    return begin_item('-', item, column, depth + 1, column) && run();
  }

  [[nodiscard]] bool mapping_entry(NodeId key, NodeId value, size_t column, size_t depth) {
    starts_ = {{key, true}, {value, false}};
    return block_entry(key, value, column, depth + 1) && run();
  }

  // `node` (a scalar, null, alias or, anywhere but as a block value, a
  // collection in flow form) on the rest of one line, with its properties
  // and, when `with_comment`, its inline comment. False when it needs lines
  // of its own: a block collection or scalar, a standalone comment, or a
  // text the chosen quoting breaks over lines.
  [[nodiscard]] bool inline_value(NodeId node, InlinePlace place, bool with_comment) {
    const NodeKind kind = tree_.kind(node);
    const bool collection = tree_.is_collection(node);
    if (collection && place == InlinePlace::Block && !tree_.flow_style(node)) return false;
    if (auto c = tree_.comment(node); with_comment && c && c->standalone) return false;
    if (place == InlinePlace::FlowKey || place == InlinePlace::BlockKey) {
      // Keys are written as the mapping writers write them; an alias key
      // takes a space before its ":", which is the text's.
      const PlainContext context =
          place == InlinePlace::FlowKey ? PlainContext::Flow : PlainContext::Block;
      if (collection || with_comment || kind == NodeKind::Alias ||
          !implicit_key_ok(node, context)) {
        return false;
      }
      write_key(node, context);
    } else if (place != InlinePlace::Block || collection) {
      if (with_comment && tree_.comment(node) && place != InlinePlace::Block) return false;
      const FlowSlot slot = place == InlinePlace::FlowItem ? FlowSlot::SeqItem : FlowSlot::Value;
      if (!flow_member(node, 0, slot) || !run()) return false;
      if (with_comment) write_inline_comment_of(node);
    } else if (kind == NodeKind::Alias) {
      out_.push_back('*');
      out_.append(tree_.alias_name(node));
    } else {
      detail::write_properties(out_, tree_, node);
      if (kind == NodeKind::Null) {
        out_.append("null");
        if (with_comment) write_inline_comment_of(node);
      } else {
        const ScalarStyle style = tree_.style(node);
        if (style == ScalarStyle::Literal || style == ScalarStyle::Folded) return false;
        // The options of an inline emitter do not fold.
        write_block_scalar(node, kRootHolder, with_comment);
      }
    }
    return out_.find('\n') == std::string::npos;
  }

 private:
  // ---- steps ---------------------------------------------------------

  // A block-scalar body must be indented deeper than its collection.
  size_t body_step() const { return std::max<size_t>(options_.indent_size, 1); }
  // The next-line item of a sequence must be deeper than the dash.
  size_t item_step() const { return std::max<size_t>(options_.indent_sequence, 1); }
  // Compact mapping keys start after "- " at the least.
  size_t compact_step() const { return std::max<size_t>(options_.indent_sequence, 2); }
  // A node on the line after its key must be deeper than the key, except a
  // non-empty block sequence, whose dashes may stand at the key's column.
  size_t value_step(NodeId value) const {
    if (tree_.kind(value) == NodeKind::Sequence && !tree_.flow_style(value) &&
        tree_.size(value) > 0) {
      return options_.indent_sequence_value.value_or(options_.indent_mapping);
    }
    return std::max<size_t>(options_.indent_mapping, 1);
  }

  bool too_deep(size_t depth) const { return depth >= options_.max_depth; }

  // ---- node queries --------------------------------------------------

  // The comment still to be written for `node`: its own, unless that is a
  // leading comment already written above its item's "-" or left out.
  std::optional<tree::CommentView> own_comment(NodeId node) const {
    auto c = tree_.comment(node);
    if (c && c->standalone && (node == lead_written_ || node == omitted_lead_)) return std::nullopt;
    return c;
  }
  bool has_standalone_comment(NodeId node) const {
    auto c = own_comment(node);
    return c && c->standalone;
  }
  bool is_flow_collection(NodeId node) const {
    return tree_.is_collection(node) && tree_.flow_style(node);
  }
  bool is_block_collection(NodeId node) const {
    return tree_.is_collection(node) && !tree_.flow_style(node);
  }

  // Items that stay on the dash line.
  bool item_on_same_line(NodeId item) const {
    switch (tree_.kind(item)) {
      case NodeKind::Alias:
        return true;
      case NodeKind::Scalar:
      case NodeKind::Null:
        return !has_standalone_comment(item);
      case NodeKind::Mapping:
      case NodeKind::Sequence:
        return tree_.flow_style(item) && !has_standalone_comment(item);
    }
    return false;
  }

  // Values that stay on the key line (an empty flow collection takes any
  // comment after its brackets).
  bool value_on_same_line(NodeId value) const {
    if (is_flow_collection(value) && tree_.size(value) == 0) return true;
    return item_on_same_line(value);
  }

  // Whether `key` can be written as an implicit key: a scalar, null or alias
  // short enough. Collections and long keys take the explicit form.
  bool implicit_key_ok(NodeId key, PlainContext context) {
    NodeKind kind = tree_.kind(key);
    if (kind == NodeKind::Mapping || kind == NodeKind::Sequence) return false;
    if (kind != NodeKind::Scalar) return true;
    size_t props = 0;
    if (auto a = tree_.anchor(key)) props += a->size();
    if (auto t = tree_.tag(key)) props += t->handle.size() + t->suffix.size();
    if (tree_.scalar_text(key).size() + props <= kSafeKeyBytes) return true;
    // Measure the presentation itself, then take it back.
    size_t mark = out_.size();
    write_key(key, context);
    size_t chars = 0;
    for (size_t i = mark; i < out_.size(); ++i) {
      if ((static_cast<unsigned char>(out_[i]) & 0xC0) != 0x80) ++chars;
    }
    out_.resize(mark);
    return chars <= kImplicitKeyLimit;
  }

  // The compact item form: a non-empty block mapping without properties or a
  // comment still to write (its leading comment stands above the "-"), whose
  // keys are implicit and whose values fit on their line.
  bool compact_ok(NodeId item) {
    if (tree_.kind(item) != NodeKind::Mapping || tree_.flow_style(item)) return false;
    if (tree_.size(item) == 0 || detail::has_properties(tree_, item) || own_comment(item)) {
      return false;
    }
    // A comment of the first key would have to stand between "- " and the key
    // (with sorted keys, any key may come first).
    if (!options_.sort_keys && has_standalone_comment(tree_.pairs(item)[0].key)) return false;
    for (const Pair& p : tree_.pairs(item)) {
      if (options_.sort_keys && has_standalone_comment(p.key)) return false;
      NodeKind v = tree_.kind(p.value);
      if (v == NodeKind::Mapping || v == NodeKind::Sequence) {
        if (!tree_.flow_style(p.value) && !options_.compact_nested_items) return false;
      }
      if (has_standalone_comment(p.value)) return false;
      if (!implicit_key_ok(p.key, PlainContext::Block)) return false;
    }
    return true;
  }

  // A tagged plain scalar is typed by its tag, so its text is its data; an
  // untagged one is typed by resolution, so its value is.
  PlainKeeps keeps(NodeId scalar) const {
    return tree_.tag(scalar) ? PlainKeeps::Text : PlainKeeps::Value;
  }

  // ---- small writers -------------------------------------------------

  void write_comment_lines(size_t column, std::string_view text) {
    size_t start = 0;
    for (;;) {
      size_t end = text.find_first_of("\r\n", start);
      indents_.append(out_, column);
      out_.append("# ");
      out_.append(text.substr(start, end == std::string_view::npos ? end : end - start));
      out_.push_back('\n');
      if (end == std::string_view::npos) return;
      start = end + 1;
      if (text[end] == '\r' && start < text.size() && text[start] == '\n') ++start;
    }
  }

  void write_inline_comment(std::string_view text) {
    out_.append("  # ");
    // An inline comment must stay on its line.
    size_t from = out_.size();
    out_.append(text);
    std::replace_if(
        out_.begin() + static_cast<std::ptrdiff_t>(from), out_.end(),
        [](char c) { return c == '\n' || c == '\r'; }, ' ');
  }

  void write_standalone_comment(NodeId node, size_t column) {
    if (auto c = own_comment(node); c && c->standalone) write_comment_lines(column, c->text);
  }

  void write_inline_comment_of(NodeId node) {
    if (auto c = own_comment(node); c && !c->standalone) write_inline_comment(c->text);
  }

  // The key writer: properties and the key text on one line, without the
  // colon. Block-style scalars are quoted (an implicit key is one line); a
  // plain key keeps its text, as the dumper's keys do (write_plain_key).
  void write_key(NodeId key, PlainContext context) {
    switch (tree_.kind(key)) {
      case NodeKind::Scalar: {
        detail::write_properties(out_, tree_, key);
        std::string_view text = tree_.scalar_text(key);
        switch (tree_.style(key)) {
          case ScalarStyle::Plain:
            write_plain_key(out_, text, options_.width, context);
            break;
          case ScalarStyle::SingleQuoted:
            write_single_quoted(out_, text);
            break;
          case ScalarStyle::DoubleQuoted:
            write_double_quoted(out_, text);
            break;
          case ScalarStyle::Literal:
          case ScalarStyle::Folded:
            write_quoted(out_, text);
            break;
        }
        return;
      }
      case NodeKind::Alias:
        out_.push_back('*');
        out_.append(tree_.alias_name(key));
        return;
      case NodeKind::Null:
        detail::write_properties(out_, tree_, key);
        out_.append("null");
        return;
      case NodeKind::Mapping:
      case NodeKind::Sequence:
        break;  // never written as an implicit key
    }
  }

  // ":" after an implicit key; an alias name may end in ":", so a space
  // separates it.
  void write_key_colon(NodeId key) { out_.append(tree_.kind(key) == NodeKind::Alias ? " :" : ":"); }

  // A scalar's value in block context, with its inline comment unless told
  // not to, without the final line break. `holder` is the column of the
  // collection holding it.
  void write_block_scalar(NodeId node, size_t holder, bool with_comment = true) {
    std::string_view text = tree_.scalar_text(node);
    switch (tree_.style(node)) {
      case ScalarStyle::Plain:
        write_plain(out_, text, options_.width, options_.width, PlainContext::Block, keeps(node));
        break;
      case ScalarStyle::SingleQuoted:
        write_single_quoted(out_, text);
        break;
      case ScalarStyle::DoubleQuoted:
        write_double_quoted(out_, text);
        break;
      case ScalarStyle::Literal:
      case ScalarStyle::Folded: {
        size_t step = body_step();
        size_t limit = holder == kRootHolder ? 0 : step;
        BlockScalarPlan plan =
            detail::plan_block_scalar(text, tree_.style(node), tree_.chomping(node), limit);
        if (plan.form == BlockScalarPlan::Form::DoubleQuoted) {
          write_double_quoted(out_, text);
          break;
        }
        detail::write_block_header(out_, plan, step);
        // The comment goes after the header: after the body it would be
        // content.
        write_inline_comment_of(node);
        if (!text.empty()) {
          out_.push_back('\n');
          size_t base = holder == kRootHolder ? options_.indent_offset : holder;
          detail::write_block_body(out_, indents_, text, base + step);
        }
        return;
      }
    }
    if (with_comment) write_inline_comment_of(node);
  }

  // A scalar inside a flow collection: block styles are quoted there.
  void write_flow_scalar(NodeId node, FlowSlot slot, bool had_properties) {
    std::string_view text = tree_.scalar_text(node);
    switch (tree_.style(node)) {
      case ScalarStyle::Plain:
        if (slot == FlowSlot::SeqItem && !had_properties &&
            schema::trim_unicode_space(text).empty()) {
          // An empty member cannot be written in a flow sequence; "null"
          // reads back as the same value.
          out_.append("null");
        } else {
          write_plain(out_, text, options_.width, options_.width, PlainContext::Flow, keeps(node));
        }
        return;
      case ScalarStyle::SingleQuoted:
        write_single_quoted(out_, text);
        return;
      case ScalarStyle::DoubleQuoted:
        write_double_quoted(out_, text);
        return;
      case ScalarStyle::Literal:
      case ScalarStyle::Folded:
        write_quoted(out_, text);
        return;
    }
  }

  // ---- sorted order --------------------------------------------------

  // Copies the mapping's pairs into `sorted_` in key order and returns where
  // they start; kNoOrder when keys are not sorted.
  size_t order_for(NodeId map) {
    if (!options_.sort_keys || in_key(map)) return kNoOrder;
    size_t base = sorted_.size();
    auto pairs = tree_.pairs(map);
    sorted_.insert(sorted_.end(), pairs.begin(), pairs.end());
    auto key_text = [this](const Pair& p) {
      return tree_.kind(p.key) == NodeKind::Scalar ? tree_.scalar_text(p.key) : std::string_view();
    };
    std::stable_sort(sorted_.begin() + static_cast<std::ptrdiff_t>(base), sorted_.end(),
                     [&](const Pair& a, const Pair& b) { return key_text(a) < key_text(b); });
    return base;
  }

  // A mapping inside a mapping key keeps its order: the order is part of the
  // key a reader sees (its flow text), and sorting it could make two keys
  // one.
  bool in_key(NodeId map) {
    if (inside_keys_.empty()) mark_keys();
    return map < inside_keys_.size() && inside_keys_[map];
  }
  void mark_keys() {
    inside_keys_.assign(tree_.node_count(), false);
    std::vector<std::pair<NodeId, bool>> stack;
    for (const auto& start : starts_) {
      if (start.first != tree::kNoNode) stack.push_back(start);
    }
    while (!stack.empty()) {
      auto [n, in_key] = stack.back();
      stack.pop_back();
      inside_keys_[n] = in_key;
      if (tree_.kind(n) == NodeKind::Sequence) {
        for (NodeId item : tree_.items(n)) stack.push_back({item, in_key});
      } else if (tree_.kind(n) == NodeKind::Mapping) {
        for (const Pair& p : tree_.pairs(n)) {
          stack.push_back({p.key, true});
          stack.push_back({p.value, in_key});
        }
      }
    }
  }

  Pair pair_at(NodeId map, size_t order, uint32_t index) const {
    return order == kNoOrder ? tree_.pairs(map)[index] : sorted_[order + index];
  }

  void release_order(size_t order) {
    if (order != kNoOrder) sorted_.resize(order);
  }

  // ---- the node algorithm --------------------------------------------

  // Writes `node` at `column` as a block-level node (ending its last line),
  // or starts it and leaves the rest as tasks.
  [[nodiscard]] bool emit_node(NodeId node, size_t column, bool props_written, size_t depth,
                               size_t holder) {
    if (too_deep(depth)) return false;
    NodeKind kind = tree_.kind(node);
    switch (kind) {
      case NodeKind::Alias:
        indents_.append(out_, column);
        out_.push_back('*');
        out_.append(tree_.alias_name(node));
        out_.push_back('\n');
        return true;
      case NodeKind::Scalar:
      case NodeKind::Null:
        write_standalone_comment(node, column);
        indents_.append(out_, column);
        if (!props_written) detail::write_properties(out_, tree_, node);
        if (kind == NodeKind::Null) {
          out_.append("null");
          write_inline_comment_of(node);
        } else {
          write_block_scalar(node, holder);
        }
        out_.push_back('\n');
        return true;
      case NodeKind::Mapping:
      case NodeKind::Sequence:
        break;
    }
    bool empty = tree_.size(node) == 0;
    bool is_map = kind == NodeKind::Mapping;
    if (!empty) write_standalone_comment(node, column);
    if (tree_.flow_style(node)) {
      indents_.append(out_, column);
      if (!props_written) detail::write_properties(out_, tree_, node);
      if (empty) {
        out_.append(is_map ? "{}" : "[]");
        if (auto c = own_comment(node)) write_inline_comment(c->text);
        out_.push_back('\n');
        return true;
      }
      out_.push_back(is_map ? '{' : '[');
      stack_.push_back(Task{TaskKind::FlowClose, true, node});
      stack_.push_back(
          Task{is_map ? TaskKind::FlowMap : TaskKind::FlowSeq, false, node, 0, 0, depth + 1});
      return true;
    }
    if (!props_written && detail::has_properties(tree_, node)) {
      indents_.append(out_, column);
      detail::write_properties(out_, tree_, node);
      out_.push_back('\n');
    }
    if (empty) {
      indents_.append(out_, column);
      out_.append(is_map ? "{}" : "[]");
      if (auto c = own_comment(node)) write_inline_comment(c->text);
      out_.push_back('\n');
      return true;
    }
    if (auto c = own_comment(node); c && !c->standalone) {
      stack_.push_back(Task{TaskKind::BlockTail, false, node, 0, column});
    }
    if (is_map) {
      stack_.push_back(Task{TaskKind::BlockMap, false, node, 0, column, depth, order_for(node)});
    } else {
      stack_.push_back(Task{TaskKind::BlockSeq, false, node, 0, column, depth});
    }
    return true;
  }

  // One "- item" (or "? key" / ": value" of an explicit entry) at `column`;
  // `depth` is the item's own depth.
  [[nodiscard]] bool begin_item(char indicator, NodeId item, size_t column, size_t depth,
                                size_t holder) {
    if (indicator == '-') {
      // An item's own-line comment stands above its "-", as a key's stands
      // above the key: there it reads back as the item's, and the item keeps
      // the layout it has without one.
      if (auto c = own_comment(item); c && c->standalone) {
        write_comment_lines(column, c->text);
        lead_written_ = item;
      }
    }
    indents_.append(out_, column);
    out_.push_back(indicator);
    out_.push_back(' ');
    if (indicator == '-' && compact_ok(item)) {
      size_t step = compact_step();
      indents_.append(out_, step - 2);
      size_t key_column = column + step;
      size_t order = order_for(item);
      Pair first = pair_at(item, order, 0);
      // The remaining entries resume after whatever the first value pushes.
      stack_.push_back(Task{TaskKind::Compact, false, item, 1, key_column, depth + 1, order});
      return entry_at_column(first.key, first.value, key_column, depth + 1);
    }
    if (item_on_same_line(item)) return emit_node(item, 0, false, depth, holder);
    // The next-line form: the line keeps the indicator's trailing space.
    out_.push_back('\n');
    return emit_node(item, column + item_step(), false, depth, holder);
  }

  // One entry of a block mapping at `column`; key and value are at `depth`.
  [[nodiscard]] bool block_entry(NodeId key, NodeId value, size_t column, size_t depth) {
    if (!implicit_key_ok(key, PlainContext::Block)) {
      stack_.push_back(Task{TaskKind::ExplicitValue, false, value, 0, column, depth});
      return begin_item('?', key, column, depth, column);
    }
    write_standalone_comment(key, column);
    indents_.append(out_, column);
    return entry_at_column(key, value, column, depth);
  }

  bool empty_plain(NodeId node) const {
    return tree_.kind(node) == NodeKind::Scalar && tree_.style(node) == ScalarStyle::Plain &&
           tree_.scalar_text(node).empty() && !detail::has_properties(tree_, node);
  }

  // The rest of a block mapping entry whose implicit key starts here, at
  // `column`: the key, ":" and the value, on the key's line or below it.
  [[nodiscard]] bool entry_at_column(NodeId key, NodeId value, size_t column, size_t depth) {
    write_key(key, PlainContext::Block);
    write_key_colon(key);
    if (empty_plain(value) && has_standalone_comment(value) && !own_comment(key)) {
      // An empty value has no line for a comment to stand above: below its
      // key the comment would read as one after the mapping, or as the next
      // key's. It goes after the ":", where it reads back as the key's, which
      // is where a reader looks for the comment of a value without one.
      write_inline_comment(own_comment(value)->text);
      lead_written_ = value;
      out_.push_back('\n');
      return true;
    }
    if (value_on_same_line(value)) {
      out_.push_back(' ');
      return emit_node(value, 0, false, depth, column);
    }
    // The next-line form keeps the value's properties on the key line.
    if (tree_.kind(value) != NodeKind::Alias) {
      if (auto a = tree_.anchor(value)) {
        out_.append(" &");
        out_.append(*a);
      }
      if (auto t = tree_.tag(value)) {
        out_.push_back(' ');
        detail::write_tag(out_, *t);
      }
    }
    out_.push_back('\n');
    return emit_node(value, column + value_step(value), true, depth, column);
  }

  // One member of a flow collection, written inline; nested collections
  // continue as tasks.
  [[nodiscard]] bool flow_member(NodeId node, size_t depth, FlowSlot slot) {
    if (too_deep(depth)) return false;
    NodeKind kind = tree_.kind(node);
    if (kind == NodeKind::Alias) {
      out_.push_back('*');
      out_.append(tree_.alias_name(node));
      return true;
    }
    bool had_properties = detail::has_properties(tree_, node);
    detail::write_properties(out_, tree_, node);
    switch (kind) {
      case NodeKind::Null:
        out_.append("null");
        return true;
      case NodeKind::Scalar:
        write_flow_scalar(node, slot, had_properties);
        return true;
      default:
        break;
    }
    bool is_map = kind == NodeKind::Mapping;
    if (tree_.size(node) == 0) {
      out_.append(is_map ? "{}" : "[]");
      return true;
    }
    out_.push_back(is_map ? '{' : '[');
    stack_.push_back(Task{TaskKind::FlowClose, false, node});
    stack_.push_back(
        Task{is_map ? TaskKind::FlowMap : TaskKind::FlowSeq, false, node, 0, 0, depth + 1});
    return true;
  }

  // ---- the work loop -------------------------------------------------

  [[nodiscard]] bool run() {
    while (!stack_.empty()) {
      Task& top = stack_.back();
      const Task task = top;
      switch (task.kind) {
        case TaskKind::BlockSeq: {
          if (task.index == tree_.size(task.node)) {
            stack_.pop_back();
            break;
          }
          ++top.index;
          NodeId item = tree_.items(task.node)[task.index];
          if (!begin_item('-', item, task.column, task.depth + 1, task.column)) return false;
          break;
        }
        case TaskKind::BlockMap: {
          if (task.index == tree_.size(task.node)) {
            release_order(task.order);
            stack_.pop_back();
            break;
          }
          ++top.index;
          Pair p = pair_at(task.node, task.order, task.index);
          if (!block_entry(p.key, p.value, task.column, task.depth + 1)) return false;
          break;
        }
        case TaskKind::Compact: {
          if (task.index == tree_.size(task.node)) {
            release_order(task.order);
            stack_.pop_back();
            break;
          }
          ++top.index;
          Pair p = pair_at(task.node, task.order, task.index);
          if (!block_entry(p.key, p.value, task.column, task.depth)) return false;
          break;
        }
        case TaskKind::BlockTail: {
          stack_.pop_back();
          if (auto c = tree_.comment(task.node)) write_comment_lines(task.column, c->text);
          break;
        }
        case TaskKind::ExplicitValue: {
          stack_.pop_back();
          if (!begin_item(':', task.node, task.column, task.depth, task.column)) return false;
          break;
        }
        case TaskKind::FlowSeq: {
          if (task.index == tree_.size(task.node)) {
            stack_.pop_back();
            break;
          }
          ++top.index;
          if (task.index > 0) out_.append(", ");
          NodeId item = tree_.items(task.node)[task.index];
          if (!flow_member(item, task.depth, FlowSlot::SeqItem)) return false;
          break;
        }
        case TaskKind::FlowMap: {
          if (task.index == tree_.size(task.node)) {
            stack_.pop_back();
            break;
          }
          ++top.index;
          if (task.index > 0) out_.append(", ");
          Pair p = tree_.pairs(task.node)[task.index];
          if (!implicit_key_ok(p.key, PlainContext::Flow)) {
            out_.append("? ");
            stack_.push_back(Task{TaskKind::FlowMapValue, false, p.value, 0, 0, task.depth});
            if (!flow_member(p.key, task.depth, FlowSlot::Key)) return false;
            break;
          }
          write_key(p.key, PlainContext::Flow);
          out_.append(tree_.kind(p.key) == NodeKind::Alias ? " : " : ": ");
          if (!flow_member(p.value, task.depth, FlowSlot::Value)) return false;
          break;
        }
        case TaskKind::FlowMapValue: {
          stack_.pop_back();
          out_.append(" : ");
          if (!flow_member(task.node, task.depth, FlowSlot::Value)) return false;
          break;
        }
        case TaskKind::FlowClose: {
          stack_.pop_back();
          out_.push_back(tree_.kind(task.node) == NodeKind::Mapping ? '}' : ']');
          if (task.ends_line) {
            write_inline_comment_of(task.node);
            out_.push_back('\n');
          }
          break;
        }
      }
    }
    return true;
  }

  const Tree& tree_;
  const EmitOptions& options_;
  std::string& out_;
  IndentCache indents_;
  std::vector<Task> stack_;
  std::vector<Pair> sorted_;  // sorted pairs of the open block mappings, a stack
  // Leading comments handled outside the node's own writing: the item whose
  // comment stands above its "-" (each item is begun once, and its comment
  // consulted before the next item begins), and the entry whose comment the
  // caller keeps.
  NodeId lead_written_ = tree::kNoNode;
  // Where the nodes written start (and whether inside a key), and, once a
  // sorted mapping asked, which nodes lie inside a mapping key.
  std::vector<std::pair<NodeId, bool>> starts_;
  std::vector<bool> inside_keys_;
  NodeId omitted_lead_ = tree::kNoNode;
};

const EmitOptions& default_options() {
  static const EmitOptions options;
  return options;
}

}  // namespace

std::optional<std::string_view> leading_comment(const Tree& tree, NodeId entry) {
  auto c = tree.comment(entry);
  if (!c || !c->standalone) return std::nullopt;
  return c->text;
}

std::optional<EmitError> emit_document_to(std::string& out, const Tree& tree, NodeId root,
                                          const EmitOptions& options) {
  size_t mark = out.size();
  // PERF: one growth up front for the common sizes (about 12 bytes a node).
  out.reserve(mark + tree.node_count() * 12);
  // Sorting may move an alias ahead of its anchor; then a repaired copy,
  // already in key order, is written without sorting.
  std::optional<Tree> repaired;
  EmitOptions unsorted;
  if (options.sort_keys && root != tree::kNoNode) {
    repaired = detail::anchors_before_aliases(tree, root);
    if (repaired) {
      unsorted = options;
      unsorted.sort_keys = false;
    }
  }
  Emitter emitter(repaired ? *repaired : tree, repaired ? unsorted : options, out);
  if (!emitter.document(root)) {
    out.resize(mark);
    return EmitError::max_depth_exceeded(options.max_depth);
  }
  return std::nullopt;
}

EmitResult<std::string> emit_document(const Tree& tree, NodeId root, const EmitOptions& options) {
  std::string out;
  if (auto error = emit_document_to(out, tree, root, options)) return std::move(*error);
  return out;
}

EmitResult<std::string> emit_sequence_item(const Tree& tree, NodeId item, size_t column,
                                           size_t depth, LeadingComment lead,
                                           const EmitOptions* layout) {
  std::string out;
  Emitter emitter(tree, layout ? *layout : default_options(), out);
  if (lead == LeadingComment::Omit) emitter.omit_leading_comment_of(item);
  if (!emitter.sequence_item(item, column, depth)) {
    return EmitError::max_depth_exceeded(default_options().max_depth);
  }
  return out;
}

std::optional<std::string> emit_inline_value(const Tree& tree, NodeId node, InlinePlace place,
                                             bool with_comment) {
  static const EmitOptions unfolded = [] {
    EmitOptions o;
    o.width = 0;
    return o;
  }();
  std::string out;
  Emitter emitter(tree, unfolded, out);
  if (!emitter.inline_value(node, place, with_comment)) return std::nullopt;
  return out;
}

EmitResult<std::string> emit_mapping_entry(const Tree& tree, NodeId key, NodeId value,
                                           size_t column, size_t depth, LeadingComment lead,
                                           const EmitOptions* layout) {
  std::string out;
  Emitter emitter(tree, layout ? *layout : default_options(), out);
  if (lead == LeadingComment::Omit) emitter.omit_leading_comment_of(key);
  if (!emitter.mapping_entry(key, value, column, depth)) {
    return EmitError::max_depth_exceeded(default_options().max_depth);
  }
  return out;
}

}  // namespace korvel::emit
