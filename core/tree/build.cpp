// The two build entry operations: run the parser over a whole text and feed
// its events to the tree builder and, beside it, to the layout check of
// splicing, whose verdict each tree carries.
#include "korvel/tree/build.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "korvel/parser/parser.h"
#include "korvel/schema/resolve.h"
#include "korvel/splice/layout_check.h"
#include "korvel/tree/builder.h"

namespace korvel::tree {

namespace {

// One parse of a whole text whose events both consumers receive.
class Reading {
 public:
  Reading(const SharedText& text, const LoadOptions& options, bool collect)
      : text_(text.view()), builder_(text, options, collect), layout_(text_) {}

  // `Collect`: a stream build, which takes the layout verdict at the end of
  // each document the builder completes.
  template <bool Collect>
  void parse() {
    parser::Parser parser(text_);
    parser::Event event;
    while (parser.next(event)) {
      builder_.on_event(event);
      layout_.on_event(event);
      if constexpr (Collect) {
        if (event.type == parser::EventType::DocumentEnd &&
            verdicts_.size() < builder_.completed_documents()) {
          verdicts_.push_back(layout_.two_space());
        }
      }
    }
    failure_ = parser.error();
  }

  CoreResult<Tree> document() {
    CoreResult<Tree> result = builder_.finish(failure());
    if (!result.ok() || !layout_known()) return result;
    result.value().set_built_two_space_layout(layout_.two_space());
    return result;
  }

  CoreResult<std::vector<Tree>> documents() {
    CoreResult<std::vector<Tree>> result = builder_.finish_documents(failure());
    if (!result.ok() || !layout_known()) return result;
    std::vector<Tree>& trees = result.value();
    for (size_t i = 0; i < trees.size(); ++i) {
      // Without a completed document the one tree is what was read last.
      trees[i].set_built_two_space_layout(i < verdicts_.size() ? verdicts_[i]
                                                               : layout_.two_space());
    }
    return result;
  }

 private:
  const std::optional<parser::ParseError>& failure() const { return failure_; }
  // Merged copies stand away from where the text has them: their layout is
  // not what was read.
  bool layout_known() const { return !builder_.resolves_merge_keys(); }

  std::string_view text_;
  TreeBuilder builder_;
  splice::LayoutCheck layout_;
  std::vector<bool> verdicts_;  // stream build: one per completed document
  std::optional<parser::ParseError> failure_;
};

}  // namespace

bool is_blank_text(std::string_view text) {
  return schema::trim_unicode_space(text).empty();
}

CoreResult<Tree> build_document(const SharedText& text, const LoadOptions& options) {
  if (is_blank_text(text.view())) {
    Tree tree;
    tree.set_root(tree.add_null());
    return tree;
  }
  Reading reading(text, options, false);
  reading.parse<false>();
  return reading.document();
}

CoreResult<std::vector<Tree>> build_documents(const SharedText& text, const LoadOptions& options) {
  if (is_blank_text(text.view())) return std::vector<Tree>{};
  Reading reading(text, options, true);
  reading.parse<true>();
  return reading.documents();
}

CoreResult<Tree> build_document(std::string_view text, const LoadOptions& options) {
  return build_document(SharedText::copy_of(text), options);
}

CoreResult<std::vector<Tree>> build_documents(std::string_view text, const LoadOptions& options) {
  return build_documents(SharedText::copy_of(text), options);
}

}  // namespace korvel::tree
