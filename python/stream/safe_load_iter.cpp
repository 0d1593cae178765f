// safe_load_iter: the documents of a file or a file object as Python values,
// one at a time, in bounded memory.
#include <cstdint>
#include <limits>
#include <memory>
#include <string>

#include "binding/args.h"
#include "binding/error.h"
#include "binding/exceptions.h"
#include "binding/int_digit_limit.h"
#include "binding/threads.h"
#include "korvel/i18n/translate.h"
#include "korvel/stream/document_reader.h"
#include "load/load_request.h"
#include "stream/document_iterator.h"
#include "stream/file_object_supplier.h"
#include "stream/stream_functions.h"

namespace korvel::py {

namespace {

constexpr const char* kName = "safe_load_iter";

constexpr auto kSignature = load_signature(
    {Param{"source"}}, {LoadParam::Schema, LoadParam::MaxDepth, LoadParam::AllowDuplicateKeys});

// Whether `obj` has the attribute `name`; an AttributeError means no.
bool has_attribute(PyObject* obj, const char* name) {
  Ref attribute = Ref::steal(PyObject_GetAttrString(obj, name));
  if (attribute) return true;
  if (!PyErr_ExceptionMatches(PyExc_AttributeError)) throw PythonError{};
  PyErr_Clear();
  return false;
}

// A str (or bytes, or os.PathLike) is always a path, never YAML text; else
// anything with a `read` method is a file object (null: a path).
Ref file_object_of(PyObject* source) {
  if (PyUnicode_Check(source) || PyBytes_Check(source)) return {};
  if (has_attribute(source, "read")) return Ref::borrow(source);
  if (!has_attribute(source, "__fspath__")) {
    raise_wrong_type(kName, "source", "str, os.PathLike or a file object", source);
  }
  return {};
}

}  // namespace

PyObject* safe_load_iter(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guarded([&] {
    auto call = parse_load_arguments(kName, kSignature, args, nargs, kwnames);
    Ref file_obj = file_object_of(call.own(0));
    const std::string path = file_obj ? std::string() : to_path(kName, "source", call.own(0));
    tree::LoadOptions options = call.request(kName).options();
    // The input's length is not known ahead: the interpreter's bound holds.
    options.max_integer_digits = int_digit_limit_for(std::numeric_limits<size_t>::max());
    std::unique_ptr<stream::ByteSupplier> supplier;
    if (file_obj) {
      supplier = file_object_supplier(std::move(file_obj));
    } else {
      // Opening may wait (a FIFO, a slow disk): other threads go on meanwhile.
      auto opened = run_detached([&] { return stream::FileSupplier::open(path); });
      if (!opened.ok()) {
        raise(PyExc_OSError, i18n::translate("file-read-error", {{"detail", opened.error()}}));
      }
      supplier = std::move(opened).value();
    }
    auto reader = std::make_unique<stream::DocumentReader>(std::move(supplier), options);
    return wrap_document_iterator(std::move(reader), options.schema, options.max_depth).release();
  });
}

}  // namespace korvel::py
