// Edit paths through merged entries: finding where a path meets one, the
// refusal, and the override (see merged_path.h).
#include "korvel/edit/merged_path.h"

#include <utility>

#include "korvel/edit/resolve.h"
#include "korvel/edit/slot.h"
#include "korvel/tree/merge.h"

namespace korvel::edit {

namespace {

using tree::NodeId;
using tree::NodeKind;

// Removes every anchor of the subtree `root` (keys included).
void drop_anchors(tree::Tree& t, NodeId root) {
  std::vector<NodeId> stack{root};
  while (!stack.empty()) {
    const NodeId id = stack.back();
    stack.pop_back();
    if (t.has_meta(id) && t.anchor(id)) t.set_anchor(id, std::nullopt);
    if (t.kind(id) == NodeKind::Mapping) {
      for (const tree::Pair& pair : t.pairs(id)) {
        stack.push_back(pair.key);
        stack.push_back(pair.value);
      }
    } else if (t.kind(id) == NodeKind::Sequence) {
      for (const NodeId item : t.items(id)) stack.push_back(item);
    }
  }
}

}  // namespace

std::optional<MergedMiss> find_merged_miss(const DocumentState& doc,
                                           std::span<const PathSegment> path) {
  const tree::Tree& t = doc.tree();
  if (doc.merge_keys() == MergeKeys::AsWritten || !t.may_hold_merge_key()) return std::nullopt;
  // The chain of a failed resolution holds the root and one node per segment
  // found: the segment after them is the one that missed, under the last.
  std::vector<NodeId> chain;
  if (resolve_chain(t, path, chain, &doc.schema()).ok() || chain.empty()) return std::nullopt;
  const size_t segment = chain.size() - 1;
  const NodeId parent = chain.back();
  if (segment >= path.size() || !path[segment].is_key() || t.kind(parent) != NodeKind::Mapping) {
    return std::nullopt;
  }
  std::optional<tree::Tree> view = tree::merged_copy(t);
  // The parent keeps its id in the view, with the merged pairs added.
  if (!view || !view->find_key_text(parent, path[segment].key)) return std::nullopt;
  return MergedMiss{segment, std::move(*view)};
}

EditError refuse_merged(const DocumentState& doc, std::span<const PathSegment> path,
                        EditError missed) {
  if (auto miss = find_merged_miss(doc, path)) {
    return EditError::of(EditErrorCode::MergedKey, path[miss->segment].key);
  }
  return missed;
}

std::optional<EditError> write_override(splice::EditFrame& frame, std::span<const PathSegment> path,
                                        const MergedMiss& miss,
                                        std::vector<splice::TextEdit>& edits) {
  tree::Tree& t = frame.tree();
  // The key is missing from its mapping as written: a set appends it there.
  Slot slot;
  if (auto e = resolve_slot(t, path.first(miss.segment + 1), kSetRules, slot, ChainUse::Keep,
                            &frame.doc().schema())) {
    return e;
  }
  const auto pos = miss.view.find_key_text(slot.parent, path[miss.segment].key);
  if (slot.kind != SlotKind::NewPair || !pos) {
    return EditError::of(EditErrorCode::Internal, "no merged entry to override");
  }
  const NodeId value =
      t.copy_from(miss.view, miss.view.pairs(slot.parent)[*pos].value, tree::CopyRanges::ClearAll);
  drop_anchors(t, value);
  auto text = replace_slot(frame, slot, value);
  if (!text.ok()) return text.error();
  edits.push_back(std::move(text.value()));
  return std::nullopt;
}

}  // namespace korvel::edit
