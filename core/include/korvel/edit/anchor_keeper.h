// Keeping the value of every alias an edit did not address.
//
// Design
// ------
// An alias means the definition of its name that reading the tree has seen
// last: an anchored node defines its name from its start, and a collection
// defines it again at its end (over definitions of the same name inside
// it); an alias inside the collection it means reads as None, that node not
// being complete there. An edit that deletes or replaces an anchored node,
// takes its anchor away or renames it, or moves nodes past each other (a
// move, a sort) can leave an alias with no definition before it (the text
// no longer parses) or with another one (its value changes). The keeper
// gives such aliases their meaning back the way a user would write it:
//
//   - the first alias whose definition is gone takes the node over, anchor
//     included, written out in full in its place; later aliases keep
//     referring to it there:
//
//       «a: &x {k: 1}\nb: *x\nc: *x\n»   delete [a]   «b: &x {k: 1}\nc: *x\n»
//       «a: &x 1\nb: *x\n»               remove the anchor of [a]
//                                                      «a: 1\nb: &x 1\n»
//
//   - when the definition is still in the tree but now after the alias, the
//     two change places, so the node stays one node:
//
//       «z: &x 1\ny: *x\n»               sort []      «y: &x 1\nz: *x\n»
//
// A replacement that keeps the anchor (the carry-over of a set) continues
// the definition: aliases then follow the new value, as they do when the
// text of the anchored node is edited. An alias inside the node it means
// cannot take that node over (it would hold itself); when it has to, it
// becomes the null it read as:
//
//       «b: &y [1, *y]\n»              remove the anchor of [b]
//                                                      «b: [1, null]\n»
//
// Usage, within one edit:
//
//   AnchorKeeper keeper;
//   keeper.before_removal(t, old)        // before the tree changes: what the
//   keeper.before_reorder(t, moved)      // edit removes, moves or re-anchors
//   keeper.before_anchor_change(t, n, name)
//   keeper.copied(t, original, copy)     // new nodes that stand for old ones
//   keeper.replaced(t, old, fresh)
//   ... change the tree ...
//   if (keeper.restore(t)) ...           // the tree changed beyond the edit's
//                                        // own place: its text must be redone
//
// The `before_*` calls arm the keeper only when the subtree they name holds
// an anchor (a reordering: an anchor or an alias) or an anchor really
// changes; arming records, for every alias of the tree, the definition it
// means. They must come before the tree changes. Unarmed, the other calls
// and `restore` do nothing.
//
// Cost (PERF): unarmed, one walk of each subtree named, without allocation
// for a leaf; armed, two walks of the whole tree and a map entry per alias
// and per copied node. Edits that touch no anchor never arm.
//
// Thread safety: none; the keeper belongs to one edit under the document's
// exclusive access.
#pragma once

#include <optional>
#include <string_view>
#include <unordered_map>

#include "korvel/tree/tree.h"

namespace korvel::edit {

class AnchorKeeper {
 public:
  /// The subtree `node` is about to leave the tree (deleted or replaced).
  void before_removal(const tree::Tree& t, tree::NodeId node);
  /// The subtree `node` is about to move (a move's source) or have its
  /// entries reordered (a sort).
  void before_reorder(const tree::Tree& t, tree::NodeId node);
  /// The anchor of `node` is about to become `name` (absent: none).
  void before_anchor_change(const tree::Tree& t, tree::NodeId node,
                            std::optional<std::string_view> name);

  /// Arms the keeper with what an alias means, worked out elsewhere (a
  /// build whose repeated keys dropped or moved definitions, see
  /// text_aliases.h) instead of from the tree.
  void expect(tree::NodeId alias, tree::NodeId meant) {
    armed_ = true;
    meant_.emplace(alias, meant);
  }

  /// `copy`, just made by `copy_from` of `original` (same tree, structure
  /// not changed since), stands for `original`, node for node.
  void copied(const tree::Tree& t, tree::NodeId original, tree::NodeId copy);
  /// `fresh` takes the place of `old`; carrying the same anchor, it
  /// continues that definition.
  void replaced(const tree::Tree& t, tree::NodeId old, tree::NodeId fresh);

  /// After the tree has changed: every alias that now means another node
  /// than before (or none) gets its node back as described above. Returns
  /// true when it changed the tree.
  [[nodiscard]] bool restore(tree::Tree& t);

 private:
  void arm(const tree::Tree& t);
  /// The node of the tree before the edit that `node` stands for.
  tree::NodeId origin(tree::NodeId node) const;

  bool armed_ = false;
  // Alias -> the definition it meant before the edit (dangling aliases have
  // no entry).
  std::unordered_map<tree::NodeId, tree::NodeId> meant_;
  // Node made during the edit -> the node it stands for.
  std::unordered_map<tree::NodeId, tree::NodeId> origins_;
};

}  // namespace korvel::edit
