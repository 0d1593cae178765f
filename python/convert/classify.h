// Which kind of Python value an object is, decided in one place for every
// writer: the direct dumper (from_python) and the value-to-node conversion
// of edits (to_node). A type handled here is handled by both.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "binding/ref.h"
#include "korvel/common/float_text.h"

namespace korvel::py {

/// The kinds, tested in this order; the first that fits wins:
///   None    None
///   Str     str
///   Dict    dict
///   List    list
///   Bool    bool, numpy.bool_
///   Int     int within 64 bits  } int; then, after Array, anything with
///   BigInt  int beyond 64 bits  } __index__ (NumPy integers)
///   Float   float; then, after Array, anything with __float__ (Decimal,
///           NumPy floats)
///   Array   numpy.ndarray with one or more dimensions; an array of no
///           dimensions is classified as the element it holds
///   Other   the rest, tuples included whatever numbers they convert to
enum class ValueKind : uint8_t { None, Str, Dict, List, Bool, Int, BigInt, Float, Array, Other };

/// Str, Bool, Int, BigInt and Float: the kinds written as one scalar text.
constexpr bool is_scalar(ValueKind kind) {
  return kind == ValueKind::Str || kind == ValueKind::Bool || kind == ValueKind::Int ||
         kind == ValueKind::BigInt || kind == ValueKind::Float;
}

/// A classified object and the value read from it.
struct PyValue {
  ValueKind kind = ValueKind::Other;
  /// The object to write: the one classified, or the element of an array of
  /// no dimensions.
  PyObject* object = nullptr;
  std::string_view text;  ///< Str: its UTF-8; BigInt: its exact decimal digits
  bool boolean = false;   ///< Bool
  long long integer = 0;  ///< Int
  double real = 0.0;      ///< Float
  Ref element;            ///< owns `object` when it is an array's element
  Ref digits;             ///< owns the str behind a BigInt's `text`
};

/// Classifies `obj` (borrowed; it must outlive the result). Failed reads
/// throw PythonError: a str with lone surrogates, an int too long to print,
/// a bool whose truth test raises. A failed __index__ or __float__ only
/// means the object is not that kind.
PyValue classify(PyObject* obj);

/// Appends the text of a scalar kind: a Str's text as it is, "true" /
/// "false", an integer's decimal digits, a float's text in `spelling`.
void append_scalar_text(std::string& out, const PyValue& value, FloatSpelling spelling);

}  // namespace korvel::py
