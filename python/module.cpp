// The extension module `korvel._core`: multi-phase initialisation, exception
// classes and the function tables of every feature. The package `korvel`
// (python/korvel/__init__.py) re-exports every public name, and every one of
// them presents itself as belonging to `korvel`: classes and exceptions by
// their "korvel.X" names, functions by their `__module__`.
#include "binding/compat.h"
#include "binding/exceptions.h"
#include "binding/ref.h"
#include "functions/functions.h"
#include "stream/stream_functions.h"
#include "stream/stream_iterator.h"
#include "types/document.h"
#include "types/yaml_class.h"

namespace korvel::py {

namespace {

int add_exceptions(PyObject* module) {
  for (int i = 0; i < static_cast<int>(ExceptionKind::Count); ++i) {
    auto kind = static_cast<ExceptionKind>(i);
    PyObject* cls = exception_class(kind);
    if (cls == nullptr) return -1;
    // PyModule_AddObjectRef does not steal: the class stays owned process-wide.
    if (PyModule_AddObjectRef(module, exception_name(kind), cls) < 0) return -1;
  }
  return 0;
}

// Like PyModule_AddFunctions, but the functions' `__module__` is the public
// package rather than this module, so they pickle and print as korvel.X. The
// functions still receive this module as their `$module` argument.
int add_functions(PyObject* module, PyMethodDef* table, PyObject* public_module_name) {
  for (PyMethodDef* def = table; def->ml_name != nullptr; ++def) {
    Ref function = Ref::steal(PyCFunction_NewEx(def, module, public_module_name));
    if (!function || PyModule_AddObjectRef(module, def->ml_name, function.get()) < 0) return -1;
  }
  return 0;
}

int module_exec(PyObject* module) {
  if (!PyModule_Check(module)) {
    PyErr_SetString(PyExc_TypeError, "korvel._core: initialisation target is not a module");
    return -1;
  }
  if (add_exceptions(module) < 0) return -1;
  PyObject* yaml = yaml_type();
  if (yaml == nullptr || PyModule_AddObjectRef(module, "YAML", yaml) < 0) return -1;
  PyObject* document = document_type();
  if (document == nullptr || PyModule_AddObjectRef(module, "YamlDocument", document) < 0) return -1;
  PyObject* iterator = stream_iterator_type();
  if (iterator == nullptr || PyModule_AddObjectRef(module, "StreamIterator", iterator) < 0) {
    return -1;
  }
  Ref public_module_name = Ref::steal(PyUnicode_FromString("korvel"));
  if (!public_module_name) return -1;
  PyMethodDef* tables[] = {kDumpFunctions,   kExtensionFunctions, kLanguageFunctions,
                           kLoadFunctions,   kMarkdownFunctions,  kParseFunctions,
                           kSchemaFunctions, kStreamFunctions};
  for (PyMethodDef* table : tables) {
    if (add_functions(module, table, public_module_name.get()) < 0) return -1;
  }
  return 0;
}

PyModuleDef_Slot module_slots[] = {
    {Py_mod_exec, reinterpret_cast<void*>(module_exec)},
#if PY_VERSION_HEX >= 0x030C0000
    // Registries are process-wide and hold Python objects: one interpreter only.
    {Py_mod_multiple_interpreters, Py_MOD_MULTIPLE_INTERPRETERS_NOT_SUPPORTED},
#endif
#if PY_VERSION_HEX >= 0x030D0000
    {Py_mod_gil, Py_MOD_GIL_NOT_USED},
#endif
    {0, nullptr},
};

PyModuleDef module_def = {
    PyModuleDef_HEAD_INIT,
    "korvel._core",
    "The native part of korvel: the C++20 core and its Python binding. Import `korvel`, "
    "which re-exports every public name.",
    0,
    nullptr,
    module_slots,
    nullptr,
    nullptr,
    nullptr,
};

}  // namespace

}  // namespace korvel::py

PyMODINIT_FUNC PyInit__core(void) {
  return PyModuleDef_Init(&korvel::py::module_def);
}
