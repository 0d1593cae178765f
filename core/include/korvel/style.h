// Presentation styles shared by the parser, the node tree and the emitter.
#pragma once

#include <cstdint>

namespace korvel {

/// How a scalar was written. The order is part of the interface.
enum class ScalarStyle : uint8_t { Plain, SingleQuoted, DoubleQuoted, Literal, Folded };

/// Block scalar chomping indicator: "-" Strip, none Clip, "+" Keep.
enum class Chomping : uint8_t { Strip, Clip, Keep };

}  // namespace korvel
