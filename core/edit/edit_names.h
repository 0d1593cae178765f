// The names of the tree and splice layers that every edit source uses,
// brought into the edit namespace once.
#pragma once

#include "korvel/splice/edit_frame.h"
#include "korvel/tree/tree.h"

namespace korvel::edit {

using splice::EditFrame;
using splice::emit_failure;
using splice::TextEdit;
using splice::unspliceable;
using splice::WrittenNode;
using tree::kNoNode;
using tree::NodeId;
using tree::NodeKind;

}  // namespace korvel::edit
