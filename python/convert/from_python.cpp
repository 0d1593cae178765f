#include "convert/from_python.h"

#include <algorithm>
#include <deque>
#include <charconv>
#include <cstring>
#include <string_view>
#include <vector>

#include "binding/error.h"
#include "binding/exceptions.h"
#include "binding/threads.h"
#include "convert/numpy_array.h"
#include "korvel/common/float_text.h"
#include "korvel/emit/emitter.h"
#include "korvel/emit/scalar_writer.h"
#include "korvel/i18n/translate.h"

namespace korvel::py {

namespace {

constexpr size_t kMaxDepth = 1000;
// Implicit keys are limited to 1024 characters; longer ones are written in
// the explicit "? key" form.
constexpr size_t kMaxImplicitKey = 1000;

[[noreturn]] void raise_depth() {
  raise(ExceptionKind::MaxDepth, i18n::translate("max-depth-exceeded", {{"max_depth", "1000"}}));
}

[[noreturn]] void raise_unsupported() {
  raise(ExceptionKind::Type, i18n::translate("unsupported-type"));
}

enum class Kind : uint8_t { Null, Container, Scalar, Other };

// A scalar read out of a Python object.
struct Scalar {
  enum class Type : uint8_t { Str, Bool, Int, BigInt, Float } type = Type::Str;
  std::string_view text;  // Str
  bool boolean = false;
  long long integer = 0;
  double real = 0.0;
  Ref digits;  // BigInt: the exact decimal digits as a str
};

std::string_view utf8_of(PyObject* str) {
  Py_ssize_t size = 0;
  const char* data = PyUnicode_AsUTF8AndSize(str, &size);
  if (data == nullptr) throw PythonError{};  // lone surrogates: the codec's error stands
  return {data, static_cast<size_t>(size)};
}

bool is_numpy_bool(PyObject* obj) {
  const char* name = Py_TYPE(obj)->tp_name;
  return std::strcmp(name, "numpy.bool_") == 0 || std::strcmp(name, "numpy.bool") == 0;
}

// An int (or an object with __index__) as Int, or, beyond 64 bits, as its
// exact decimal digits.
bool read_integer(PyObject* integer, Scalar& out) {
  int overflow = 0;
  long long value = PyLong_AsLongLongAndOverflow(integer, &overflow);
  if (value == -1 && PyErr_Occurred()) return false;
  if (overflow == 0) {
    out.type = Scalar::Type::Int;
    out.integer = value;
    return true;
  }
  PyObject* digits = PyNumber_ToBase(integer, 10);
  if (digits == nullptr) return false;
  out.type = Scalar::Type::BigInt;
  out.digits = Ref::steal(digits);
  out.text = utf8_of(digits);
  return true;
}

// Classifies `obj`, filling `scalar` for the Scalar kind.
Kind classify(PyObject* obj, Scalar& scalar) {
  if (obj == Py_None) return Kind::Null;
  if (PyUnicode_Check(obj)) {
    scalar.type = Scalar::Type::Str;
    scalar.text = utf8_of(obj);
    return Kind::Scalar;
  }
  if (PyDict_Check(obj) || PyList_Check(obj)) return Kind::Container;
  if (PyBool_Check(obj) || is_numpy_bool(obj)) {
    int truth = PyObject_IsTrue(obj);
    if (truth < 0) throw PythonError{};
    scalar.type = Scalar::Type::Bool;
    scalar.boolean = truth != 0;
    return Kind::Scalar;
  }
  if (PyLong_Check(obj)) {
    if (!read_integer(obj, scalar)) throw PythonError{};
    return Kind::Scalar;
  }
  if (PyFloat_Check(obj)) {
    scalar.type = Scalar::Type::Float;
    scalar.real = PyFloat_AS_DOUBLE(obj);
    return Kind::Scalar;
  }
  // Anything with __index__ (NumPy integers) is an integer, else anything
  // with __float__ (Decimal, NumPy floats) a float; failures are discarded.
  if (PyObject* index = PyNumber_Index(obj)) {
    Ref owned = Ref::steal(index);
    if (read_integer(index, scalar)) {
      return Kind::Scalar;
    }
  }
  PyErr_Clear();
  double real = PyFloat_AsDouble(obj);
  if (real == -1.0 && PyErr_Occurred()) {
    PyErr_Clear();
    return Kind::Other;
  }
  scalar.type = Scalar::Type::Float;
  scalar.real = real;
  return Kind::Scalar;
}

class Dumper {
 public:
  explicit Dumper(bool sort_keys) : sort_keys_(sort_keys) {}

