// Entries inserted into and removed from flow collections, on their line.
//
// A flow collection keeps its brackets and its layout: a new item or pair is
// written inline before the entry it precedes («[a, b]» with z first gives
// «[z, a, b]») or after the last one («[a, b, c]»), and a removed entry takes
// one comma with it. The collection's own range gives the brackets; every
// entry an edit reaches for must be in the text (an entry of this period of
// splice mode has no place there yet, and the edit is then not spliced).
#pragma once

#include "edit/edit_names.h"
#include "korvel/edit/edit_error.h"
#include "korvel/edit/slot.h"

namespace korvel::edit {

/// The text edit inserting `item` at `slot.position` of the flow sequence
/// `slot.parent`, rendered before the tree changes.
EditResult<TextEdit> insert_flow_item_text(const EditFrame& frame, const Slot& slot, NodeId item);

/// The text edit appending the pair (`key`, `value`) to the flow mapping
/// `slot.parent`, rendered before the tree changes.
EditResult<TextEdit> append_flow_pair_text(const EditFrame& frame, const Slot& slot, NodeId key,
                                           NodeId value);

/// The text edit removing the entry at `slot` (an item or a pair of a flow
/// collection) with the comma that separates it from its neighbour.
TextEdit erase_flow_entry_text(const EditFrame& frame, const Slot& slot);

}  // namespace korvel::edit
