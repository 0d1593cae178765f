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
//     (everything outside the edited ranges kept byte for byte);
//   - otherwise the emitter's rendering of the tree takes the place of the
//     document's own bytes (document_region.h): the other documents of a
//     stream, its markers and its directives stay byte for byte.
//
// `revision` counts successful edits; `splice_tried` records that an edit
// already tried to start splice mode since the last parse, so a document
// splices at most once per parse. Transactions push a snapshot of all of it
// (tree, splice state, source, revision, flags) and a rollback restores it.
// The schema is not part of a snapshot.
//
// Thread safety: none here. The Python object guards a `DocumentState` with
// its shared/exclusive access counter; const members are safe under shared
// access, everything else needs exclusive access.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "korvel/emit/emit_error.h"
#include "korvel/emit/emit_options.h"
#include "korvel/schema/schema.h"
#include "korvel/splice/splice_state.h"
#include "korvel/tree/core_error.h"
#include "korvel/tree/load_options.h"
#include "korvel/tree/shared_text.h"
#include "korvel/tree/tree.h"

namespace korvel::edit {

class DocumentState {
 public:
  /// A freshly parsed document: revision 0, clean, no splice state.
  /// `stream_index` is the document's position in the stream `source` holds
  /// (documents of a multi-document parse); absent when the tree is the last
  /// document of `source` (what a single-document build gives).
  DocumentState(schema::SchemaHandle schema, tree::Tree tree,
                std::optional<tree::SharedText> source,
                std::optional<uint32_t> stream_index = std::nullopt);

  // ---- reading ----------------------------------------------------------

  const tree::Tree& tree() const { return tree_; }
  const schema::SchemaHandle& schema() const { return schema_; }
  /// Always "1.2".
  static std::string_view version() { return "1.2"; }
  const std::optional<tree::SharedText>& source() const { return source_; }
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
  /// flush. The new schema is `options.schema`; the splice state is dropped
  /// and splice mode may start again. On failure nothing changes. Requires
  /// a source text.
  [[nodiscard]] std::optional<tree::CoreError> reparse(const tree::LoadOptions& options);

  // ---- transactions -----------------------------------------------------

  /// Opens a scope: snapshots tree, splice state, source, revision and flags.
  void begin_transaction();
  /// Closes the innermost scope, restoring its snapshot when `rollback`.
  /// Returns false (and changes nothing) when no scope is open.
  bool end_transaction(bool rollback);

  // ---- for edits --------------------------------------------------------

  /// The tree, for an edit that changes it.
  tree::Tree& mutable_tree() { return tree_; }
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
    std::optional<uint64_t> depth_bound;
    bool dirty;
    bool splice_tried;
  };

  schema::SchemaHandle schema_;
  tree::Tree tree_;
  std::optional<tree::SharedText> source_;
  std::optional<splice::SpliceState> splice_;
  std::vector<Snapshot> snapshots_;
  uint64_t revision_ = 0;
  // Position of this document in the stream `source_` holds, for `reparse`
  // and for a re-emitting flush, which rewrites only this document's bytes.
  std::optional<uint32_t> stream_index_;
  std::optional<uint64_t> depth_bound_;
  bool dirty_ = false;
  bool splice_tried_ = false;
};

/// "scalar", "mapping", "sequence", "null" or "alias" for the root's variant
/// ("null" for a tree without a root).
std::string_view root_type_name(const tree::Tree& tree);

}  // namespace korvel::edit
