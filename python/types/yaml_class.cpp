/*
 * The Python class YAML, which is a parser set up once and reused. Its construction checks the
 * loader type (rt, safe or full), the schema and the limits, then stores them for good. Each
 * parsing method reads its single argument, turns it into input text and hands it to run_load
 * together with the stored options and a fixed choice of shape, output and tag handling. The
 * document methods also turn merge resolution off when the type is "safe". The stream methods
 * ignore the instance entirely. The type object is built once by yaml_type and published in
 * g_yaml_type, where the explicit __new__ method reads it to check its class argument.
 */
#include "types/yaml_class.h"

#include <atomic>
#include <new>
#include <string>
#include <utility>

#include "binding/args.h"
#include "binding/exceptions.h"
#include "binding/type_once.h"
#include "load/load_request.h"
#include "load/pipeline.h"
#include "load/schema_lookup.h"
#include "stream/stream_writer.h"
#include "stream/yaml_stream.h"

namespace korvel::py {

namespace {

// The C++ members sit in memory that tp_alloc only zeroes. They are constructed with placement new
// in yaml_new and destroyed by hand in yaml_dealloc, so any member added here needs both steps.
struct YamlObject {
  PyObject_HEAD
      // Fixed at creation; never changed, so readers on any thread need no lock.
      std::string typ;
  // Every method loads with these; only `resolve_merges` varies by method.
  tree::LoadOptions options;
};

// The class, once made (see yaml_type).
std::atomic<PyObject*> g_yaml_type{nullptr};

// Unchecked cast: it is only valid for objects of this type, which holds for the method slots,
// because CPython calls them only with a YAML instance.
YamlObject* as_yaml(PyObject* self) {
  return reinterpret_cast<YamlObject*>(self);
}

PyObject* yaml_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  return guarded([&]() -> PyObject* {
    static constexpr auto kSignature =
        load_signature({Param{"typ", Param::Optional}},
                       {LoadParam::Schema, LoadParam::MaxDepth, LoadParam::AllowDuplicateKeys});
    // The load request is built before typ is checked, so a bad schema or limit argument is
    // reported ahead of a bad typ.
    auto call = parse_tuple_load_arguments("YAML", kSignature, args, kwargs);
    // An omitted typ falls back to "rt". A typ that is not a str fails inside to_utf8.
    std::string typ(call.own(0) ? to_utf8("YAML", "typ", call.own(0)) : "rt");
    LoadRequest request = call.request("YAML");
    if (typ != "rt" && typ != "safe" && typ != "full") {
      raise(ExceptionKind::Type, "Invalid YAML type: '" + typ + "'. Valid types: rt, safe, full");
    }
    // The schema must be named exactly as registered (built-in names in lower
    // case); the loading functions themselves are more lenient about case.
    tree::LoadOptions options =
        request.options(lookup_schema(request.schema, schema::SchemaNameMatch::Exact));
    // Allocation comes only after every check has passed, so a failing argument leaves no
    // half-built object to tear down.
    PyObject* self = require(type->tp_alloc(type, 0));
    YamlObject* obj = as_yaml(self);
    // The members are constructed over the zeroed allocation. Until this point the object must not
    // reach yaml_dealloc.
    new (&obj->typ) std::string(std::move(typ));
    new (&obj->options) tree::LoadOptions(std::move(options));
    return self;
  });
}

// `YAML.__new__` as Python code sees it: the wrapper CPython makes for a
// type's constructor has a fixed docstring, so this one stands in its place to
// carry the constructor's own. It checks its class as that wrapper does; a
// call of `YAML(...)` goes straight to yaml_new.
PyObject* yaml_new_method(PyObject*, PyObject* args, PyObject* kwargs) {
  // args holds (cls, *rest), just as Python passes it to a static __new__.
  const Py_ssize_t nargs = PyTuple_GET_SIZE(args);
  if (nargs < 1) {
    PyErr_SetString(PyExc_TypeError, "YAML.__new__(): not enough arguments");
    return nullptr;
  }
  PyObject* cls = PyTuple_GET_ITEM(args, 0);
  if (!PyType_Check(cls)) {
    PyErr_Format(PyExc_TypeError, "YAML.__new__(X): X is not a type object (%s)",
                 Py_TYPE(cls)->tp_name);
    return nullptr;
  }
  // The class is final: no other class can be a subtype of it.
  if (cls != g_yaml_type.load(std::memory_order_acquire)) {
    PyErr_Format(PyExc_TypeError, "YAML.__new__(%s): %s is not a subtype of YAML",
                 reinterpret_cast<PyTypeObject*>(cls)->tp_name,
                 reinterpret_cast<PyTypeObject*>(cls)->tp_name);
    return nullptr;
  }
  // The class is sliced off so that yaml_new gets the same tuple that a direct YAML(...) call
  // would give it.
  PyObject* rest = PyTuple_GetSlice(args, 1, nargs);
  if (rest == nullptr) return nullptr;
  PyObject* result = yaml_new(reinterpret_cast<PyTypeObject*>(cls), rest, kwargs);
  // rest is a new reference, and it is released whether yaml_new succeeded or not.
  Py_DECREF(rest);
  return result;
}

void yaml_dealloc(PyObject* self) {
  PyTypeObject* type = Py_TYPE(self);
  YamlObject* obj = as_yaml(self);
  // The members are destroyed before tp_free releases their storage. The order matters because the
  // string and the options may own heap memory.
  obj->typ.~basic_string();
  obj->options.~LoadOptions();
  type->tp_free(self);
  // Each instance of a heap type holds a reference to its type, and that reference is dropped only
  // after the memory is freed.
  Py_DECREF(type);
}

// safe_load and safe_loads: values, merges always resolved, no tag handlers
// (only the module-level safe_load applies them).
template <LoadShape kShape>
PyObject* yaml_load(PyObject* self, const char* name, PyObject* const* args, Py_ssize_t nargs,
                    PyObject* kwnames) {
  return guarded([&] {
    static constexpr Param kParams[] = {{"yaml"}};
    auto [yaml] = parse_arguments(name, kParams, args, nargs, kwnames);
    std::string_view text = to_utf8(name, "yaml", yaml);
    // The string_view borrows the buffer of the str argument, which stays alive for the whole
    // call. The returned Ref is released to hand ownership to the caller.
    return run_load(InputText::borrow(text), as_yaml(self)->options,
                    {kShape, LoadOutput::Values, TagHandlers::Skip})
        .release();
  });
}

PyObject* yaml_safe_load(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                         PyObject* kwnames) {
  return yaml_load<LoadShape::Document>(self, "safe_load", args, nargs, kwnames);
}

PyObject* yaml_safe_loads(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                          PyObject* kwnames) {
  return yaml_load<LoadShape::Stream>(self, "safe_loads", args, nargs, kwnames);
}

// The document methods: `typ` only chooses whether they resolve merge keys.
tree::LoadOptions document_options(const YamlObject* obj) {
  // The stored options are copied, so the instance itself is never changed. For example, typ
  // "safe" gives resolve_merges false, while "rt" and "full" give true.
  tree::LoadOptions options = obj->options;
  options.resolve_merges = obj->typ != "safe";
  return options;
}

PyObject* yaml_parse_one(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                         PyObject* kwnames) {
  return guarded([&] {
    static constexpr Param kParams[] = {{"yaml"}};
    auto [yaml] = parse_arguments("parse", kParams, args, nargs, kwnames);
    // parse also takes bytes.
    InputText text = text_from_str_or_bytes(yaml);
    return run_load(text, document_options(as_yaml(self)),
                    {LoadShape::Document, LoadOutput::Documents, TagHandlers::Apply})
        .release();
  });
}

PyObject* yaml_parse_all_docs(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                              PyObject* kwnames) {
  return guarded([&] {
    static constexpr Param kParams[] = {{"yaml"}};
    auto [yaml] = parse_arguments("parse_all_docs", kParams, args, nargs, kwnames);
    std::string_view text = to_utf8("parse_all_docs", "yaml", yaml);
    return run_load(InputText::borrow(text), document_options(as_yaml(self)),
                    {LoadShape::Stream, LoadOutput::Documents, TagHandlers::Skip})
        .release();
  });
}

PyObject* yaml_parse_file(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                          PyObject* kwnames) {
  return guarded([&] {
    static constexpr Param kParams[] = {{"path"}};
    auto [path_obj] = parse_arguments("parse_file", kParams, args, nargs, kwnames);
    const std::string path = to_path("parse_file", "path", path_obj);
    // InputText::own takes over the file contents, so the buffer outlives the load without a
    // borrow.
    return run_load(InputText::own(text_from_file(path)), document_options(as_yaml(self)),
                    {LoadShape::Document, LoadOutput::Documents, TagHandlers::Skip})
        .release();
  });
}

// The lazy streams: none of the instance's settings applies to event records.
PyObject* yaml_load_stream(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guarded([&] {
    static constexpr Param kParams[] = {{"file_obj"}};
    auto [file_obj] = parse_arguments("load_stream", kParams, args, nargs, kwnames);
    // The lazy stream methods take the instance only to satisfy the method signature. They never
    // read it.
    return open_stream_over_file_object(file_obj).release();
  });
}

PyObject* yaml_load_stream_file(PyObject*, PyObject* const* args, Py_ssize_t nargs,
                                PyObject* kwnames) {
  return guarded([&] {
    static constexpr Param kParams[] = {{"path"}};
    auto [path_obj] = parse_arguments("load_stream_file", kParams, args, nargs, kwnames);
    return open_stream_over_file(to_path("load_stream_file", "path", path_obj)).release();
  });
}

PyCFunction fastcall(PyObject* (*fn)(PyObject*, PyObject* const*, Py_ssize_t, PyObject*)) {
  // The fastcall functions are stored as PyCFunction. CPython calls them with the fastcall
  // signature because of the METH_FASTCALL | METH_KEYWORDS flags, so the flags and the real
  // signature must match.
  return reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)(void)>(fn));
}

