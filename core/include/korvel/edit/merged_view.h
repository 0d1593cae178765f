// What the readers of a document see when its tree holds merge keys.
//
// Design
// ------
// A document keeps its "<<" entries as written: edits change the text the
// user wrote, and a configuration that several mappings share stays shared.
// Its readers (get, [], to_dict, walking, ...) see what loading the text
// gives: the tree with merge keys resolved by the loader's own resolution
// (korvel/tree/merge.h, `merged_copy`). That copy is made on the first read
// after a change and kept until the next change:
//
//     «d: &d {a: 1}\nm:\n  <<: *d\n  b: 2\n»
//       tree   m: {<<: *d, b: 2}       edits resolve paths here
//       view   m: {a: 1, b: 2}         reads resolve paths here
//
// Every node of the tree keeps its id in the view, so a path walked in the
// tree can be followed in the view node for node (merged_path.h).
//
// Thread safety: `of` may run from several readers at once (the document's
// shared access); the first one makes the copy under a lock, the others
// wait for it or find it ready. `reset` needs the document's exclusive
// access. No Python code runs under the lock.
#pragma once

#include <atomic>
#include <mutex>
#include <optional>

#include "korvel/tree/tree.h"

namespace korvel::edit {

class MergedView {
 public:
  /// `tree` with its merge keys resolved: `tree` itself when it holds none,
  /// else the copy made for `tree` since the last `reset`. `tree` must be
  /// the tree the view was reset for, unchanged since.
  const tree::Tree& of(const tree::Tree& tree) const;

  /// Forgets the copy: the tree is about to change.
  void reset() { ready_.store(false, std::memory_order_relaxed); }

 private:
  mutable std::mutex mutex_;
  mutable std::atomic<bool> ready_{false};
  mutable std::optional<tree::Tree> merged_;
};

}  // namespace korvel::edit
