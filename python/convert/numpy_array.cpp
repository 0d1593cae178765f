/*
 * Writes a NumPy array of one or more dimensions as nested YAML block sequences.
 * `append_numpy_array` first checks that the object is an ndarray of an already imported NumPy. It
 * then pins the object's buffer and decodes its one-element format. Finally it builds a node tree
 * by walking the strides in row-major order and emits it at the given column with the thread state
 * detached. Any case it cannot handle returns false with no error set, so the caller can try other
 * writers.
 */
#include "convert/numpy_array.h"

#include <cstring>
#include <vector>

#include "binding/error.h"
#include "binding/exceptions.h"
#include "binding/threads.h"
#include "korvel/common/float_text.h"
#include "korvel/emit/emitter.h"
#include "korvel/i18n/translate.h"

namespace korvel::py {

namespace {

enum class Element : uint8_t { Bool, Signed, Unsigned, Float32, Float64 };

struct ArrayFormat {
  Element element;
  size_t size;
};

// Decodes a struct-module format string of one native-order element.
bool parse_format(const char* format, Py_ssize_t itemsize, ArrayFormat& out) {
  if (format == nullptr) return false;
  // One leading '@', '=' or '<' is skipped. The remaining format must be exactly one code, so
  // repeat counts and structured formats are refused.
  if (*format == '@' || *format == '=' || *format == '<') ++format;
  if (format[0] == '\0' || format[1] != '\0') return false;
  auto size = static_cast<size_t>(itemsize);
  switch (format[0]) {
    case '?':
      out = {Element::Bool, size};
      // A bool is accepted only as a single byte, and a float code only at its own width.
      return size == 1;
    case 'b':
    case 'h':
    case 'i':
    case 'l':
    case 'q':
      out = {Element::Signed, size};
      break;
    case 'B':
    case 'H':
    case 'I':
    case 'L':
    case 'Q':
      out = {Element::Unsigned, size};
      break;
    case 'f':
      out = {Element::Float32, size};
      return size == 4;
    case 'd':
      out = {Element::Float64, size};
      return size == 8;
    default:
      return false;
  }
  // Integer letters only pick signedness; the width comes from `itemsize`. For example, 'l' with
  // itemsize 8 reads as a signed 64-bit value.
  return size == 1 || size == 2 || size == 4 || size == 8;
}

void append_element(std::string& out, const char* p, const ArrayFormat& format) {
  switch (format.element) {
    case Element::Bool:
      out += *p != 0 ? "true" : "false";
      return;
    case Element::Signed: {
      int64_t v = 0;
      if (format.size == 1) {
        int8_t x;
        std::memcpy(&x, p, 1);
        v = x;
      } else if (format.size == 2) {
        int16_t x;
        std::memcpy(&x, p, 2);
        v = x;
      } else if (format.size == 4) {
        int32_t x;
        std::memcpy(&x, p, 4);
        v = x;
      } else {
        std::memcpy(&v, p, 8);
      }
      out += std::to_string(v);
      return;
    }
    case Element::Unsigned: {
      uint64_t v = 0;
      if (format.size == 1) {
        uint8_t x;
        std::memcpy(&x, p, 1);
        v = x;
      } else if (format.size == 2) {
        uint16_t x;
        std::memcpy(&x, p, 2);
        v = x;
      } else if (format.size == 4) {
        uint32_t x;
        std::memcpy(&x, p, 4);
        v = x;
      } else {
        std::memcpy(&v, p, 8);
      }
      out += std::to_string(v);
      return;
    }
    case Element::Float32: {
      float x;
      std::memcpy(&x, p, 4);
      append_float_text(out, x);
      return;
    }
    case Element::Float64: {
      double x;
      std::memcpy(&x, p, 8);
      append_float_text(out, x);
      return;
    }
  }
}

class BufferView {
 public:
  bool acquire(PyObject* obj) {
    // Asks for a read-only view that carries shape, strides and format, so non-contiguous or
    // reversed arrays can be read through their strides.
    held_ = PyObject_GetBuffer(obj, &view_, PyBUF_RECORDS_RO) == 0;
    return held_;
  }
  ~BufferView() {
    if (held_) PyBuffer_Release(&view_);
  }
  const Py_buffer& get() const { return view_; }

