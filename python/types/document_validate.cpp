// YamlDocument.validate: the document's data checked against a JSON Schema
// by the `jsonschema` package.
#include <string>

#include "binding/args.h"
#include "binding/error.h"
#include "binding/exception_text.h"
#include "binding/exceptions.h"
#include "convert/strings.h"
#include "convert/to_python.h"
#include "types/document_convert.h"
#include "types/document_object.h"

namespace korvel::py {

namespace {

// The message of a failed validation: its `message` attribute when it is a
// str, else "<qualified type name>: <str>".
std::string validation_message(PyObject* exception) {
  Ref message = Ref::steal(PyObject_GetAttrString(exception, "message"));
  if (!message) PyErr_Clear();
  if (message && PyUnicode_Check(message.get())) return std::string(utf8_view(message.get()));
  return exception_display_text(exception);
}

}  // namespace

PyObject* document_validate(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                            PyObject* kwnames) {
  return guarded([&]() -> PyObject* {
    static constexpr Param kParams[] = {{"schema"}};
    auto [schema_obj] = parse_arguments("validate", kParams, args, nargs, kwnames);
    Ref instance;
    {
      DocumentObject* doc = as_document(self);
      SharedAccess access(doc->access);
      instance = tree_to_python(doc->state.view(), doc->state.schema(), tree::kNoNode,
                                ranges_source(doc->state));
    }
    // The document is not held from here on: the package runs on the
    // caller's own copy of its data.
    Ref schema = Ref::borrow(schema_obj);
    if (PyUnicode_Check(schema_obj)) {
      Ref json = require_ref(PyImport_ImportModule("json"));
      schema = require_ref(PyObject_CallMethod(json.get(), "loads", "O", schema_obj));
    }
    Ref package = require_ref(PyImport_ImportModule("jsonschema"));
    Ref validate = require_ref(PyObject_GetAttrString(package.get(), "validate"));
    Ref keywords = require_ref(PyDict_New());
    require_status(PyDict_SetItemString(keywords.get(), "instance", instance.get()));
    require_status(PyDict_SetItemString(keywords.get(), "schema", schema.get()));
    Ref empty = require_ref(PyTuple_New(0));
    Ref result = Ref::steal(PyObject_Call(validate.get(), empty.get(), keywords.get()));
    if (result) Py_RETURN_NONE;
    // An interrupt or an exit request is no verdict on the data: it goes on
    // as it was raised.
    if (!PyErr_ExceptionMatches(PyExc_Exception)) throw PythonError();
    Ref exception = Ref::steal(PyErr_GetRaisedException());
    raise(ExceptionKind::Validate, validation_message(exception.get()));
  });
}

}  // namespace korvel::py
