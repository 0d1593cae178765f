/*
 * Walks a built tree and hands the text of each tagged scalar to the Python handlers registered
 * for its tag, then writes the first str returned back into the tree. The walk uses an explicit
 * stack and a set of scalars already offered. Each scalar gets its own copy of the handler list,
 * so no registry lock is held while Python runs. A handler's failure is raised as YamlTagError,
 * chained to the handler's own exception.
 */
#include "load/tag_handlers.h"

#include <algorithm>
#include <string>
#include <unordered_set>
#include <vector>

#include "binding/error.h"
#include "binding/exception_text.h"
#include "binding/exceptions.h"
#include "convert/strings.h"
#include "load/tag_handler_registry.h"

namespace korvel::py {

namespace {

using tree::NodeId;
using tree::NodeKind;

// Raises YamlTagError with `message`, the handler's own exception (if any)
// kept as its cause.
[[noreturn]] void raise_tag_error(const std::string& message, PyObject* cause = nullptr) {
  try {
    raise(ExceptionKind::Tag, message);
  } catch (const PythonError&) {
    if (cause != nullptr) {
      // The call to raise has already set YamlTagError as the current exception. It is taken out,
      // given the handler's exception as both context and cause, and put back before the rethrow;
      // Py_NewRef is needed because both setters steal a reference.
      PyObject* raised = PyErr_GetRaisedException();
      if (raised != nullptr) {
        PyException_SetContext(raised, Py_NewRef(cause));
        PyException_SetCause(raised, Py_NewRef(cause));
      }
      PyErr_SetRaisedException(raised);
    }
    throw;
  }
}

// Offers scalar `id` to the handlers of its tag `tag`.
void handle_scalar(tree::Tree& tree, NodeId id, const std::string& tag) {
  std::vector<TagHandler> handlers = tag_handlers_for(tag);
  if (handlers.empty()) return;
  // A stable sort keeps registration order among equal priorities: A(2), B(1), C(1) run as B, C,
  // A.
  std::stable_sort(handlers.begin(), handlers.end(), [](const TagHandler& a, const TagHandler& b) {
    return a.priority < b.priority;
  });
  Ref text = Ref::steal(new_str(tree.scalar_text(id)));
  PyObject* skip = require(exception_class(ExceptionKind::TagSkip));
  for (const TagHandler& entry : handlers) {
    // Every handler receives the original text, never an earlier handler's result.
    Ref result = Ref::steal(PyObject_CallOneArg(entry.handler.get(), text.get()));
    if (!result) {
      // A skip only moves on to the next handler; if every handler skips, the scalar keeps its
      // text.
      if (PyErr_ExceptionMatches(skip)) {
        PyErr_Clear();
        continue;
      }
      Ref failure = Ref::steal(PyErr_GetRaisedException());
      raise_tag_error("Tag handler '" + tag + "' failed: " + exception_display_text(failure.get()),
                      failure.get());
    }
    if (!PyUnicode_Check(result.get())) {
      raise_tag_error("Tag handler '" + tag + "' must return a string");
    }
    // The first str ends the search, and later handlers are never called.
    tree.set_scalar_text(id, utf8_view(result.get()));
    return;
  }
}

}  // namespace

void apply_tag_handlers(tree::Tree& tree) {
  // This check comes before any allocation, so trees with no registered handlers, or with no root,
  // cost nothing.
  if (!tag_handlers_registered() || tree.root() == tree::kNoNode) return;
  // Merge keys resolved in the build share nodes between mappings: each
  // scalar is offered once.
  std::unordered_set<NodeId> offered;
  std::vector<NodeId> stack = {tree.root()};
  while (!stack.empty()) {
    const NodeId id = stack.back();
    stack.pop_back();
    switch (tree.kind(id)) {
      case NodeKind::Scalar:
        // PERF: only a node with metadata can carry a tag.
        if (tree.has_meta(id)) {
          if (auto tag = tree.tag(id); tag && offered.insert(id).second) {
            handle_scalar(tree, id, tag->text());
          }
        }
        break;
      case NodeKind::Sequence: {
        auto items = tree.items(id);
        // Items are pushed in reverse so that they pop in document order.
        for (size_t i = items.size(); i-- > 0;) stack.push_back(items[i]);
        break;
      }
      case NodeKind::Mapping: {
        auto pairs = tree.pairs(id);
        // Only the values are pushed, so mapping keys are never visited.
        for (size_t i = pairs.size(); i-- > 0;) stack.push_back(pairs[i].value);
        break;
      }
      case NodeKind::Null:
      // Aliases are not followed.
      case NodeKind::Alias:
        break;
    }
  }
}

}  // namespace korvel::py
