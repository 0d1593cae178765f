// A parsed JSON value: a compact, read-only DOM.
//
// Design
// ------
// A `Document` is two flat buffers: `values_`, an array of 16-byte trivially
// copyable `Value` records, and `strings_`, one byte buffer holding every
// decoded string and object key back to back. No node owns a heap block.
//
// A container's children are contiguous in `values_`: an array of n elements
// owns n consecutive records; an object of n members owns 2n consecutive
// records, key then value for each member (a key is a String record). The
// reader appends a container's children when the container closes, so
// children always sit before their parent and the root is the last record.
//
// Worked example: «{"b": [1, "x"], "a": null}» becomes
//
//     values_:  0 Int 1
//               1 String "x"        (strings_ 1..2)
//               2 String "b"        (strings_ 0..1)
//               3 Array  first 0, size 2
//               4 String "a"        (strings_ 2..3)
//               5 Null
//               6 Object first 2, size 2     <- root
//     strings_: "bxa"
//
// Objects keep their members in source order, each key once: when a key is
// repeated the last value wins, at the place where the key first appeared.
//
// Numbers: an integer that fits a signed 64-bit integer is `Int`; a positive
// integer above INT64_MAX that fits an unsigned 64-bit integer is `UInt`
// (only those values, so a number has one kind); a larger integer is `BigInt`
// and keeps its exact digits; every other number (a fraction or an exponent,
// and "-0", whose sign a float keeps) is `Float`. `BigInt` and `Float` keep
// the number's text as written in the string buffer, so that a conversion can
// write it unchanged; a `Float` computes its value from that text.
//
// Lifetime: `ValueRef`s point into the document and stay valid while it
// lives. The string buffer is reference-counted (`string_owner`): string
// views stay valid as long as anyone holds that owner, which lets the tree
// conversion share string bytes instead of copying them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace korvel::json {

enum class Kind : uint8_t { Null, Bool, Int, UInt, BigInt, Float, String, Array, Object };

/// One record. `size_kind` packs the kind (low 8 bits) and the size (text
/// bytes or container children count, upper 56 bits).
struct Value {
  uint64_t size_kind = 0;
  union {
    bool boolean;
    int64_t integer;
    uint64_t unsigned_integer;
    /// String, BigInt, Float: offset into the string buffer; Array/Object:
    /// first child record
    uint64_t first;
  };

  Value() : first(0) {}
  Kind kind() const { return static_cast<Kind>(size_kind & 0xFF); }
  uint64_t size() const { return size_kind >> 8; }
  static Value make(Kind kind, uint64_t size = 0) {
    Value v;
    v.size_kind = (size << 8) | static_cast<uint64_t>(kind);
    return v;
  }
};
static_assert(std::is_trivially_copyable_v<Value>);
static_assert(sizeof(Value) == 16);

class Document;
struct Member;

/// A read-only handle on one value of a document (two pointers, pass by
/// value). Accessors for another kind return a zero value; check `kind()`.
class ValueRef {
 public:
  ValueRef(const Document& doc, const Value& value) : doc_(&doc), value_(&value) {}

  Kind kind() const { return value_->kind(); }
  bool as_bool() const { return kind() == Kind::Bool && value_->boolean; }
  int64_t as_int() const { return kind() == Kind::Int ? value_->integer : 0; }
  uint64_t as_uint() const { return kind() == Kind::UInt ? value_->unsigned_integer : 0; }
  /// The nearest double to a Float's text (a zero of its sign when too small).
  double as_float() const;
  /// A BigInt's or a Float's text as written (an optional "-", digits, then
  /// for a Float its fraction and exponent); empty for other kinds.
  std::string_view number_text() const;
  /// String contents (decoded, UTF-8, may contain NUL); empty for non-strings.
  std::string_view as_string() const;
  /// Number of elements of an Array or members of an Object; 0 otherwise.
  size_t size() const {
    return kind() == Kind::Array || kind() == Kind::Object ? value_->size() : 0;
  }
  /// Element `i` of an Array (i < size()).
  ValueRef element(size_t i) const;
  /// Member `i` of an Object in source order (i < size()).
  Member member(size_t i) const;

 private:
  const Document* doc_;
  const Value* value_;
};

struct Member {
  std::string_view key;
  ValueRef value;
};

class Document {
 public:
  /// A document whose root is null.
  Document();

  ValueRef root() const { return ValueRef(*this, values_.back()); }
  /// The owner of the bytes behind every `as_string()` view and member key.
  /// Holding it keeps those views valid after the document is gone.
  std::shared_ptr<const void> string_owner() const { return strings_; }
  /// Number of value records (keys included).
  size_t record_count() const { return values_.size(); }

 private:
  friend class ValueRef;
  friend class Reader;

  std::vector<Value> values_;
  std::shared_ptr<std::string> strings_;
};

inline std::string_view ValueRef::as_string() const {
  if (kind() != Kind::String) return {};
  return std::string_view(*doc_->strings_).substr(value_->first, value_->size());
}

inline std::string_view ValueRef::number_text() const {
  if (kind() != Kind::BigInt && kind() != Kind::Float) return {};
  return std::string_view(*doc_->strings_).substr(value_->first, value_->size());
}

inline ValueRef ValueRef::element(size_t i) const {
  return ValueRef(*doc_, doc_->values_[value_->first + i]);
}

inline Member ValueRef::member(size_t i) const {
  const Value& key = doc_->values_[value_->first + 2 * i];
  return Member{ValueRef(*doc_, key).as_string(),
                ValueRef(*doc_, doc_->values_[value_->first + 2 * i + 1])};
}

}  // namespace korvel::json
