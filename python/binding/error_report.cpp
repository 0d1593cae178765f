/*
 * Builds the exception instance itself rather than letting PyErr_SetObject create it, so the place
 * attributes and the note can be attached before it is set. A report with neither falls back to
 * the plain raise.
 */
#include "binding/error_report.h"

#include "binding/error.h"
#include "binding/ref.h"

namespace korvel::py {

namespace {

Ref utf8_text(std::string_view text) {
  Ref out = Ref::steal(
      PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "replace"));
  if (!out) throw PythonError{};
  return out;
}

void set_number(PyObject* exception, const char* name, uint64_t value) {
  Ref number = Ref::steal(PyLong_FromUnsignedLongLong(value));
  // A failed conversion or attribute set leaves its error set, so throwing is enough.
  if (!number || PyObject_SetAttrString(exception, name, number.get()) < 0) throw PythonError{};
}

}  // namespace

void raise_reported(ExceptionKind kind, std::string_view message,
                    const diagnostics::ErrorReport& report) {
  // raise is noreturn, so a bare report never reaches the code below.
  if (!report.place && report.note.empty()) raise(kind, message);
  PyObject* cls = exception_class(kind);
  if (cls == nullptr) throw PythonError{};
  Ref text = utf8_text(message);
  Ref exception = Ref::steal(PyObject_CallOneArg(cls, text.get()));
  if (!exception) throw PythonError{};
  if (report.place) {
    set_number(exception.get(), "lineno", report.place->lineno);
    set_number(exception.get(), "colno", report.place->colno);
    set_number(exception.get(), "pos", report.place->pos);
  }
  if (!report.note.empty()) {
    Ref note = utf8_text(report.note);
    // add_note returns None on success; only a null result, with its error set, matters.
    Ref added = Ref::steal(PyObject_CallMethod(exception.get(), "add_note", "O", note.get()));
    if (!added) throw PythonError{};
  }
  // Given an instance of `cls`, PyErr_SetObject sets that instance as it is, keeping the
  // attributes and note.
  PyErr_SetObject(cls, exception.get());
  throw PythonError{};
}

}  // namespace korvel::py
