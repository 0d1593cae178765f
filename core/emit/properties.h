// Node properties: anchors and tags (private to the emitter).
#pragma once

#include <string>

#include "korvel/tree/tree.h"

namespace korvel::emit::detail {

/// Writes the tag in its text form when that form is valid YAML ("!!str",
/// "!foo", "!", "!<x>"), else verbatim ("!<" + full tag + ">", characters
/// outside URI syntax percent-encoded), so that it reads back as the same
/// tag.
void write_tag(std::string& out, const tree::TagView& tag);

/// "&name " and the tag followed by " ", each when present.
void write_properties(std::string& out, const tree::Tree& tree, tree::NodeId node);

/// Whether the node has an anchor or a tag.
bool has_properties(const tree::Tree& tree, tree::NodeId node);

}  // namespace korvel::emit::detail
