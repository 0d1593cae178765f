// The tree builder: a consumer of parser events that makes node trees.
//
// Feed it every event of one parse with `on_event`, then call `finish` (or
// `finish_documents` for a stream) with the parser's failure, if any:
//
//     TreeBuilder builder(source, options, /*collect_documents=*/false);
//     parser::Parser parser(source.view());
//     parser::Event event;
//     while (parser.next(event)) builder.on_event(event);
//     CoreResult<Tree> tree = builder.finish(parser.error());
//
// It keeps a stack of open collections (no recursion: any nesting depth is
// heap only), refuses collections beyond `max_depth`, applies the
// duplicate-key rule, attaches comments and records source ranges from the
// byte offsets of the event marks.
//
// Duplicate keys: two keys are the same key when they become the same Python
// key: a Scalar key its text, whatever its style, tag or comment; a collection
// key its flow text (emit/key_text.h), whatever its comments, styles,
// anchors and tags; an alias key the key its anchor names at that point in
// the text (an alias naming a collection still open is unique, but for
// another alias naming it). Keys whose text is null-like ("", "~" or "null"
// in any letter case) are exempt from the error, as
// is everything once the depth limit was exceeded or with
// `allow_duplicate_keys`; a repeated key then keeps its first position and
// takes the later pair, key and value (so the pair's ranges name one
// occurrence in the text, the one reads see), and the tree records the text
// of the pair it overrode (tree::OverriddenPair). Otherwise the build
// reports DuplicateKey (the last one found) but runs on to the end of the
// text. As that leaves nodes out and moves others ahead, a tree that
// overrode a pair gets its aliases' meaning in the text back
// (edit/text_aliases.h).
//
// Comments: a standalone comment waits in a pending slot for the next
// scalar or collection start; a collection start moves it into a single
// container slot that the collection takes at its end (so a collection that
// holds a nested collection ends without comment). An inline comment goes to
// the node it follows: the last item of the open sequence, the pending key or
// the last value of the open mapping, or the root; with no such node it fills
// the container slot. A node never gets a second comment; aliases get none.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "korvel/emit/key_print.h"
#include "korvel/parser/event.h"
#include "korvel/parser/parse_error.h"
#include "korvel/tree/core_error.h"
#include "korvel/tree/load_options.h"
#include "korvel/tree/shared_text.h"
#include "korvel/tree/tree.h"

namespace korvel::tree {

namespace detail {
class KeyIndex;
}

class TreeBuilder {
 public:
  /// `source` is the text being parsed: event values that point into it are
  /// stored as slices of it (no copy) and the trees keep it alive. Views that
  /// point elsewhere are copied into the tree. A `source` without owner
  /// (`SharedText::from_static`) must outlive the trees.
  TreeBuilder(SharedText source, const LoadOptions& options, bool collect_documents);
  ~TreeBuilder();
  TreeBuilder(const TreeBuilder&) = delete;
  TreeBuilder& operator=(const TreeBuilder&) = delete;

  void on_event(const parser::Event& event);

  /// Result of a single-document build: the last top-level node, or a Null
  /// root when there was none. `parse_failure` is the parser's failure
  /// (`Parser::error()`) when the parse failed. Errors in order of
  /// precedence: the parser's failure (kind Parse, source Parser, with its
  /// code and position), a text too large for the tree (source
  /// TextTooLarge), the first integer beyond `max_integer_digits` (source
  /// Value, with its position), the last duplicate key, an exceeded depth. Merge keys are
  /// resolved here when the options ask for it and a "<<" scalar was seen.
  [[nodiscard]] CoreResult<Tree> finish(const std::optional<parser::ParseError>& parse_failure);
  /// Result of a stream build: one tree per document; when no document
  /// ended, a one-element list with the last root (or a Null root).
  [[nodiscard]] CoreResult<std::vector<Tree>> finish_documents(
      const std::optional<parser::ParseError>& parse_failure);

  /// A stream build read one document at a time: whether a document ended
  /// since the last `take_document`.
  bool has_document() const { return !documents_.empty(); }
  /// The oldest document that ended (see `has_document`), its merge keys
  /// resolved as `finish_documents` resolves them; or the build's failure so
  /// far (as `finish_documents` ranks them, without a parser failure). The
  /// builder then forgets the document.
  [[nodiscard]] CoreResult<Tree> take_document();

  /// `finish` resolves merge keys: the options ask for it and a "<<" scalar
  /// was seen. The trees then hold copies of nodes away from where the text
  /// has them.
  bool resolves_merge_keys() const { return options_.resolve_merges && has_merge_key_; }

