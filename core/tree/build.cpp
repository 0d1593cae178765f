// The two build entry operations: run the parser over a whole text and feed
// the tree builder.
#include "korvel/tree/build.h"

#include <optional>

#include "korvel/parser/parser.h"
#include "korvel/schema/resolve.h"
#include "korvel/tree/builder.h"

namespace korvel::tree {

namespace {

template <class Finish>
auto run(const SharedText& text, const LoadOptions& options, bool collect, Finish&& finish) {
  TreeBuilder builder(text, options, collect);
  parser::Parser parser(text.view());
  parser::Event event;
  while (parser.next(event)) builder.on_event(event);
  return finish(builder, parser.error());
}

}  // namespace

bool is_blank_text(std::string_view text) { return schema::trim_unicode_space(text).empty(); }

CoreResult<Tree> build_document(const SharedText& text, const LoadOptions& options) {
  if (is_blank_text(text.view())) {
    Tree tree;
    tree.set_root(tree.add_null());
    return tree;
  }
  return run(text, options, false, [](TreeBuilder& b, const auto& error) { return b.finish(error); });
}

CoreResult<std::vector<Tree>> build_documents(const SharedText& text, const LoadOptions& options) {
  if (is_blank_text(text.view())) return std::vector<Tree>{};
  return run(text, options, true,
             [](TreeBuilder& b, const auto& error) { return b.finish_documents(error); });
}

CoreResult<Tree> build_document(std::string_view text, const LoadOptions& options) {
  return build_document(SharedText::copy_of(text), options);
}

CoreResult<std::vector<Tree>> build_documents(std::string_view text, const LoadOptions& options) {
  return build_documents(SharedText::copy_of(text), options);
}

}  // namespace korvel::tree
