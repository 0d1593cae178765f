#include "types/yaml_class.h"

#include <atomic>
#include <new>
#include <string>

#include "binding/args.h"
#include "binding/exceptions.h"
#include "functions/load_common.h"
#include "types/document_load.h"

namespace korvel::py {

namespace {

struct YamlObject {
  PyObject_HEAD
  // Fixed at creation; never changed, so readers on any thread need no lock.
  std::string typ;
  std::string schema;
  uint64_t max_depth;
  bool allow_duplicate_keys;
};

YamlObject* as_yaml(PyObject* self) { return reinterpret_cast<YamlObject*>(self); }

[[noreturn]] void raise_type_error(const std::string& message) {
  raise(ExceptionKind::Type, message);
}

// The schema must be named exactly as registered (built-in names in lower
// case); the loading functions themselves are more lenient about case.
bool is_registered_schema_name(std::string_view name) {
  return name == "core" || name == "yaml1.1" || name == "failsafe" || name == "json";
}

PyObject* yaml_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  return guarded([&]() -> PyObject* {
    static constexpr Param kParams[] = {{"typ", Param::Optional},
                                        {"schema", Param::Optional},
                                        {"max_depth", Param::Optional},
                                        {"allow_duplicate_keys", Param::Optional}};
    auto [typ_obj, schema_obj, depth_obj, dup_obj] =
        parse_tuple_arguments("YAML", kParams, args, kwargs);
    std::string_view typ = typ_obj ? to_utf8("YAML", "typ", typ_obj) : "rt";
    std::string_view schema = schema_obj ? to_utf8("YAML", "schema", schema_obj) : "core";
    uint64_t max_depth = depth_obj ? to_u64("YAML", "max_depth", depth_obj) : 1000;
    bool allow_duplicates = dup_obj ? to_bool("YAML", "allow_duplicate_keys", dup_obj) : false;
    if (typ != "rt" && typ != "safe" && typ != "full") {
      raise_type_error("Invalid YAML type: '" + std::string(typ) +
                       "'. Valid types: rt, safe, full");
    }
    if (!is_registered_schema_name(schema)) {
      raise_type_error("Invalid schema: '" + std::string(schema) +
                       "'. Valid schemas: core, yaml1.1, failsafe, json (plus any registered "
                       "custom schemas)");
    }
    PyObject* self = require(type->tp_alloc(type, 0));
    YamlObject* obj = as_yaml(self);
    new (&obj->typ) std::string(typ);
    new (&obj->schema) std::string(schema);
    obj->max_depth = max_depth;
    obj->allow_duplicate_keys = allow_duplicates;
    return self;
  });
}

void yaml_dealloc(PyObject* self) {
  PyTypeObject* type = Py_TYPE(self);
  YamlObject* obj = as_yaml(self);
  obj->typ.~basic_string();
  obj->schema.~basic_string();
  type->tp_free(self);
  Py_DECREF(type);
}

template <bool kStream>
PyObject* yaml_load(PyObject* self, const char* name, PyObject* const* args, Py_ssize_t nargs,
                    PyObject* kwnames) {
  return guarded([&] {
    static constexpr Param kParams[] = {{"yaml"}};
    auto [yaml] = parse_arguments(name, kParams, args, nargs, kwnames);
    std::string_view text = to_utf8(name, "yaml", yaml);
    const YamlObject* obj = as_yaml(self);
    tree::LoadOptions options = load_options(true, schema_from_name(obj->schema), obj->max_depth,
                                             obj->allow_duplicate_keys);
    // Tag handlers are applied only by the module-level safe_load.
    Ref result = kStream ? load_all(text, options) : load_one(text, options);
    return result.release();
  });
}

PyObject* yaml_safe_load(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                         PyObject* kwnames) {
  return yaml_load<false>(self, "safe_load", args, nargs, kwnames);
}

PyObject* yaml_safe_loads(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                          PyObject* kwnames) {
  return yaml_load<true>(self, "safe_loads", args, nargs, kwnames);
}

// `typ` only chooses whether the document methods resolve merge keys.
bool resolves_merges(const YamlObject* obj) { return obj->typ != "safe"; }

// parse and parse_all_docs: documents from text (parse also takes bytes).
template <bool kStream>
PyObject* yaml_parse(PyObject* self, const char* name, PyObject* const* args, Py_ssize_t nargs,
                     PyObject* kwnames) {
  return guarded([&] {
    static constexpr Param kParams[] = {{"yaml"}};
    auto [yaml] = parse_arguments(name, kParams, args, nargs, kwnames);
    std::string_view stream_text = kStream ? to_utf8(name, "yaml", yaml) : std::string_view();
    const YamlObject* obj = as_yaml(self);
    tree::LoadOptions options = load_options(resolves_merges(obj), schema_from_name(obj->schema),
                                             obj->max_depth, obj->allow_duplicate_keys);
    if constexpr (kStream) {
      return parse_documents(borrowed_text(stream_text), options).release();
    } else {
      return parse_document(text_from_str_or_bytes(yaml), options).release();
    }
  });
}

PyObject* yaml_parse_one(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                         PyObject* kwnames) {
  return yaml_parse<false>(self, "parse", args, nargs, kwnames);
}

PyObject* yaml_parse_all_docs(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                              PyObject* kwnames) {
  return yaml_parse<true>(self, "parse_all_docs", args, nargs, kwnames);
}

PyObject* yaml_parse_file(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                          PyObject* kwnames) {
  return guarded([&] {
    static constexpr Param kParams[] = {{"path"}};
    auto [path_obj] = parse_arguments("parse_file", kParams, args, nargs, kwnames);
    std::string_view path = to_utf8("parse_file", "path", path_obj);
    const YamlObject* obj = as_yaml(self);
    tree::LoadOptions options = load_options(resolves_merges(obj), schema_from_name(obj->schema),
                                             obj->max_depth, obj->allow_duplicate_keys);
    return parse_document(owned_text(text_from_file(path)), options).release();
  });
}

PyCFunction fastcall(PyObject* (*fn)(PyObject*, PyObject* const*, Py_ssize_t, PyObject*)) {
  return reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)(void)>(fn));
}

PyMethodDef yaml_methods[] = {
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
    {nullptr, nullptr, 0, nullptr},
};

PyType_Slot yaml_slots[] = {
    {Py_tp_new, reinterpret_cast<void*>(yaml_new)},
    {Py_tp_dealloc, reinterpret_cast<void*>(yaml_dealloc)},
    {Py_tp_methods, yaml_methods},
    {Py_tp_doc, const_cast<char*>(
                    "YAML(typ='rt', schema='core', max_depth=1000, allow_duplicate_keys=False)\n"
                    "--\n\n"
                    "Configured YAML parser instance (rt / safe / full).")},
    {0, nullptr},
};

PyType_Spec yaml_spec = {
    "korvel.YAML",
    sizeof(YamlObject),
    0,
    Py_TPFLAGS_DEFAULT | Py_TPFLAGS_IMMUTABLETYPE,
    yaml_slots,
};

std::atomic<PyObject*> g_yaml_type{nullptr};

}  // namespace

PyObject* yaml_type() {
  if (PyObject* existing = g_yaml_type.load(std::memory_order_acquire)) return existing;
  PyObject* candidate = PyType_FromSpec(&yaml_spec);
  if (candidate == nullptr) return nullptr;
  PyObject* seen = nullptr;
  if (!g_yaml_type.compare_exchange_strong(seen, candidate, std::memory_order_acq_rel,
                                           std::memory_order_acquire)) {
    Py_DECREF(candidate);
    return seen;
  }
  return candidate;
}

}  // namespace korvel::py
