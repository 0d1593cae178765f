// Paths written as text, for callers that name a node in one string (a
// command line, a configuration value) instead of a list of segments.
//
//     ""                                        the root
//     a.b[0].c                                  ["a", "b", 0, "c"]
//     items[-1]                                 ["items", -1]  (the last item)
//     [0].name                                  [0, "name"]    (a root sequence)
//     metadata.labels."app.kubernetes.io/name"  a key holding dots
//     "say \"hi\""                              ["say \"hi\""]
//     a.0                                       ["a", "0"]     (a key, not an index)
//
// A bare key runs up to the next ".", "[" or the end and may hold any other
// character except "]" and '"' (spaces included, kept as written). A key
// that holds one of those, or is empty, is written in double quotes, where
// only \" and \\ are escapes. Only brackets make an index, so the mapping
// key «0» of «0: x» is `0` and the first item of a sequence is `[0]`; an
// index is an optional "-" and decimal digits that fit 64 bits signed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "korvel/edit/path.h"
#include "korvel/result.h"

namespace korvel::edit {

enum class PathTextFault : uint8_t {
  EmptyKey,           ///< "a..b", ".a", "a." : nothing between the separators
  UnclosedQuote,      ///< a quoted key without its closing quote
  UnknownEscape,      ///< a backslash in quotes before anything but " or a backslash
  UnexpectedQuote,    ///< a quote inside a bare key («a"b»)
  UnexpectedBracket,  ///< "]" outside an index
  AfterSegment,       ///< a character other than ".", "[" or the end after a segment
  BadIndex,           ///< brackets holding something other than an optional "-" and digits
  IndexTooLarge,      ///< digits outside the signed 64-bit range
  UnclosedIndex,      ///< "[" without its "]"
  NotUtf8,            ///< the text is not valid UTF-8
};

struct PathTextError {
  PathTextFault fault = PathTextFault::EmptyKey;
  /// Where the fault is, counted in characters from 1.
  size_t column = 1;

  /// «invalid path 'a..b' at column 3: empty key (...)» and the like.
  std::string message(std::string_view path) const;
};

/// The segments `text` (UTF-8) names; the empty text is the root.
[[nodiscard]] Result<Path, PathTextError> parse_path_text(std::string_view text);

}  // namespace korvel::edit
