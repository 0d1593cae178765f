// The state of one round-trip document: its tree, its source text and the
// bookkeeping that keeps the two in step.
//
// Design
// ------
// A document holds the node tree it was parsed into and the text it was
// parsed from, as one shared immutable text (documents of one stream share
// the whole stream's text; snapshots share it too). Edits change the tree at
// once and mark the document dirty; the text is brought up to date lazily by
// `flush`, the next time somebody asks for it:
//
//   - while a splice state is present, the new text is its concatenation
//     (everything outside the edited ranges kept byte for byte); it becomes
//     the base of the next period of splice mode, with the tree's ranges
//     moved onto it (range_remap.h), so edits go on splicing;
//   - otherwise the emitter's rendering of the tree takes the place of the
//     document's own bytes (document_region.h): the other documents of a
//     stream, its markers and its directives stay byte for byte.
//
// The tree keeps merge keys as written (documents are never built with merge
// keys resolved, see `document_tree_options`); when the document was opened
// with `MergeKeys::Resolve`, readers go through `view`, the tree with merge
// keys resolved (merged_view.h), and edits through `tree`.
//
// `revision` counts successful edits; `splice_tried` records that an edit
// already tried to start splice mode since the text was last parsed or
// spliced: once a flush re-emitted the tree, the ranges no longer describe
// the text, and edits re-emit until the next parse. Transactions push a snapshot of all of it
// (tree, splice state, source, revision, flags) and a rollback restores it.
// The schema is not part of a snapshot.
//
// Thread safety: none here. The Python object guards a `DocumentState` with
// its shared/exclusive access counter; const members are safe under shared
// access, everything else needs exclusive access.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "korvel/edit/merged_view.h"
#include "korvel/emit/emit_error.h"
#include "korvel/emit/emit_options.h"
#include "korvel/schema/schema.h"
#include "korvel/splice/splice_state.h"
#include "korvel/tree/core_error.h"
#include "korvel/tree/load_options.h"
#include "korvel/tree/shared_text.h"
#include "korvel/tree/tree.h"

namespace korvel::edit {

/// How the readers of a document see its merge keys.
enum class MergeKeys : uint8_t {
  Resolve,    ///< merged, as loading the text gives them (`resolve_merges`)
  AsWritten,  ///< as "<<" entries
};

/// The options a document's tree is built with when the document is opened
/// (or reparsed) with `options`: the same, but merge keys stay as written.
tree::LoadOptions document_tree_options(const tree::LoadOptions& options);

/// How a document opened with `options` reads its merge keys.
inline MergeKeys merge_keys_of(const tree::LoadOptions& options) {
  return options.resolve_merges ? MergeKeys::Resolve : MergeKeys::AsWritten;
}

class DocumentState {
 public:
  /// A freshly parsed document: revision 0, clean, no splice state.
  /// `stream_index` is the document's position in the stream `source` holds
  /// (documents of a multi-document parse); absent when the tree is the last
  /// document of `source` (what a single-document build gives). `merge_keys`
  /// says how reads see the merge keys `tree` holds.
  DocumentState(schema::SchemaHandle schema, tree::Tree tree,
                std::optional<tree::SharedText> source,
                std::optional<uint32_t> stream_index = std::nullopt,
                MergeKeys merge_keys = MergeKeys::Resolve);

  // ---- reading ----------------------------------------------------------

  /// The tree as written: what edits change and the text is made from.
  const tree::Tree& tree() const { return tree_; }
  /// The tree as readers see it: `tree` with merge keys resolved under
  /// `MergeKeys::Resolve` (made on first use after a change, see
  /// merged_view.h), else `tree` itself. Valid until the next non-const call.
  const tree::Tree& view() const {
    if (merge_keys_ == MergeKeys::AsWritten || !tree_.may_hold_merge_key()) return tree_;
    return merged_view_->of(tree_);
  }
  MergeKeys merge_keys() const { return merge_keys_; }
  const schema::SchemaHandle& schema() const { return schema_; }
  /// Always "1.2".
  static std::string_view version() { return "1.2"; }
  const std::optional<tree::SharedText>& source() const { return source_; }
  /// Makes every line break written as a lone CR (old Mac texts) an LF, in
  /// place: the edits find lines by their LF, and would take the rest of
  /// such a text for one line. Byte for byte, so every range stays valid.
  /// Nothing happens when the source has no lone CR.
  void break_lines_with_lf();
  uint64_t revision() const { return revision_; }
  bool dirty() const { return dirty_; }
  bool splice_tried() const { return splice_tried_; }
  const std::optional<splice::SpliceState>& splice() const { return splice_; }
  std::optional<uint32_t> stream_index() const { return stream_index_; }
  size_t open_transactions() const { return snapshots_.size(); }

