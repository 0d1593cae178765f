// YamlDocument.reparse and the transaction protocol (__enter__ / __exit__).
#include <string>

#include "binding/args.h"
#include "binding/core_error.h"
#include "binding/error.h"
#include "binding/exceptions.h"
#include "korvel/i18n/translate.h"
#include "load/load_request.h"
#include "types/document_object.h"
#include "types/document_render.h"

namespace korvel::py {

namespace {

// Reparsing always uses the default limits (max_depth 1000, no duplicate
// keys), whatever the document was parsed with.
constexpr auto kReparseSignature = load_signature({LoadParam::ResolveMerges, LoadParam::Schema});

// PERF: snapshots of small trees are a few memcpys, cheaper than detaching;
// large trees are copied with the thread detached.
constexpr size_t kDetachedSnapshotNodes = 1 << 14;

}  // namespace

PyObject* document_reparse(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                           PyObject* kwnames) {
  return guarded([&]() -> PyObject* {
    auto call = parse_load_arguments("reparse", kReparseSignature, args, nargs, kwnames);
    LoadRequest request = call.request("reparse");
    DocumentObject* doc = as_document(self);
    ExclusiveAccess access(doc->access);
    flush_document(doc);
    if (!doc->state.source()) {
      raise(ExceptionKind::Type, i18n::translate("no-source-to-reparse"));
    }
    tree::LoadOptions options = request.options();
    auto failure = run_detached([&] { return doc->state.reparse(options); });
    if (failure) {
      const SourceText shown{doc->state.source()->view()};
      raise_core_error(*failure, options.max_depth, &shown);
    }
    Py_RETURN_NONE;
  });
}

PyObject* document_enter(PyObject* self, PyObject*) {
  return guarded([&] {
    DocumentObject* doc = as_document(self);
    ExclusiveAccess access(doc->access);
    if (doc->state.tree().node_count() >= kDetachedSnapshotNodes) {
      run_detached([&] { doc->state.begin_transaction(); });
    } else {
      doc->state.begin_transaction();
    }
    return Py_NewRef(self);
  });
}

PyObject* document_exit(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                        PyObject* kwnames) {
  return guarded([&] {
    static constexpr Param kParams[] = {
        {"exc_type", Param::Optional}, {"exc_value", Param::Optional}, {"tb", Param::Optional}};
    // Only the exception type decides; value and traceback are accepted as given.
    auto [exc_type, exc_value, tb] = parse_arguments("__exit__", kParams, args, nargs, kwnames);
    (void)exc_value;
    (void)tb;
    const bool rollback = exc_type != nullptr && exc_type != Py_None;
    DocumentObject* doc = as_document(self);
    ExclusiveAccess access(doc->access);
    (void)doc->state.end_transaction(rollback);
    return Py_NewRef(Py_False);
  });
}

}  // namespace korvel::py
