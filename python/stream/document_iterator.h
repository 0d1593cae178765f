// The iterator `safe_load_iter` returns: the Python value of each document
// of chunked input, read and converted when it is asked for.
#pragma once

#include <cstdint>
#include <memory>

#include "binding/ref.h"
#include "korvel/schema/schema.h"
#include "korvel/stream/document_reader.h"

namespace korvel::py {

/// A new iterator over the documents `reader` reads; their plain scalars are
/// resolved under `schema`, and a depth failure names `max_depth`. Nothing
/// is read yet. Must be called attached.
Ref wrap_document_iterator(std::unique_ptr<stream::DocumentReader> reader,
                           schema::SchemaHandle schema, uint64_t max_depth);

}  // namespace korvel::py
