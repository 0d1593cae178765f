/*
 * Defines the StreamIterator heap type, whose instances own a vector of event records gathered up
 * front and an index into it. Each advance builds a fresh dict for the record at the index through
 * record_to_dict. The type is made once per process through type_once and cannot be instantiated
 * from Python, so wrap_stream_iterator is the only way in: it allocates with tp_alloc and
 * placement-constructs the C++ members, which iterator_dealloc destroys by hand.
 */
#include "stream/stream_iterator.h"

#include <atomic>
#include <new>
#include <utility>

#include "binding/error.h"
#include "binding/threads.h"
#include "binding/type_once.h"
#include "stream/record_dict.h"

namespace korvel::py {

namespace {

// The C++ members sit in memory from tp_alloc, so they live only between the placement news in
// wrap_stream_iterator and the explicit destructor calls in iterator_dealloc.
struct StreamIteratorObject {
  PyObject_HEAD
      // Guards `index`; the records never change after creation.
      AccessCounter access;
  std::vector<stream::EventRecord> records;
  size_t index;
};

StreamIteratorObject* as_iterator(PyObject* self) {
  return reinterpret_cast<StreamIteratorObject*>(self);
}

// The next record's dict, or null without an exception at the end (which is
// how a type's iternext slot says StopIteration).
PyObject* iterator_next(PyObject* self) {
  return guarded([&]() -> PyObject* {
    StreamIteratorObject* it = as_iterator(self);
    // Serialises concurrent advances on one iterator, so two threads never read and bump the same
    // index.
    ExclusiveAccess access(it->access);
    if (it->index >= it->records.size()) return nullptr;
    Ref dict = record_to_dict(it->records[it->index]);
    // The index moves only after the dict is built, so a failed conversion leaves the same record
    // to be tried again.
    ++it->index;
    return dict.release();
  });
}

PyObject* iterator_iter(PyObject* self) {
  return Py_NewRef(self);
}

// `__next__` and `__iter__` as methods, to carry their own docstrings; the
// slots above do the work.
PyObject* method_next(PyObject* self, PyObject*) {
  PyObject* result = iterator_next(self);
  // Called as a plain method, the end has to be raised explicitly as StopIteration.
  if (result == nullptr && !PyErr_Occurred()) PyErr_SetNone(PyExc_StopIteration);
  return result;
}

PyObject* method_iter(PyObject* self, PyObject*) {
  return iterator_iter(self);
}

void iterator_dealloc(PyObject* self) {
  PyTypeObject* type = Py_TYPE(self);
  StreamIteratorObject* it = as_iterator(self);
  it->records.~vector();
  it->access.~AccessCounter();
  type->tp_free(self);
  // An instance of a heap type holds a reference to its type; it is dropped only after the memory
  // is freed.
  Py_DECREF(type);
}

PyMethodDef iterator_methods[] = {
    {"__iter__", method_iter, METH_NOARGS | METH_COEXIST,
     "__iter__($self, /)\n--\n\nReturn self (iterator protocol)."},
    {"__next__", method_next, METH_NOARGS | METH_COEXIST,
     "__next__($self, /)\n--\n\nYield the next event dict; return `None` when the stream ends."},
    {nullptr, nullptr, 0, nullptr},
};

PyType_Slot iterator_slots[] = {
    {Py_tp_dealloc, reinterpret_cast<void*>(iterator_dealloc)},
    {Py_tp_iter, reinterpret_cast<void*>(iterator_iter)},
    {Py_tp_iternext, reinterpret_cast<void*>(iterator_next)},
    {Py_tp_methods, iterator_methods},
    {Py_tp_doc,
     const_cast<char*>("YAML event stream iterator, yielding parsed events one by one.")},
    {0, nullptr},
};

PyType_Spec iterator_spec = {
    "korvel.StreamIterator",
    sizeof(StreamIteratorObject),
    0,
    Py_TPFLAGS_DEFAULT | Py_TPFLAGS_IMMUTABLETYPE | Py_TPFLAGS_DISALLOW_INSTANTIATION,
    iterator_slots,
};

std::atomic<PyObject*> g_iterator_type{nullptr};

}  // namespace

PyObject* stream_iterator_type() {
  return type_once(g_iterator_type, iterator_spec);
}

Ref wrap_stream_iterator(std::vector<stream::EventRecord> records) {
  auto* type = reinterpret_cast<PyTypeObject*>(require(stream_iterator_type()));
  PyObject* self = require(type->tp_alloc(type, 0));
  StreamIteratorObject* it = as_iterator(self);
  new (&it->access) AccessCounter();
  new (&it->records) std::vector<stream::EventRecord>(std::move(records));
  it->index = 0;
  return Ref::steal(self);
}

}  // namespace korvel::py
