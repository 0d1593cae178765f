// The loading pipeline every loading entry point runs:
//
//   text ──build (detached)──> tree(s) ──tag handlers (if asked)──> Python values
//                                                                or YamlDocument(s)
//
// An entry point states what it wants as a `LoadPlan`; the argument
// conversion and the schema lookup happen before (load_request.h).
//
// Documents keep their source text for their whole life, so a borrowed str
// is copied once (detached) into a shared buffer for them; plain values only
// live for the call, so their trees may point into the caller's buffer.
#pragma once

#include <cstdint>

#include "binding/ref.h"
#include "korvel/tree/load_options.h"
#include "load/input_text.h"

namespace korvel::py {

/// How much of the text a load takes.
enum class LoadShape : uint8_t {
  /// One document: the last one when the text holds several.
  Document,
  /// Every document of the stream, as a list.
  Stream,
};

/// What a load gives back.
enum class LoadOutput : uint8_t {
  /// dicts, lists, str, int, float, bool and None.
  Values,
  /// `YamlDocument` objects; those of one stream share its text.
  Documents,
};

/// Whether the tag handlers registered from Python run over the trees.
enum class TagHandlers : uint8_t { Skip, Apply };

struct LoadPlan {
  LoadShape shape;
  LoadOutput output;
  TagHandlers tag_handlers;
};

/// Runs `plan` over `text` under `options`: builds detached, raises a build
/// failure as the module's exception, applies the tag handlers when the
/// plan says so, then converts or wraps. Must be called attached.
Ref run_load(const InputText& text, const tree::LoadOptions& options, const LoadPlan& plan);

}  // namespace korvel::py
