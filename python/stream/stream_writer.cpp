#include "stream/stream_writer.h"

#include <cstring>
#include <string>
#include <utility>

#include "binding/args.h"
#include "binding/error.h"
#include "binding/exception_text.h"
#include "binding/exceptions.h"
#include "binding/threads.h"
#include "convert/from_python.h"
#include "convert/strings.h"
#include "korvel/emit/emit_options.h"
#include "korvel/i18n/translate.h"
#include "korvel/stream/document_joiner.h"
#include "stream/file_sink.h"
#include "types/document.h"
#include "types/document_object.h"
#include "types/document_render.h"

namespace korvel::py {

namespace {

struct Flags {
  bool explicit_start = false;
  bool explicit_end = false;
  bool sort_keys = false;
};

struct WriterCall {
  PyObject* target;
  PyObject* iterable;
  Flags flags;
};

WriterCall parse_call(const char* name, const char* target_name, PyObject* const* args,
                      Py_ssize_t nargs, PyObject* kwnames) {
  const Param params[] = {
      {target_name},
      {"iterable"},
      {"explicit_start", Param::Optional},
      {"explicit_end", Param::Optional},
      {"sort_keys", Param::Optional},
  };
  auto [target, iterable, start, end, sort] = parse_arguments(name, params, args, nargs, kwnames);
  auto flag = [&](const char* param, PyObject* obj) {
    return obj != nullptr && to_bool(name, param, obj);
  };
  return {target,
          iterable,
          {flag("explicit_start", start), flag("explicit_end", end), flag("sort_keys", sort)}};
}

[[noreturn]] void raise_write_error(std::string_view detail) {
  raise(PyExc_OSError, i18n::translate("file-write-error", {{"detail", detail}}));
}

// Hands text to a Python file object's `write` method, one call per piece.
class FileObjectSink {
 public:
  explicit FileObjectSink(Ref write) : write_(std::move(write)) {}

  void hand(std::string_view text) {
    Ref piece = Ref::steal(new_str(text));
    if (Ref::steal(PyObject_CallOneArg(write_.get(), piece.get()))) return;
    // The write's own exception stays reachable as the cause.
    PyObject* cause = PyErr_GetRaisedException();
    const std::string detail = exception_display_text(cause);
    try {
      raise_write_error(detail);
    } catch (const PythonError&) {
      PyObject* raised = PyErr_GetRaisedException();
      if (raised != nullptr) {
        PyException_SetContext(raised, Py_NewRef(cause));
        PyException_SetCause(raised, cause);
      } else {
        Py_DECREF(cause);
      }
      PyErr_SetRaisedException(raised);
      throw;
    }
  }

 private:
  Ref write_;
};

// Hands text to a file opened by path; the file is written detached.
class PathSink {
 public:
  explicit PathSink(FileSink& file) : file_(file) {}

  void hand(std::string_view text) {
    if (int error = run_detached([&] { return file_.write(text); })) {
      raise_write_error(std::strerror(error));
    }
  }

 private:
  FileSink& file_;
};

// The text of one item: a YamlDocument emitted from its tree, any other
// value through the direct dumper. Throws PythonError.
std::string item_text(PyObject* item, bool sort_keys) {
  if (Py_IS_TYPE(item, reinterpret_cast<PyTypeObject*>(require(document_type())))) {
    DocumentObject* doc = as_document(item);
    ExclusiveAccess access(doc->access);
    emit::EmitOptions options = emit::EmitOptions::with_indent(2);
    options.sort_keys = sort_keys;
    return render_document(doc, options);
  }
  return dump_python(item, sort_keys);
}

// Hands on what is pending while the exception of a failed item or iterator
// waits, then raises it again. The item's exception gives way to a failure of
// handing on; the iterator's does not.
template <class Sink>
[[noreturn]] void hand_on_before_failure(Sink& sink, stream::DocumentJoiner& joiner,
                                         bool iterator_failed) {
  if (!joiner.has_pending()) throw PythonError{};
  PyObject* failure = PyErr_GetRaisedException();
  try {
    sink.hand(joiner.take());
  } catch (const PythonError&) {
    if (!iterator_failed) {
      Py_XDECREF(failure);
      throw;
    }
    PyErr_Clear();
  }
  PyErr_SetRaisedException(failure);
  throw PythonError{};
}

// Takes the items one at a time and hands their joined text to `sink` in
// batches. After a failing item or iterator the documents before it have
// been handed on, and nothing of the failing item.
template <class Sink>
void write_documents(Sink& sink, PyObject* iterable, const Flags& flags) {
  Ref iterator = require_ref(PyObject_GetIter(iterable));
  stream::DocumentJoiner joiner(flags.explicit_start, flags.explicit_end);
  while (Ref item = Ref::steal(PyIter_Next(iterator.get()))) {
    std::string text;
    try {
      text = item_text(item.get(), flags.sort_keys);
    } catch (const PythonError&) {
      hand_on_before_failure(sink, joiner, false);
    }
    if (joiner.add(text)) sink.hand(joiner.take());
  }
  if (PyErr_Occurred()) hand_on_before_failure(sink, joiner, true);
  joiner.finish();
  if (joiner.has_pending()) sink.hand(joiner.take());
}

}  // namespace

PyObject* yaml_dump_stream(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guarded([&]() -> PyObject* {
    WriterCall call = parse_call("dump_stream", "file_obj", args, nargs, kwnames);
    Ref write = Ref::steal(PyObject_GetAttrString(call.target, "write"));
    if (!write) {
      PyErr_Clear();
      raise(ExceptionKind::Type, i18n::translate("expected-writable", {}));
    }
    FileObjectSink sink(std::move(write));
    write_documents(sink, call.iterable, call.flags);
    Py_RETURN_NONE;
  });
}

PyObject* yaml_dump_file(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guarded([&]() -> PyObject* {
    WriterCall call = parse_call("dump_file", "path", args, nargs, kwnames);
    const std::string path = to_path("dump_file", "path", call.target);
    FileSink file;
    // Opening a FIFO waits for its reader: other threads go on meanwhile.
    if (int error = run_detached([&] { return file.open(path); })) {
      raise_write_error(std::strerror(error));
    }
    PathSink sink(file);
    try {
      write_documents(sink, call.iterable, call.flags);
    } catch (const PythonError&) {
      // The loop's failure is the one raised; the file is still closed.
      run_detached([&] { file.close(); });
      throw;
    }
    if (int error = run_detached([&] { return file.close(); })) {
      raise_write_error(std::strerror(error));
    }
    Py_RETURN_NONE;
  });
}

}  // namespace korvel::py
