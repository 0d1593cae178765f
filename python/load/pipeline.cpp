/*
 * Runs one load. The build happens detached from the interpreter on the input's source text, and a
 * core error is raised with that text shown. Tag handlers are applied when the plan asks, then the
 * result becomes Python values or editable document objects. run_load chooses the single-document
 * or stream path from plan.shape, and both paths share build_detached and source_of.
 */
#include "load/pipeline.h"

#include <utility>
#include <vector>

#include "binding/core_error.h"
#include "binding/error.h"
#include "binding/int_digit_limit.h"
#include "binding/threads.h"
#include "convert/to_python.h"
#include "korvel/edit/document.h"
#include "korvel/tree/build.h"
#include "load/tag_handlers.h"
#include "types/document.h"

namespace korvel::py {

namespace {

// Runs detached: the copy of a borrowed str happens here, while the caller's
// argument keeps its UTF-8 buffer pinned.
tree::SharedText source_of(const InputText& text, LoadOutput output) {
  // An owned text is shared as is.
  if (text.is_owned) return text.owned;
  // Only Documents output takes a copy of a borrowed str, because documents outlive the call.
  // Values output uses the borrowed view through from_static.
  if (output == LoadOutput::Documents) return tree::SharedText::copy_of(text.borrowed);
  return tree::SharedText::from_static(text.borrowed);
}

// The source the trees point into, and what the build made of it.
template <class Built>
struct Build {
  tree::SharedText source;
  Built built;
};

template <class Built, class BuildFn>
Build<Built> build_detached(const InputText& text, const tree::LoadOptions& options,
                            LoadOutput output, BuildFn build) {
  // Documents keep their merge keys as written and resolve them for reading.
  tree::LoadOptions built_with =
      output == LoadOutput::Documents ? edit::document_tree_options(options) : options;
  // The integer digit limit is computed from the input's byte length, whether the text is owned or
  // borrowed.
  built_with.max_integer_digits =
      int_digit_limit_for(text.is_owned ? text.owned.size() : text.borrowed.size());
  auto result = run_detached([&] {
    tree::SharedText source = source_of(text, output);
    tree::CoreResult<Built> built = build(source, built_with);
    return std::make_pair(std::move(source), std::move(built));
  });
  // The error is raised after leaving the detached section, with the built source shown. It passes
  // the caller's max_depth from options, not the adjusted built_with.
  if (!result.second.ok()) {
    const SourceText shown{result.first.view()};
    raise_core_error(result.second.error(), options.max_depth, &shown);
  }
  return {std::move(result.first), std::move(result.second).value()};
}

Ref load_document(const InputText& text, const tree::LoadOptions& options, const LoadPlan& plan) {
  auto [source, built] = build_detached<tree::Tree>(
      text, options, plan.output, [](const tree::SharedText& s, const tree::LoadOptions& o) {
        return tree::build_document(s, o);
      });
  // Tag handlers run on the tree before it is converted or wrapped.
  if (plan.tag_handlers == TagHandlers::Apply) apply_tag_handlers(built);
  if (plan.output == LoadOutput::Values) {
    return tree_to_python(built, options.schema, tree::kNoNode, source.view());
  }
  // A single document gets no stream index (nullopt), while stream documents get their position.
  return wrap_document(edit::DocumentState(options.schema, std::move(built), std::move(source),
                                           std::nullopt, edit::merge_keys_of(options)));
}

Ref load_stream(const InputText& text, const tree::LoadOptions& options, const LoadPlan& plan) {
  auto [source, trees] = build_detached<std::vector<tree::Tree>>(
      text, options, plan.output, [](const tree::SharedText& s, const tree::LoadOptions& o) {
        return tree::build_documents(s, o);
      });
  if (plan.tag_handlers == TagHandlers::Apply) {
    for (tree::Tree& each : trees) apply_tag_handlers(each);
  }
  if (plan.output == LoadOutput::Values)
    return trees_to_python(trees, options.schema, source.view());
  // The list is sized first and each slot takes over the reference released from its document.
  Ref list = require_ref(PyList_New(static_cast<Py_ssize_t>(trees.size())));
  for (size_t i = 0; i < trees.size(); ++i) {
    // Every document shares the whole stream's text; their ranges are
    // offsets into it.
    Ref doc =
        wrap_document(edit::DocumentState(options.schema, std::move(trees[i]), source,
                                          static_cast<uint32_t>(i), edit::merge_keys_of(options)));
    PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), doc.release());
  }
  return list;
}

}  // namespace

Ref run_load(const InputText& text, const tree::LoadOptions& options, const LoadPlan& plan) {
  return plan.shape == LoadShape::Document ? load_document(text, options, plan)
                                           : load_stream(text, options, plan);
}

}  // namespace korvel::py
