/*
 * Appends an erase of the lines, with their comments, of each overridden pair whose key is `key`.
 * If the mapping is flow style or a pair's lines cannot be found, it drops every edit added here
 * and returns false.
 */
#include "korvel/splice/overridden_pairs.h"

namespace korvel::splice {

bool erase_overridden_pairs(const EditFrame& frame, tree::NodeId map, tree::NodeId key,
                            std::vector<TextEdit>& edits) {
  const size_t mark = edits.size();
  // PERF: the list is empty unless the text repeats a key.
  for (const tree::OverriddenPair& pair : frame.tree().overridden_pairs()) {
    if (pair.key != key) continue;
    if (frame.tree().flow_style(map)) {
      edits.resize(mark);
      return false;
    }
    auto lines = pair.range ? frame.span_lines_with_comments(*pair.range) : std::nullopt;
    if (!lines) {
      edits.resize(mark);
      return false;
    }
    edits.push_back(TextEdit::erase(lines->start, lines->end));
  }
  return true;
}

}  // namespace korvel::splice
