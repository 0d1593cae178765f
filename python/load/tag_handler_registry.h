// The tag handlers registered from Python, process-wide: per tag text, the
// handlers in registration order with their priorities.
//
// The registry holds a reference to every handler until it is removed. Its
// lock is held only to change a list or to copy one; handlers are called,
// and dropped, after it is released, so a handler may register or remove
// handlers itself.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "binding/ref.h"

namespace korvel::py {

struct TagHandler {
  uint32_t priority = 0;
  Ref handler;
};

/// Appends (`priority`, `handler`) to the list of `tag`. Must be called attached.
void register_tag_handler(std::string tag, uint32_t priority, Ref handler);

/// Removes every handler of `tag`; an unknown tag is no error.
void remove_tag_handlers(std::string_view tag);

/// Removes every handler of every tag.
void clear_tag_handler_registry();

/// Whether any tag has handlers: one relaxed read, no lock.
bool tag_handlers_registered();

/// A copy of the list of `tag` (new references), in registration order;
/// empty when the tag has none.
std::vector<TagHandler> tag_handlers_for(std::string_view tag);

}  // namespace korvel::py