 private:
  struct PendingComment {
    bool present = false;
    bool standalone = true;
    TextRef text;
  };
  struct Frame {
    NodeId node;
    uint32_t child_begin;  // into items_ or pairs_ below
    bool mapping;
    bool flow;
    bool has_pending_key;
    bool child_has_range;
    NodeId pending_key;
    NodeId pending_named;  // the node whose key text `pending_key` stands for
    uint64_t start;
    uint64_t max_child_end;
    uint32_t key_index;  // into key_indexes_, kNoNode when none
    // Mappings that met a key other than a Scalar: an index of every key's
    // print (into key_indexes_, kNoNode when none) and where the frame's
    // entries of `printed_` start, one per pair in pair order.
    uint32_t print_index;
    uint32_t printed_begin;
    // A mapping whose first key is not a Scalar, before it has a print
    // index: the node that key names (kNoNode otherwise).
    NodeId lone_named;
    // Mappings: where this frame's entries of `overridden_` start, and the
    // value of the pair completed last (not always the last of `pairs_`: a
    // repeated key completes a pair in its first position).
    uint32_t overridden_begin;
    NodeId last_value;
    // The collection's own comment: the standalone one above its start, or
    // an inline one met before its first entry. Given to the node when the
    // collection ends (per frame: a nested collection has its own).
    PendingComment comment;
  };
  // An overridden pair of an open mapping: the position of the pair that
  // overrode it, and its text.
  struct PendingOverride {
    uint32_t position;
    std::optional<SourceRange> range;
  };
  // A key of a mapping whose keys are compared by print.
  struct PrintedKey {
    NodeId named;  // the node whose key text the key stands for
    emit::KeyPrint print;
  };

  TextRef text_of(std::string_view view);
  void on_scalar(const parser::Event& event);
  void check_integer_digits(const parser::Event& event);
  void on_alias(const parser::Event& event);
  void on_collection_start(const parser::Event& event, bool mapping);
  void on_collection_end(const parser::Event& event);
  void on_comment(const parser::Event& event);
  void apply_anchor_and_tag(NodeId node, const parser::Event& event);
  void complete(NodeId node);
  void insert_pair(Frame& frame, NodeId key, NodeId named, NodeId value);
  std::optional<uint32_t> find_scalar_duplicate(Frame& frame, NodeId key);
  std::optional<uint32_t> find_printed_duplicate(const Frame& frame, NodeId named,
                                                 const emit::KeyPrint& print);
  void print_keys(Frame& frame);
  uint32_t take_key_index();
  NodeId named_key(NodeId key) const;
  bool is_open(NodeId node) const;
  emit::KeyPrint print_of(NodeId named);
  void attach_inline(NodeId node, TextRef text);
  void start_new_tree();
  // Gives the aliases of `tree_` the meaning the text gives them, when
  // overriding a pair may have changed it.
  void keep_text_aliases();
  std::optional<CoreError> final_error(
      const std::optional<parser::ParseError>& parse_failure) const;

  SharedText source_;
  LoadOptions options_;
  bool collect_documents_;

  Tree tree_;
  std::vector<Tree> documents_;
  std::vector<Frame> stack_;
  std::vector<NodeId> items_;  // children of open sequences, innermost last
  std::vector<Pair> pairs_;    // pairs of open mappings, innermost last
  // Overridden pairs of open mappings, innermost last.
  std::vector<PendingOverride> overridden_;
  std::vector<detail::KeyIndex> key_indexes_;
  std::vector<uint32_t> free_key_indexes_;
  std::vector<PrintedKey> printed_;  // keys of open mappings compared by print, innermost last
  emit::KeyPrints key_prints_;       // collections printed so far (duplicate checks)
  // Anchor name -> the node that defined it last, for alias keys.
  std::unordered_map<std::string_view, NodeId> anchors_;

  PendingComment pending_comment_;

  std::optional<CoreError> error_;
  std::optional<CoreError> integer_error_;
  uint64_t refused_depth_ = 0;  // collections refused by the depth limit, still open
  uint64_t deepest_ = 0;        // deepest nesting of collections in the tree being built
  bool depth_exceeded_ = false;
  bool has_merge_key_ = false;
  bool text_too_large_ = false;
  bool overrode_ = false;     // `tree_` overrode a pair
  uint32_t source_slot_ = 0;  // owner slot of the source text in `tree_`
};

}  // namespace korvel::tree
