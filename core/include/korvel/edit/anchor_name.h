// The names an anchor may have.
//
// A name is written right after "&" (and after "*" by its aliases) and ends
// at the first white space or flow indicator, so a name that holds one would
// end early and leave the rest of it as content: «x y» changes the value it
// anchors, «x\nevil: 1» adds a key, «x,y» and «x]» break the text. Refused:
// the empty name, white space and line breaks (ASCII and Unicode), the flow
// indicators «, [ ] { }», and characters outside YAML's printable set
// (controls, U+FFFE, U+FFFF) or the byte order mark, none of which YAML
// allows in a name. Every other character is kept as written.
//
//     check_anchor_name("base-config")   nothing
//     check_anchor_name("x y")           WhiteSpace, U+0020
//     check_anchor_name("")              Empty
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace korvel::edit {

enum class AnchorNameFault : uint8_t {
  Empty,
  NotUtf8,
  LineBreak,
  WhiteSpace,
  FlowIndicator,
  Unprintable,
};

/// Why a name cannot be an anchor's.
struct AnchorNameProblem {
  AnchorNameFault fault = AnchorNameFault::Empty;
  /// The first character refused (0 for Empty and NotUtf8).
  uint32_t code_point = 0;

  /// «invalid anchor name: U+000A (a line break) is not allowed» and the like.
  std::string message() const;
};

/// The first reason `name` (UTF-8) cannot be an anchor name; absent when it
/// can.
[[nodiscard]] std::optional<AnchorNameProblem> check_anchor_name(std::string_view name);

}  // namespace korvel::edit
