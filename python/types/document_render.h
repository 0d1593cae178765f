// Bringing a document's text up to date and rendering it, with the failures
// raised as the module's exceptions.
#pragma once

#include <cstdint>
#include <string>

#include "korvel/emit/emit_options.h"
#include "types/document_object.h"

namespace korvel::py {

/// Flushes detached; a failure raises YamlSerializeError. Needs exclusive access.
void flush_document(DocumentObject* doc);

/// Flushes, then emits the tree under `options`, detached. Flush failures
/// raise YamlSerializeError; an emission beyond the depth limit raises
/// YamlMaxDepthError naming `options.max_depth`. Needs exclusive access.
std::string render_document(DocumentObject* doc, const emit::EmitOptions& options);

}  // namespace korvel::py
