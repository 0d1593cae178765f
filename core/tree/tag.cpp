/*
 * Renders a tag from its handle and suffix as text; a suffix with no handle is written in the
 * verbatim form !<suffix>.
 */
#include "korvel/tree/tag.h"

namespace korvel::tree {

namespace {

std::string joined(std::string_view a, std::string_view b, std::string_view c = {}) {
  std::string out;
  out.reserve(a.size() + b.size() + c.size());
  out.append(a).append(b).append(c);
  return out;
}

}  // namespace

std::string tag_text(std::string_view handle, std::string_view suffix) {
  if (handle == "!!") return joined(handle, suffix);
  if (handle == "!") return suffix.empty() ? std::string(1, '!') : joined(handle, suffix);
  // An empty handle with suffix "!" gives a bare "!"; any other suffix, even an empty one, is
  // wrapped in "!<" and ">".
  if (handle.empty()) return suffix == "!" ? std::string(1, '!') : joined("!<", suffix, ">");
  return joined(handle, suffix);
}

}  // namespace korvel::tree
