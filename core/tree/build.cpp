// The two build entry operations: run the parser over a whole text and feed
// its events to the tree builder.
#include "korvel/tree/build.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "korvel/parser/parser.h"
#include "korvel/schema/resolve.h"
#include "korvel/tree/builder.h"

namespace korvel::tree {

namespace {

// One parse of a whole text whose events both consumers receive.
class Reading {
 public:
  // The builder gets the shared text, while the parser reads the plain view of it; collect makes
  // the builder keep every document rather than only the last.
  Reading(const SharedText& text, const LoadOptions& options, bool collect)
      : text_(text.view()), builder_(text, options, collect) {}

  // Every event goes to the builder until the parser stops; the parser's error is stored so that
  // finish can report it.
  void parse() {
    parser::Parser parser(text_);
    parser::Event event;
    while (parser.next(event)) builder_.on_event(event);
    failure_ = parser.error();
  }

  CoreResult<Tree> document() { return builder_.finish(failure_); }
  CoreResult<std::vector<Tree>> documents() { return builder_.finish_documents(failure_); }

 private:
  std::string_view text_;
  TreeBuilder builder_;
  std::optional<parser::ParseError> failure_;
};

}  // namespace

// Text is blank when it is empty after trimming Unicode space.
bool is_blank_text(std::string_view text) {
  return schema::trim_unicode_space(text).empty();
}

CoreResult<Tree> build_document(const SharedText& text, const LoadOptions& options) {
  // Blank text never reaches the parser: the single-document build returns a tree whose root is a
  // new null node.
  if (is_blank_text(text.view())) {
    Tree tree;
    tree.set_root(tree.add_null());
    return tree;
  }
  Reading reading(text, options, false);
  reading.parse();
  return reading.document();
}

CoreResult<std::vector<Tree>> build_documents(const SharedText& text, const LoadOptions& options) {
  // For the multi-document build, blank text gives an empty list, not one null tree.
  if (is_blank_text(text.view())) return std::vector<Tree>{};
  Reading reading(text, options, true);
  reading.parse();
  return reading.documents();
}

CoreResult<Tree> build_document(std::string_view text, const LoadOptions& options) {
  // A plain view is first wrapped through SharedText::copy_of; then the SharedText overload does
  // the work.
  return build_document(SharedText::copy_of(text), options);
}

CoreResult<std::vector<Tree>> build_documents(std::string_view text, const LoadOptions& options) {
  return build_documents(SharedText::copy_of(text), options);
}

}  // namespace korvel::tree
