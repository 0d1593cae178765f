// The type plugins registered from Python, process-wide: one handler object
// per tag text, in registry order.
//
// Registry order is the order of first registration, except that removing
// an entry moves the last entry into its place. The lock is held only to
// change the entries or to copy references out of them; handlers are used,
// and dropped, after it is released, so a handler may itself register or
// remove plugins.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "binding/ref.h"

namespace korvel::py {

struct TypePlugin {
  std::string tag;
  Ref handler;
};

/// Registers `handler` under `tag`: a tag already present keeps its place and
/// gets the new handler; a new one goes last. Must be called attached.
void register_type_plugin(std::string tag, Ref handler);

/// Removes the entry of `tag`, if any; the last entry takes its place.
void remove_type_plugin(std::string_view tag);

/// Removes every entry.
void clear_type_plugins();

/// Whether any plugin is registered: one relaxed read, no lock.
bool type_plugins_registered();

/// The handler registered under `tag` (a new reference), or null.
Ref type_plugin_for(std::string_view tag);

/// A copy of every entry (new references), in registry order.
std::vector<TypePlugin> type_plugins_in_order();

/// A copy of every entry (new references), in reverse registry order, so that
/// the most recent registration comes first as long as nothing was removed.
/// Dumping and validation ask the handlers in this order.
std::vector<TypePlugin> type_handler_snapshot();

}  // namespace korvel::py