// The table ends with the null sentinel. CPython stops reading entries there.
PyMethodDef yaml_methods[] = {
    // Replaces the generic `__new__` the type would get (METH_COEXIST).
    {"__new__", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)(void)>(yaml_new_method)),
     METH_VARARGS | METH_KEYWORDS | METH_STATIC | METH_COEXIST,
     "__new__(cls, /, typ='rt', schema='core', max_depth=1000, "
     "allow_duplicate_keys=False)\n--\n\n"
     "Create a YAML instance; `typ` can be `rt`/`safe`/`full`."},
    {"safe_load", fastcall(yaml_safe_load), METH_FASTCALL | METH_KEYWORDS,
     "safe_load($self, /, yaml)\n--\n\nParse YAML into a dict/list (resolves anchors and merges)."},
    {"safe_loads", fastcall(yaml_safe_loads), METH_FASTCALL | METH_KEYWORDS,
     "safe_loads($self, /, yaml)\n--\n\nParse multi-document YAML into a list of dicts/lists."},
    {"parse", fastcall(yaml_parse_one), METH_FASTCALL | METH_KEYWORDS,
     "parse($self, /, yaml)\n--\n\nParse a YAML string and return a `YamlDocument`."},
    {"parse_file", fastcall(yaml_parse_file), METH_FASTCALL | METH_KEYWORDS,
     "parse_file($self, /, path)\n--\n\nParse a YAML file and return a `YamlDocument`."},
    {"parse_all_docs", fastcall(yaml_parse_all_docs), METH_FASTCALL | METH_KEYWORDS,
     "parse_all_docs($self, /, yaml)\n--\n\n"
     "Parse multi-document YAML and return a list of `YamlDocument`."},
    // Streaming writers.
    {"dump_stream", fastcall(yaml_dump_stream), METH_FASTCALL | METH_KEYWORDS,
     "dump_stream($self, /, file_obj, iterable, explicit_start=False, explicit_end=False, "
     "sort_keys=False)\n--\n\n"
     "Streaming writer: serialize documents to `file_obj` (write(str)), constant memory."},
    {"dump_file", fastcall(yaml_dump_file), METH_FASTCALL | METH_KEYWORDS,
     "dump_file($self, /, path, iterable, explicit_start=False, explicit_end=False, "
     "sort_keys=False)\n--\n\n"
     "Streaming writer: serialize documents to `path` through its own file handle,\n"
     "constant memory, without blocking the interpreter while the file is written.\n\n"
     "The file is created or truncated first and written as the documents come:\n"
     "after a failing item it holds exactly the documents before it. Unlike the\n"
     "module function dump_file, the write is not atomic."},
    {"load_stream", fastcall(yaml_load_stream), METH_FASTCALL | METH_KEYWORDS,
     "load_stream($self, /, file_obj)\n--\n\n"
     "Lazy event iterator: incrementally read from `file_obj` (read() returns str or bytes)."},
    {"load_stream_file", fastcall(yaml_load_stream_file), METH_FASTCALL | METH_KEYWORDS,
     "load_stream_file($self, /, path)\n--\n\n"
     "Lazy event iterator over the file at `path`, read in chunks through its own file handle "
     "without blocking the interpreter."},
    {nullptr, nullptr, 0, nullptr},
};

