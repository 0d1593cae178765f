// Fixtures the edit tests share: a document opened from text, path
// segments written briefly, and a node shown as text.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "korvel/edit/document.h"
#include "korvel/edit/path.h"
#include "korvel/tree/build.h"
#include "korvel/tree/tree.h"

namespace korvel::testing {

/// The document of `text` as the binding opens it: the text is kept for
/// splicing, the tree built with `options` but merge keys kept as written,
/// and reads resolve them when `options` ask for it.
inline edit::DocumentState open_document(std::string_view text,
                                         const tree::LoadOptions& options = {}) {
  tree::SharedText source = tree::SharedText::copy_of(text);
  auto built = tree::build_document(source, edit::document_tree_options(options));
  EXPECT_TRUE(built.ok()) << text;
  return edit::DocumentState(options.schema, std::move(built.value()), source, std::nullopt,
                             edit::merge_keys_of(options));
}

/// Path segments: a key, an index.
inline edit::PathSegment k(std::string key) {
  return edit::PathSegment::make_key(std::move(key));
}
inline edit::PathSegment i(int64_t index) {
  return edit::PathSegment::make_index(index);
}

/// A node as text: a scalar's value ("=1"), an alias ("*a") or the kind.
inline std::string describe_node(const tree::Tree& tree, tree::NodeId node) {
  switch (tree.kind(node)) {
    case tree::NodeKind::Scalar:
      return "=" + std::string(tree.scalar_text(node));
    case tree::NodeKind::Mapping:
      return "<mapping>";
    case tree::NodeKind::Sequence:
      return "<sequence>";
    case tree::NodeKind::Null:
      return "<null>";
    case tree::NodeKind::Alias:
      return "*" + std::string(tree.alias_name(node));
  }
  return "?";
}

}  // namespace korvel::testing
