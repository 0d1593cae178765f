/*
 * Builds the merged copy of a tree once, under double-checked locking, and serves it, or the tree
 * itself when no copy results.
 */
#include "korvel/edit/merged_view.h"

#include "korvel/tree/merge.h"

namespace korvel::edit {

const tree::Tree& MergedView::of(const tree::Tree& tree) const {
  if (!ready_.load(std::memory_order_acquire)) {
    std::lock_guard lock(mutex_);
    if (!ready_.load(std::memory_order_relaxed)) {
      merged_ = tree::merged_copy(tree);
      ready_.store(true, std::memory_order_release);
    }
  }
  return merged_ ? *merged_ : tree;
}

}  // namespace korvel::edit