  std::string take() { return std::move(out_); }

  void value(PyObject* obj, size_t column, size_t depth) {
    Scalar scalar;
    Kind kind = classify(obj, scalar);
    value(obj, kind, scalar, column, depth);
  }

 private:
  void indent(size_t column) { out_.append(column, ' '); }

  void value(PyObject* obj, Kind kind, const Scalar& scalar, size_t column, size_t depth) {
    if (depth >= kMaxDepth) raise_depth();
    switch (kind) {
      case Kind::Null:
        indent(column);
        out_ += "null\n";
        return;
      case Kind::Scalar:
        indent(column);
        write_scalar(scalar);
        out_ += '\n';
        return;
      case Kind::Container:
        if (PyDict_Check(obj))
          dict(obj, column, depth);
        else
          list(obj, column, depth);
        return;
      case Kind::Other:
        other(obj, column);
        return;
    }
  }

  void write_scalar(const Scalar& scalar) {
    switch (scalar.type) {
      case Scalar::Type::Str:
        if (emit::needs_quotes(scalar.text))
          emit::write_quoted(out_, scalar.text);
        else
          emit::write_plain(out_, scalar.text, 80, 80);
        return;
      case Scalar::Type::Bool:
        out_ += scalar.boolean ? "true" : "false";
        return;
      case Scalar::Type::Int: {
        char digits[24];
        auto end = std::to_chars(digits, digits + sizeof digits, scalar.integer).ptr;
        out_.append(digits, end);
        return;
      }
      case Scalar::Type::BigInt:
        out_ += scalar.text;
        return;
      case Scalar::Type::Float:
        append_float_text(out_, scalar.real, {.point = true});
        return;
    }
  }

  // Writes a mapping key; keys of kind container or other are refused.
  void key(PyObject* obj) {
    Scalar scalar;
    Kind kind = classify(obj, scalar);
    if (kind == Kind::Null) {
      out_ += "null";
      return;
    }
    if (kind != Kind::Scalar) raise_unsupported();
    if (scalar.type != Scalar::Type::Str) {
      write_scalar(scalar);
    } else if (emit::needs_quotes(scalar.text)) {
      emit::write_quoted(out_, scalar.text);
    } else if (emit::is_short_alnum(scalar.text)) {
      out_ += scalar.text;
    } else {
      emit::write_plain(out_, scalar.text, 0, 80);
    }
  }

  // "key:" at `column`; a key too long for an implicit key becomes "? key"
  // with the ":" on the next line.
  void key_and_colon(PyObject* obj, size_t column) {
    indent(column);
    size_t start = out_.size();
    key(obj);
    if (out_.size() - start > kMaxImplicitKey) {
      out_.insert(start, "? ");
      out_ += '\n';
      indent(column);
    }
    out_ += ':';
  }

