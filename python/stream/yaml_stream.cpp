#include "stream/yaml_stream.h"

#include <atomic>
#include <memory>
#include <new>
#include <utility>

#include "binding/core_error.h"
#include "binding/error.h"
#include "binding/exceptions.h"
#include "binding/threads.h"
#include "binding/type_once.h"
#include "korvel/i18n/translate.h"
#include "korvel/stream/record_stream.h"
#include "stream/file_object_supplier.h"
#include "stream/record_dict.h"

namespace korvel::py {

namespace {

struct YamlStreamObject {
  PyObject_HEAD
      // Every field below is read and written only under `access`.
      AccessCounter access;
  /// The parser over its reader; null once closed. Dropping it releases the
  /// file object or closes the file, so it is only ever dropped attached.
  std::unique_ptr<stream::RecordStream> records;
  /// Exhausted: no further record or failure will be given.
  bool finished;
  /// `__del__` was called.
  bool deleted;
};

std::atomic<PyObject*> g_stream_type{nullptr};

YamlStreamObject* as_stream(PyObject* self) {
  return reinterpret_cast<YamlStreamObject*>(self);
}

// The next record's dict; null without an exception once the stream is
// exhausted (StopIteration). A failure is raised once, then the stream is
// exhausted.
PyObject* stream_next(PyObject* self) {
  return guarded([&]() -> PyObject* {
    YamlStreamObject* s = as_stream(self);
    ExclusiveAccess access(s->access);
    if (s->finished) return nullptr;
    if (!s->records) {
      s->finished = true;
      return nullptr;
    }
    // Parsing runs detached; a file object's read attaches for its call.
    stream::RecordStream::Step step = run_detached([&] { return s->records->next(); });
    using Kind = stream::RecordStream::Step::Kind;
    switch (step.kind) {
      case Kind::Record:
        return record_to_dict(step.record).release();
      case Kind::End:
        s->finished = true;
        return nullptr;
      case Kind::ParseFailed:
        s->finished = true;
        raise_core_error(tree::CoreError::from_parser(std::move(step.parse_error)), 0);
      case Kind::ReaderFailed:
        s->finished = true;
        raise(ExceptionKind::Parse, "YAML parse error: " + step.reader_failure);
    }
    return nullptr;
  });
}

PyObject* stream_iter(PyObject* self) {
  return guarded([&]() -> PyObject* {
    SharedAccess access(as_stream(self)->access);
    return Py_NewRef(self);
  });
}

PyObject* stream_repr(PyObject* self) {
  return guarded([&]() -> PyObject* {
    YamlStreamObject* s = as_stream(self);
    SharedAccess access(s->access);
    const bool over = s->finished || s->deleted;
    return PyUnicode_FromString(over ? "<YamlStream finished>" : "<YamlStream running>");
  });
}

void close_stream(YamlStreamObject* s) {
  s->finished = true;
  s->records.reset();
}

PyObject* stream_close(PyObject* self, PyObject*) {
  return guarded([&]() -> PyObject* {
    YamlStreamObject* s = as_stream(self);
    ExclusiveAccess access(s->access);
    close_stream(s);
    Py_RETURN_NONE;
  });
}

PyObject* stream_del(PyObject* self, PyObject*) {
  return guarded([&]() -> PyObject* {
    YamlStreamObject* s = as_stream(self);
    ExclusiveAccess access(s->access);
    close_stream(s);
    s->deleted = true;
    Py_RETURN_NONE;
  });
}

// `__next__`, `__iter__` and `__repr__` as methods, to carry their own
// docstrings; the slots do the work.
PyObject* method_next(PyObject* self, PyObject*) {
  PyObject* result = stream_next(self);
  if (result == nullptr && !PyErr_Occurred()) PyErr_SetNone(PyExc_StopIteration);
  return result;
}

PyObject* method_iter(PyObject* self, PyObject*) {
  return stream_iter(self);
}

PyObject* method_repr(PyObject* self, PyObject*) {
  return stream_repr(self);
}

void stream_dealloc(PyObject* self) {
  PyTypeObject* type = Py_TYPE(self);
  YamlStreamObject* s = as_stream(self);
  // No access can be held here: every call holds a reference to the object.
  s->records.~unique_ptr();
  s->access.~AccessCounter();
  type->tp_free(self);
  Py_DECREF(type);
}

PyMethodDef stream_methods[] = {
    {"__iter__", method_iter, METH_NOARGS | METH_COEXIST,
     "__iter__($self, /)\n--\n\nReturn self (iterator protocol)."},
    {"__next__", method_next, METH_NOARGS | METH_COEXIST,
     "__next__($self, /)\n--\n\n"
     "Parse and return the next event dict; return `None` (StopIteration) when the stream "
     "ends, after an error or after `close()`."},
    {"close", stream_close, METH_NOARGS,
     "close($self, /)\n--\n\n"
     "提前终止：停止读取后续 chunk。幂等。"},
    {"__del__", stream_del, METH_NOARGS,
     "__del__($self, /)\n--\n\nClose the stream as `close()` does and mark it deleted."},
    {"__repr__", method_repr, METH_NOARGS | METH_COEXIST,
     "__repr__($self, /)\n--\n\n"
     "Return `<YamlStream running>` or `<YamlStream finished>`."},
    {nullptr, nullptr, 0, nullptr},
};

PyType_Slot stream_slots[] = {
    {Py_tp_dealloc, reinterpret_cast<void*>(stream_dealloc)},
    {Py_tp_iter, reinterpret_cast<void*>(stream_iter)},
    {Py_tp_iternext, reinterpret_cast<void*>(stream_next)},
    {Py_tp_repr, reinterpret_cast<void*>(stream_repr)},
    {Py_tp_methods, stream_methods},
    {Py_tp_doc,
     const_cast<char*>(
         "Lazy, constant-memory YAML event stream read from a chunked character reader "
         "(`ChunkCharIter`).\n\n"
         "`__next__` parses one event per call, driving the event parser incrementally, so a "
         "large file is never fully buffered.\n"
         "Errors surface exactly once as `YamlParseError`; after that, as after `close()`, the "
         "iterator returns `None` (StopIteration).")},
    {0, nullptr},
};

PyType_Spec stream_spec = {
    "korvel.YamlStream",
    sizeof(YamlStreamObject),
    0,
    Py_TPFLAGS_DEFAULT | Py_TPFLAGS_IMMUTABLETYPE | Py_TPFLAGS_DISALLOW_INSTANTIATION,
    stream_slots,
};

PyObject* yaml_stream_type() {
  return type_once(g_stream_type, stream_spec);
}

Ref wrap_stream(std::unique_ptr<stream::ByteSupplier> supplier) {
  auto* type = reinterpret_cast<PyTypeObject*>(require(yaml_stream_type()));
  // Made before the object: should this fail, the supplier (and any file
  // object it holds) is released here, attached.
  auto records = std::make_unique<stream::RecordStream>(std::move(supplier));
  PyObject* self = require(type->tp_alloc(type, 0));
  YamlStreamObject* s = as_stream(self);
  new (&s->access) AccessCounter();
  new (&s->records) std::unique_ptr<stream::RecordStream>(std::move(records));
  s->finished = false;
  s->deleted = false;
  return Ref::steal(self);
}

}  // namespace

Ref open_stream_over_file_object(PyObject* file_obj) {
  Ref read = Ref::steal(PyObject_GetAttrString(file_obj, "read"));
  if (!read) {
    PyErr_Clear();
    raise(ExceptionKind::Type, i18n::translate("expected-readable"));
  }
  return wrap_stream(file_object_supplier(Ref::borrow(file_obj)));
}

Ref open_stream_over_file(const std::string& path) {
  // Opening may wait (a FIFO, a slow disk): other threads go on meanwhile.
  auto opened = run_detached([&] { return stream::FileSupplier::open(path); });
  if (!opened.ok()) {
    raise(PyExc_OSError, i18n::translate("file-read-error", {{"detail", opened.error()}}));
  }
  return wrap_stream(std::move(opened).value());
}

}  // namespace korvel::py