 private:
  Py_buffer view_{};
  bool held_ = false;
};

// Builds the nested block sequences of a row-major walk over the buffer.
tree::Tree array_tree(const Py_buffer& view, const ArrayFormat& format) {
  tree::Tree tree;
  int ndim = view.ndim;
  size_t total = 1;
  for (int d = 0; d < ndim; ++d) total *= static_cast<size_t>(view.shape[d]);
  // Any zero-length dimension (shape 3x0, say) gives zero elements and an empty sequence.
  if (total == 0) {
    tree.set_root(tree.add_sequence(false));
    return tree;
  }
  // Innermost sequences first: walk the elements in logical order, keeping
  // one open sequence per dimension.
  std::vector<tree::NodeId> open(static_cast<size_t>(ndim), tree::kNoNode);
  std::vector<Py_ssize_t> index(static_cast<size_t>(ndim), 0);
  std::string text;
  for (size_t n = 0; n < total; ++n) {
    const char* p = static_cast<const char*>(view.buf);
    // Each element's address is recomputed from the multi-index and the strides, which may be
    // negative.
    for (int d = 0; d < ndim; ++d) p += index[d] * view.strides[d];
    // Missing sequences are opened outer to inner, and each new one is appended to its parent. A
    // new row therefore joins its parent before its first scalar is added.
    for (int d = 0; d < ndim; ++d) {
      if (open[d] == tree::kNoNode) {
        open[d] = tree.add_sequence(false);
        if (d > 0) tree.append_item(open[d - 1], open[d]);
      }
    }
    text.clear();
    append_element(text, p, format);
    tree.append_item(open[ndim - 1], tree.add_scalar(text));
    // Advance the multi-index; every dimension that wraps closes its sequence.
    for (int d = ndim - 1; d >= 0; --d) {
      if (++index[d] < view.shape[d]) break;
      index[d] = 0;
      if (d > 0) open[d] = tree::kNoNode;
    }
  }
  tree.set_root(open[0]);
  return tree;
}

}  // namespace

bool append_numpy_array(std::string& out, PyObject* obj, size_t column) {
  // An object can only be a NumPy array once NumPy has been imported, so
  // NumPy is never imported here.
  Ref name = require_ref(PyUnicode_FromString("numpy"));
  // Returns only a module already imported. An absent module means the object cannot be an array.
  Ref numpy = Ref::steal(PyImport_GetModule(name.get()));
  if (!numpy) {
    PyErr_Clear();
    return false;
  }
  Ref ndarray = Ref::steal(PyObject_GetAttrString(numpy.get(), "ndarray"));
  if (!ndarray) {
    PyErr_Clear();
    return false;
  }
  // An error (-1) and "not an instance" (0) both mean false.
  int is_array = PyObject_IsInstance(obj, ndarray.get());
  if (is_array <= 0) {
    PyErr_Clear();
    return false;
  }
  BufferView buffer;
  if (!buffer.acquire(obj)) {
    PyErr_Clear();
    return false;
  }
  ArrayFormat format;
  // A zero-dimension array or an element format not handled returns false. The destructor releases
  // the buffer.
  if (buffer.get().ndim == 0 || !parse_format(buffer.get().format, buffer.get().itemsize, format))
    return false;
  emit::EmitOptions options;
  options.indent_offset = column;
  // The buffer is pinned: convert and emit without holding up other threads.
  auto failure = run_detached([&] {
    tree::Tree tree = array_tree(buffer.get(), format);
    return emit::emit_document_to(out, tree, tree.root(), options);
  });
  if (failure) {
    // An emitter depth failure becomes YamlMaxDepthError. Every other failure becomes a serialize
    // error carrying the emitter's text.
    ExceptionKind kind = failure->kind == emit::EmitError::Kind::MaxDepthExceeded
                             ? ExceptionKind::MaxDepth
                             : ExceptionKind::Serialize;
    raise(kind, kind == ExceptionKind::MaxDepth
                    ? i18n::translate("max-depth-exceeded", {{"max_depth", "1000"}})
                    : i18n::translate("yaml-serialize-error", {{"detail", failure->text()}}));
  }
  return true;
}

}  // namespace korvel::py
