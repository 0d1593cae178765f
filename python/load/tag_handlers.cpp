#include "load/tag_handlers.h"

namespace korvel::py {

void apply_tag_handlers(tree::Tree&) {
  // No tag handlers can be registered yet, so every tree passes unchanged.
}

}  // namespace korvel::py
