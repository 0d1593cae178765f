#include "korvel/splice/carry_over.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "common/unicode_space.h"
#include "korvel/emit/scalar_writer.h"
#include "korvel/schema/resolve.h"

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

namespace {

// The value kind a standard type tag ("!!int", ...) stands for; absent for
// any other tag.
std::optional<schema::ScalarValue::Kind> standard_type(const tree::TagView& tag) {
  using Kind = schema::ScalarValue::Kind;
  if (tag.handle != "!!") return std::nullopt;
  if (tag.suffix == "str") return Kind::Str;
  if (tag.suffix == "int") return Kind::Int;
  if (tag.suffix == "float") return Kind::Float;
  if (tag.suffix == "bool") return Kind::Bool;
  if (tag.suffix == "null") return Kind::Null;
  return std::nullopt;
}

// What the untagged scalar or null `node` reads as.
schema::ScalarValue::Kind value_kind(const tree::Tree& tree, NodeId node) {
  using Kind = schema::ScalarValue::Kind;
  if (tree.kind(node) == NodeKind::Null) return Kind::Null;
  if (tree.style(node) != ScalarStyle::Plain) return Kind::Str;
  const Kind kind =
      schema::resolve_builtin(schema::BuiltinSchema::Core, tree.scalar_text(node)).kind;
  return kind == Kind::BigInt ? Kind::Int : kind;
}

}  // namespace

void carry_over(tree::Tree& tree, NodeId fresh, NodeId old) {
  const NodeKind kind = tree.kind(fresh);
  // A value that replaces an empty one («key:», read as null) takes its
  // comment.
  if (kind == NodeKind::Scalar && tree.kind(old) == NodeKind::Scalar &&
      tree.scalar_text(old).empty() && tree.style(old) == ScalarStyle::Plain &&
      !tree.has_meta(fresh)) {
    if (auto comment = tree.comment(old)) tree.set_comment(fresh, comment);
  }
  if (kind != tree.kind(old) || kind == NodeKind::Alias) return;
  // A value with a tag of its own (an object a type plugin writes) keeps it:
  // the old value's tag described the old value.
  std::optional<std::pair<std::string, std::string>> own_tag;
  if (auto tag = tree.tag(fresh)) own_tag.emplace(tag->handle, tag->suffix);
  const bool untagged = !own_tag;
  tree.copy_meta(fresh, tree, old);
  if (own_tag) tree.set_tag(fresh, tree::TagView{own_tag->first, own_tag->second});
  // A standard type tag stays only on a value of that type: «!!int 3» set
  // to "x" is «x», not «!!int x».
  if (untagged && !tree.is_collection(fresh)) {
    if (auto tag = tree.tag(fresh)) {
      auto type = standard_type(*tag);
      if (type && *type != value_kind(tree, fresh)) tree.set_tag(fresh, std::nullopt);
    }
  }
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
