#include "stream/file_object_supplier.h"

#include <optional>
#include <string>
#include <utility>

#include "binding/error.h"
#include "binding/exception_text.h"
#include "binding/threads.h"

namespace korvel::py {

namespace {

constexpr const char* kWrongResult = "Expected str or bytes from file object read()";

// Appends the bytes of a read() result; false when it is neither bytes-like
// nor text. A str is never taken as a sequence of byte values.
bool append_result(PyObject* result, std::string& out) {
  if (PyBytes_Check(result)) {
    out.append(PyBytes_AS_STRING(result), static_cast<size_t>(PyBytes_GET_SIZE(result)));
    return true;
  }
  if (PyByteArray_Check(result)) {
    CriticalSection section(result);
    out.append(PyByteArray_AS_STRING(result), static_cast<size_t>(PyByteArray_GET_SIZE(result)));
    return true;
  }
  if (PyUnicode_Check(result)) {
    Py_ssize_t size = 0;
    const char* utf8 = PyUnicode_AsUTF8AndSize(result, &size);
    if (utf8 == nullptr) {
      PyErr_Clear();  // lone surrogates
      return false;
    }
    out.append(utf8, static_cast<size_t>(size));
    return true;
  }
  if (!PySequence_Check(result) || PyDict_Check(result)) return false;
  Ref items = Ref::steal(PySequence_Tuple(result));
  if (!items) {
    PyErr_Clear();
    return false;
  }
  const size_t start = out.size();
  const Py_ssize_t count = PyTuple_GET_SIZE(items.get());
  for (Py_ssize_t i = 0; i < count; ++i) {
    PyObject* item = PyTuple_GET_ITEM(items.get(), i);
    const long value = PyLong_Check(item) ? PyLong_AsLong(item) : -1;
    if (value < 0 || value > 255) {
      PyErr_Clear();
      out.resize(start);
      return false;
    }
    out.push_back(static_cast<char>(value));
  }
  return true;
}

// Attaches the calling thread for its lifetime: the thread's own state is
// restored, so this is the same thread state the caller detached from.
class Attached {
 public:
  Attached() : state_(PyGILState_Ensure()) {}
  ~Attached() { PyGILState_Release(state_); }
  Attached(const Attached&) = delete;
  Attached& operator=(const Attached&) = delete;

 private:
  PyGILState_STATE state_;
};

class FileObjectSupplier final : public stream::ByteSupplier {
 public:
  explicit FileObjectSupplier(Ref file_obj) : file_obj_(std::move(file_obj)) {}

  std::optional<std::string> supply(std::string& out, size_t size) override {
    Attached attached;
    // Nothing may leave as a C++ exception: the parser is on the stack.
    try {
      return read_into(out, size);
    } catch (const PythonError&) {
      Ref exception = Ref::steal(PyErr_GetRaisedException());
      if (!exception) return std::string(kWrongResult);
      return "file read failed: " + exception_display_text(exception.get());
    } catch (...) {
      PyErr_Clear();
      return std::string("file read failed: internal error");
    }
  }

 private:
  std::optional<std::string> read_into(std::string& out, size_t size) {
    Ref name = require_ref(PyUnicode_FromString("read"));
    Ref request = require_ref(PyLong_FromSize_t(size));
    Ref result = require_ref(PyObject_CallMethodOneArg(file_obj_.get(), name.get(), request.get()));
    if (!append_result(result.get(), out)) return std::string(kWrongResult);
    return std::nullopt;
  }

  Ref file_obj_;
};

}  // namespace

std::unique_ptr<stream::ByteSupplier> file_object_supplier(Ref file_obj) {
  return std::make_unique<FileObjectSupplier>(std::move(file_obj));
}

}  // namespace korvel::py
