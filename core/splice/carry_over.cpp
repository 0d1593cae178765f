#include "korvel/splice/carry_over.h"

#include <cstdint>
#include <string_view>

#include "korvel/emit/scalar_writer.h"

namespace korvel::splice {

using tree::NodeId;
using tree::NodeKind;

namespace {

// Unicode white space beyond ASCII (Zs, line and paragraph separators, NEL).
bool is_unicode_space(uint32_t cp) {
  return cp == 0x85 || cp == 0xA0 || cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200A) ||
         cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F || cp == 0x3000;
}

}  // namespace

bool blocks_style_carry(std::string_view text) {
  static constexpr std::string_view kSpecial = ":{}[],&#*!|>";
  for (size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      if (b == ' ' || (b >= 0x09 && b <= 0x0D) || kSpecial.find(static_cast<char>(b)) !=
                                                       std::string_view::npos) {
        return true;
      }
      ++i;
      continue;
    }
    // Decode one multi-byte character (the text is valid UTF-8).
    size_t len = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
    uint32_t cp = b & (0xFF >> (len + 1));
    for (size_t k = 1; k < len && i + k < text.size(); ++k) {
      cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    }
    if (is_unicode_space(cp)) return true;
    i += len;
  }
  return false;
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
