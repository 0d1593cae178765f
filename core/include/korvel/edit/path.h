// Path segments: how a caller names a node of a document tree.
//
// A path is a list of segments counted from the root; the empty path is the
// root itself. A `Key` segment selects the value of the mapping pair whose
// key is a Scalar with exactly that text; an `Index` segment selects a
// sequence item, a negative index counting from the end.
//
//     «a:\n  - b: 1\n»   ["a", 0, "b"]  and  ["a", -1, "b"]  both reach «1»
//
// Segments are written in error texts exactly as given: a key verbatim, an
// index in decimal with its sign (never normalised).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace korvel::edit {

struct PathSegment {
  enum class Kind : uint8_t { Key, Index };

  Kind kind = Kind::Key;
  std::string key;    ///< Key: UTF-8 text
  int64_t index = 0;  ///< Index: position, negative counts from the end

  static PathSegment make_key(std::string text) {
    PathSegment s;
    s.kind = Kind::Key;
    s.key = std::move(text);
    return s;
  }
  static PathSegment make_index(int64_t i) {
    PathSegment s;
    s.kind = Kind::Index;
    s.index = i;
    return s;
  }

  bool is_key() const { return kind == Kind::Key; }
  /// The segment as it appears in error texts.
  std::string text() const { return is_key() ? key : std::to_string(index); }

  friend bool operator==(const PathSegment&, const PathSegment&) = default;
};

using Path = std::vector<PathSegment>;

}  // namespace korvel::edit
