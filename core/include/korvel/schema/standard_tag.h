// The standard scalar tags and reading a scalar's text as the type one names.
//
// A scalar written with "!!int", "!!float", "!!bool" or "!!null" means that
// type, whatever its style; "!!str" and the non-specific "!" mean a string.
// Reading one resolves the text under the loading schema and accepts only a
// result of the tag's type (an integer also reads as a float):
//
//     read_tagged(core, StandardTag::Float, "1")    -> Float 1.0
//     read_tagged(core, StandardTag::Int, "0x1F")   -> Int 31
//     read_tagged(json, StandardTag::Int, "0x1F")   -> nullopt (json has no hex)
//     read_tagged(core, StandardTag::Bool, "yes")   -> nullopt
//     read_tagged(core, StandardTag::Str, "")       -> Str
//     read_tagged(failsafe, StandardTag::Int, "7")  -> Str (failsafe knows strings only)
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "korvel/schema/scalar_value.h"
#include "korvel/schema/schema.h"

namespace korvel::schema {

/// The tags that decide a scalar's type. `Other` covers every other tag,
/// "!!seq" and "!!map" included: the value stays as the schema resolves it.
enum class StandardTag : uint8_t { Other, Str, Int, Float, Bool, Null };

/// The standard tag a (handle, suffix) pair names, as the tree stores it:
/// "!!" + suffix, the verbatim "!<tag:yaml.org,2002:" + suffix + ">", and the
/// non-specific "!" (handle "!" with no suffix, or an empty handle with the
/// suffix "!").
StandardTag standard_tag(std::string_view handle, std::string_view suffix);

/// The value of a scalar tagged `tag` with the text `text` under `schema`:
/// Str for `StandardTag::Str` and under failsafe; nullopt when the text is
/// not of the tag's type. `tag` must not be `Other`.
std::optional<ScalarValue> read_tagged(const SchemaHandle& schema, StandardTag tag,
                                       std::string_view text);

}  // namespace korvel::schema