  void sort_entries(std::vector<std::pair<Ref, Ref>>& entries) {
    std::vector<std::pair<std::string, size_t>> order;
    order.reserve(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
      Scalar scalar;
      Kind kind = classify(entries[i].first.get(), scalar);
      std::string text;
      if (kind == Kind::Null) {
        text = "null";
      } else if (kind == Kind::Scalar) {
        std::swap(text, out_);
        write_sort_text(scalar);
        std::swap(text, out_);
      }
      order.emplace_back(std::move(text), i);
    }
    std::stable_sort(order.begin(), order.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::pair<Ref, Ref>> sorted;
    sorted.reserve(entries.size());
    for (auto& [text, index] : order) sorted.push_back(std::move(entries[index]));
    entries = std::move(sorted);
  }

  void write_sort_text(const Scalar& scalar) {
    if (scalar.type == Scalar::Type::Str)
      out_ += scalar.text;
    else
      write_scalar(scalar);
  }

  // A dict's entries as strong references, taken under the dict's lock so
  // that another thread changing it cannot hand us a dangling item. PERF:
  // one vector per nesting level, reused for every dict at that level.
  std::vector<std::pair<Ref, Ref>>& entries_of(PyObject* dict, size_t depth) {
    if (scratch_.size() <= depth) scratch_.resize(depth + 1);
    auto& entries = scratch_[depth];
    entries.clear();
    {
      CriticalSection lock(dict);
      entries.reserve(static_cast<size_t>(PyDict_GET_SIZE(dict)));
      Py_ssize_t pos = 0;
      PyObject *key, *value;
      while (PyDict_Next(dict, &pos, &key, &value))
        entries.emplace_back(Ref::borrow(key), Ref::borrow(value));
    }
    if (sort_keys_) sort_entries(entries);
    return entries;
  }

  void dict(PyObject* obj, size_t column, size_t depth) {
    auto& entries = entries_of(obj, depth);
    if (entries.empty()) {
      indent(column);
      out_ += "{}\n";
      return;
    }
    for (auto& [k, v] : entries) {
      key_and_colon(k.get(), column);
      Scalar scalar;
      Kind kind = classify(v.get(), scalar);
      if (kind == Kind::Container || kind == Kind::Other) {
        out_ += '\n';
        value(v.get(), kind, scalar, column + 2, depth + 1);
      } else {
        out_ += ' ';
        value(v.get(), kind, scalar, 0, depth + 1);
      }
    }
  }

  // The compact list item "- a: 1\n  b: 2": a non-empty dict whose values are
  // all null or scalars and whose keys fit an implicit key.
  bool compact_item(PyObject* item, size_t column, size_t depth) {
    auto& entries = entries_of(item, depth + 1);
    if (entries.empty()) return false;
    std::vector<std::pair<Kind, Scalar>> values(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
      values[i].first = classify(entries[i].second.get(), values[i].second);
      if (values[i].first != Kind::Null && values[i].first != Kind::Scalar) return false;
      PyObject* k = entries[i].first.get();
      if (PyUnicode_Check(k) && PyUnicode_GET_LENGTH(k) > static_cast<Py_ssize_t>(kMaxImplicitKey) / 4)
        return false;
    }
    for (size_t i = 0; i < entries.size(); ++i) {
      if (i == 0) {
        key(entries[i].first.get());
        out_ += ':';
      } else {
        key_and_colon(entries[i].first.get(), column + 2);
      }
      out_ += ' ';
      value(entries[i].second.get(), values[i].first, values[i].second, 0, depth + 1);
    }
    return true;
  }

  void list(PyObject* obj, size_t column, size_t depth) {
    Py_ssize_t initial = PyList_Size(obj);
    if (initial == 0) {
      indent(column);
      out_ += "[]\n";
      return;
    }
    for (Py_ssize_t i = 0; i < initial; ++i) {
      // Read item by item under the list's own lock: a list shrunk by
      // another thread ends the walk early instead of reading freed memory.
      PyObject* raw = PyList_GetItemRef(obj, i);
      if (raw == nullptr) {
        PyErr_Clear();
        break;
      }
      Ref item = Ref::steal(raw);
      indent(column);
      out_ += "- ";
      Scalar scalar;
      Kind kind = classify(item.get(), scalar);
      if (kind == Kind::Null || kind == Kind::Scalar) {
        value(item.get(), kind, scalar, 0, depth + 1);
      } else if (kind == Kind::Container && PyDict_Check(item.get()) &&
                 (depth + 1 < kMaxDepth) && compact_item(item.get(), column, depth)) {
        // written
      } else {
        out_ += '\n';
        value(item.get(), kind, scalar, column + 2, depth + 1);
      }
    }
  }

  void other(PyObject* obj, size_t column) {
    if (append_numpy_array(out_, obj, column)) return;
    // Objects that no registered type handler writes are refused.
    raise_unsupported();
  }

  std::string out_;
  bool sort_keys_;
  // A deque: growing it never moves the vectors that outer levels still use.
  std::deque<std::vector<std::pair<Ref, Ref>>> scratch_;
};

}  // namespace

std::string dump_python(PyObject* obj, bool sort_keys) {
  Dumper dumper(sort_keys);
  dumper.value(obj, 0, 0);
  return dumper.take();
}

}  // namespace korvel::py