  // ---- text -------------------------------------------------------------

  /// Brings `source` up to date when the document is dirty; afterwards the
  /// splice state is gone and the document is clean. On failure nothing
  /// changes. Pure C++: callers run it detached.
  [[nodiscard]] std::optional<emit::EmitError> flush();

  /// Renders the tree under `options` (does not flush).
  [[nodiscard]] emit::EmitResult<std::string> emit(const emit::EmitOptions& options) const;

  /// Replaces the tree by a new build of `source` under `options` (the
  /// document's own position in a stream is kept). Call after a successful
  /// flush. The new schema is `options.schema` and the reading of merge keys
  /// `merge_keys_of(options)`; the splice state is dropped and splice mode
  /// may start again. On failure nothing changes. Requires a source text.
  [[nodiscard]] std::optional<tree::CoreError> reparse(const tree::LoadOptions& options);

  // ---- transactions -----------------------------------------------------

  /// Opens a scope: snapshots tree, splice state, source, revision and flags.
  void begin_transaction();
  /// Closes the innermost scope, restoring its snapshot when `rollback`.
  /// Returns false (and changes nothing) when no scope is open.
  bool end_transaction(bool rollback);

  // ---- for edits --------------------------------------------------------

  /// The tree, for an edit that changes it. Forgets the merged view: a
  /// reference `view` gave is stale from here on.
  tree::Tree& mutable_tree() {
    merged_view_->reset();
    return tree_;
  }
  /// An upper bound on the depth of the tree's deepest node (the root is at
  /// depth 0), absent when unknown; edits keep it (korvel/splice/edit_frame.h),
  /// a parse takes the build's.
  std::optional<uint64_t> depth_bound() const { return depth_bound_; }
  void set_depth_bound(std::optional<uint64_t> bound) { depth_bound_ = bound; }
  std::optional<splice::SpliceState>& mutable_splice() { return splice_; }
  void set_splice_tried() { splice_tried_ = true; }
  /// Called once by every successful edit: revision + 1, dirty.
  void record_edit() {
    ++revision_;
    dirty_ = true;
  }

 private:
  // The text a re-emitting flush writes, and whether the document became the
  // whole text (its place in a stream could not be found).
  struct Reemitted {
    std::string text;
    bool alone = false;
  };
  // The source with the document's own bytes replaced by the emitter's
  // rendering of the tree.
  [[nodiscard]] emit::EmitResult<Reemitted> reemit();

  struct Snapshot {
    tree::Tree tree;
    std::optional<splice::SpliceState> splice;
    std::optional<tree::SharedText> source;
    uint64_t revision;
    std::optional<uint32_t> stream_index;
    MergeKeys merge_keys;
    std::optional<uint64_t> depth_bound;
    bool dirty;
    bool splice_tried;
  };

  schema::SchemaHandle schema_;
  tree::Tree tree_;
  // On the heap so that the state stays movable (the view holds a lock).
  std::unique_ptr<MergedView> merged_view_ = std::make_unique<MergedView>();
  std::optional<tree::SharedText> source_;
  std::optional<splice::SpliceState> splice_;
  std::vector<Snapshot> snapshots_;
  uint64_t revision_ = 0;
  // Position of this document in the stream `source_` holds, for `reparse`
  // and for a re-emitting flush, which rewrites only this document's bytes.
  std::optional<uint32_t> stream_index_;
  MergeKeys merge_keys_ = MergeKeys::Resolve;
  std::optional<uint64_t> depth_bound_;
  bool dirty_ = false;
  bool splice_tried_ = false;
};

/// "scalar", "mapping", "sequence", "null" or "alias" for the root's variant
/// ("null" for a tree without a root).
std::string_view root_type_name(const tree::Tree& tree);

}  // namespace korvel::edit
