#include "stream/document_iterator.h"

#include <atomic>
#include <new>
#include <utility>

#include "binding/core_error.h"
#include "binding/error.h"
#include "binding/threads.h"
#include "binding/type_once.h"
#include "convert/string_cache.h"
#include "convert/to_python.h"

namespace korvel::py {

namespace {

struct DocumentIteratorObject {
  PyObject_HEAD
      // Every field below is read and written only under `access`.
      AccessCounter access;
  /// Null once exhausted or closed. Dropping it releases the file object or
  /// closes the file, so it is only ever dropped attached.
  std::unique_ptr<stream::DocumentReader> reader;
  schema::SchemaHandle schema;
  uint64_t max_depth;
  /// Shared by the documents' conversions: they repeat each other's keys
  /// and values. Holds strings, so it is dropped attached.
  std::unique_ptr<StringCache> strings;
};

std::atomic<PyObject*> g_iterator_type{nullptr};

DocumentIteratorObject* as_iterator(PyObject* self) {
  return reinterpret_cast<DocumentIteratorObject*>(self);
}

// The next document's value; null without an exception once exhausted
// (StopIteration). A failure is raised once, then the iterator is exhausted.
PyObject* iterator_next(PyObject* self) {
  return guarded([&]() -> PyObject* {
    DocumentIteratorObject* it = as_iterator(self);
    ExclusiveAccess access(it->access);
    if (!it->reader) return nullptr;
    // Reading and building run detached; a file object's read attaches for
    // its call.
    stream::DocumentReader::Step step = run_detached([&] { return it->reader->next(); });
    using Kind = stream::DocumentReader::Step::Kind;
    if (step.kind != Kind::Document) {
      it->reader.reset();
      if (step.kind == Kind::Failed) {
        const SourceText shown{step.text.view(), step.start};
        raise_core_error(step.error, it->max_depth, step.text.view().empty() ? nullptr : &shown);
      }
      return nullptr;
    }
    try {
      const SourceText positions{step.text.view(), step.start};
      return document_to_python(step.tree, it->schema, *it->strings, positions).release();
    } catch (...) {
      it->reader.reset();
      throw;
    }
  });
}

PyObject* iterator_iter(PyObject* self) {
  return Py_NewRef(self);
}

PyObject* iterator_close(PyObject* self, PyObject*) {
  return guarded([&]() -> PyObject* {
    DocumentIteratorObject* it = as_iterator(self);
    ExclusiveAccess access(it->access);
    it->reader.reset();
    Py_RETURN_NONE;
  });
}

void iterator_dealloc(PyObject* self) {
  PyTypeObject* type = Py_TYPE(self);
  DocumentIteratorObject* it = as_iterator(self);
  // No access can be held here: every call holds a reference to the object.
  it->reader.~unique_ptr();
  it->schema.~SchemaHandle();
  it->strings.~unique_ptr();
  it->access.~AccessCounter();
  type->tp_free(self);
  Py_DECREF(type);
}

PyMethodDef iterator_methods[] = {
    {"close", iterator_close, METH_NOARGS,
     "close($self, /)\n--\n\n"
     "Stop reading: release the file (or file object); the iterator is exhausted. Idempotent."},
    {nullptr, nullptr, 0, nullptr},
};

PyType_Slot iterator_slots[] = {
    {Py_tp_dealloc, reinterpret_cast<void*>(iterator_dealloc)},
    {Py_tp_iter, reinterpret_cast<void*>(iterator_iter)},
    {Py_tp_iternext, reinterpret_cast<void*>(iterator_next)},
    {Py_tp_methods, iterator_methods},
    {Py_tp_doc,
     const_cast<char*>("The documents of a YAML stream as Python values, one per `__next__`, read "
                       "in chunks as they are asked for (see `safe_load_iter`).")},
    {0, nullptr},
};

PyType_Spec iterator_spec = {
    "korvel.DocumentIterator",
    sizeof(DocumentIteratorObject),
    0,
    Py_TPFLAGS_DEFAULT | Py_TPFLAGS_IMMUTABLETYPE | Py_TPFLAGS_DISALLOW_INSTANTIATION,
    iterator_slots,
};

PyObject* document_iterator_type() {
  return type_once(g_iterator_type, iterator_spec);
}

}  // namespace

Ref wrap_document_iterator(std::unique_ptr<stream::DocumentReader> reader,
                           schema::SchemaHandle schema, uint64_t max_depth) {
  auto* type = reinterpret_cast<PyTypeObject*>(require(document_iterator_type()));
  auto strings = std::make_unique<StringCache>(StringCache::KeepCopies::Yes);
  PyObject* self = require(type->tp_alloc(type, 0));
  DocumentIteratorObject* it = as_iterator(self);
  new (&it->access) AccessCounter();
  new (&it->reader) std::unique_ptr<stream::DocumentReader>(std::move(reader));
  new (&it->schema) schema::SchemaHandle(std::move(schema));
  it->max_depth = max_depth;
  new (&it->strings) std::unique_ptr<StringCache>(std::move(strings));
  return Ref::steal(self);
}

}  // namespace korvel::py
