// Event records as Python dicts, the form `parse_stream`, `StreamIterator`
// and `YamlStream` hand out.
#pragma once

#include "binding/ref.h"
#include "korvel/stream/event_record.h"

namespace korvel::py {

/// A new dict with the keys "line", "column", "type", "value", "style",
/// "anchor" and "tag", in that order; an empty field is None. Attached only.
Ref record_to_dict(const stream::EventRecord& record);

}  // namespace korvel::py