// Py_tp_new is what makes YAML(...) call yaml_new directly. The __new__ entry in yaml_methods
// serves only attribute access and its docstring.
PyType_Slot yaml_slots[] = {
    {Py_tp_new, reinterpret_cast<void*>(yaml_new)},
    {Py_tp_dealloc, reinterpret_cast<void*>(yaml_dealloc)},
    {Py_tp_methods, yaml_methods},
    {Py_tp_doc,
     const_cast<char*>("YAML(typ='rt', schema='core', max_depth=1000, allow_duplicate_keys=False)\n"
                       "--\n\n"
                       "Configured YAML parser instance (rt / safe / full).")},
    {0, nullptr},
};

// Without Py_TPFLAGS_BASETYPE the class cannot be subclassed, which the class check in
// yaml_new_method relies on. Py_TPFLAGS_IMMUTABLETYPE forbids setting attributes on it.
PyType_Spec yaml_spec = {
    "korvel.YAML", sizeof(YamlObject), 0, Py_TPFLAGS_DEFAULT | Py_TPFLAGS_IMMUTABLETYPE, yaml_slots,
};

}  // namespace

// Later calls return the type already published in g_yaml_type instead of building a new one.
PyObject* yaml_type() {
  return type_once(g_yaml_type, yaml_spec);
}

}  // namespace korvel::py
