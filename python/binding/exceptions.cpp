#include "binding/exceptions.h"

#include <atomic>
#include <string>

#include "binding/error.h"

namespace korvel::py {

namespace {

struct ExceptionInfo {
  const char* name;
  // Base class: a kind of ours, or one of CPython's built-ins.
  ExceptionKind base_kind;
  PyObject* const* builtin_base;
  // Raised for places in the text: the class carries `lineno`, `colno` and
  // `pos` as None, which an instance with a place overrides (as
  // json.JSONDecodeError has them).
  bool positioned = false;
};

constexpr ExceptionKind kNoKind = ExceptionKind::Count;

const ExceptionInfo kExceptions[] = {
    {"YamlDuplicateKeyError", kNoKind, &PyExc_ValueError, true},
    {"YamlEditError", kNoKind, &PyExc_ValueError},
    {"YamlMaxDepthError", kNoKind, &PyExc_ValueError},
    {"YamlParseError", kNoKind, &PyExc_ValueError, true},
    {"YamlPathError", kNoKind, &PyExc_ValueError},
    {"YamlSerializeError", kNoKind, &PyExc_ValueError},
    {"YamlTagError", kNoKind, &PyExc_ValueError},
    {"YamlTagSkip", ExceptionKind::Tag, nullptr},
    {"YamlTypeError", kNoKind, &PyExc_TypeError},
    {"YamlValidateError", kNoKind, &PyExc_ValueError},
};
static_assert(std::size(kExceptions) == static_cast<size_t>(ExceptionKind::Count));

// Published with a compare-and-swap: creation never blocks, so two threads
// raising the same error for the first time cannot deadlock against a
// stop-the-world pause; the loser drops its candidate, which nobody saw.
std::atomic<PyObject*> g_classes[static_cast<size_t>(ExceptionKind::Count)];

}  // namespace

const char* exception_name(ExceptionKind kind) {
  return kExceptions[static_cast<size_t>(kind)].name;
}

PyObject* exception_class(ExceptionKind kind) {
  auto index = static_cast<size_t>(kind);
  if (PyObject* existing = g_classes[index].load(std::memory_order_acquire)) return existing;

  const ExceptionInfo& info = kExceptions[index];
  PyObject* base =
      info.builtin_base != nullptr ? *info.builtin_base : exception_class(info.base_kind);
  if (base == nullptr) return nullptr;
  std::string qualified = std::string("korvel.") + info.name;
  PyObject* attributes = nullptr;
  if (info.positioned) {
    attributes = PyDict_New();
    if (attributes == nullptr) return nullptr;
    for (const char* name : {"lineno", "colno", "pos"}) {
      if (PyDict_SetItemString(attributes, name, Py_None) < 0) {
        Py_DECREF(attributes);
        return nullptr;
      }
    }
  }
  PyObject* candidate = PyErr_NewExceptionWithDoc(qualified.c_str(), nullptr, base, attributes);
  Py_XDECREF(attributes);
  if (candidate == nullptr) return nullptr;
  PyObject* seen = nullptr;
  if (!g_classes[index].compare_exchange_strong(seen, candidate, std::memory_order_acq_rel,
                                                std::memory_order_acquire)) {
    Py_DECREF(candidate);
    return seen;
  }
  return candidate;  // kept for the life of the process
}

void raise(ExceptionKind kind, std::string_view message) {
  PyObject* cls = exception_class(kind);
  if (cls == nullptr) throw PythonError{};
  raise(cls, message);
}

}  // namespace korvel::py
