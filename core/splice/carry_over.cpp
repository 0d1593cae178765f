#include "korvel/splice/carry_over.h"

#include <string_view>

#include "common/unicode_space.h"
#include "korvel/emit/scalar_writer.h"

namespace korvel::splice {

using tree::NodeId;
using tree::NodeKind;

bool blocks_style_carry(std::string_view text) {
  static constexpr std::string_view kSpecial = ":{}[],&#*!|>";
  for (size_t i = 0; i < text.size(); ++i) {
    if (kSpecial.find(text[i]) != std::string_view::npos) return true;
    if (korvel::detail::unicode_space_at(text, i) != 0) return true;
  }
  return false;
}

void carry_leading_comment(tree::Tree& tree, NodeId fresh, NodeId old) {
  auto comment = tree.comment(old);
  if (!comment || !comment->standalone || tree.comment(fresh)) return;
  tree.set_comment(fresh, comment);
}

void carry_over(tree::Tree& tree, NodeId fresh, NodeId old) {
  const NodeKind kind = tree.kind(fresh);
  if (kind != tree.kind(old) || kind == NodeKind::Alias) return;
  tree.copy_meta(fresh, tree, old);
  if (tree.is_collection(fresh)) {
    if (tree.flow_style(old)) tree.set_flow_style(fresh, true);
    return;
  }
  if (kind != NodeKind::Scalar) return;
  if (tree.style(fresh) != ScalarStyle::Plain || tree.style(old) == ScalarStyle::Plain) return;
  std::string_view text = tree.scalar_text(fresh);
  // A plain text that reads as something other than a string (5, true,
  // null) keeps its meaning only unquoted.
  if (blocks_style_carry(text) || emit::needs_quotes(text)) return;
  tree.set_style(fresh, tree.style(old));
}

}  // namespace korvel::splice
