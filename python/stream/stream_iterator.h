// The class `StreamIterator`: event records of a whole text, handed out as
// dicts one at a time.
#pragma once

#include <vector>

#include "binding/ref.h"
#include "korvel/stream/event_record.h"

namespace korvel::py {

/// The process-wide `StreamIterator` type object (borrowed), created on
/// first use; null with an exception set on failure.
PyObject* stream_iterator_type();

/// A new iterator over `records`, from the first.
Ref wrap_stream_iterator(std::vector<stream::EventRecord> records);

}  // namespace korvel::py
