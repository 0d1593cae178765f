/*
 * Classifies a YAML tag as one of the standard scalar tags and reads a tagged scalar's text under
 * a schema. standard_tag recognises the «!!» shorthand, the non-specific «!» tag and the full
 * «tag:yaml.org,2002:» form. read_tagged then resolves the text with the schema and keeps the
 * value only when its kind fits the tag.
 */
#include "korvel/schema/standard_tag.h"

#include <cstdlib>
#include <string>

#include "korvel/schema/resolve.h"

namespace korvel::schema {

namespace {

constexpr std::string_view kStandardPrefix = "tag:yaml.org,2002:";

StandardTag by_suffix(std::string_view suffix) {
  if (suffix == "str") return StandardTag::Str;
  if (suffix == "int") return StandardTag::Int;
  if (suffix == "float") return StandardTag::Float;
  if (suffix == "bool") return StandardTag::Bool;
  if (suffix == "null") return StandardTag::Null;
  return StandardTag::Other;
}

bool is_failsafe(const SchemaHandle& schema) {
  return schema.is_builtin() && schema.builtin() == BuiltinSchema::Failsafe;
}

}  // namespace

StandardTag standard_tag(std::string_view handle, std::string_view suffix) {
  if (handle == "!!") return by_suffix(suffix);
  // A bare «!» is the non-specific tag and forces a string; «!foo» is some other local tag.
  if (handle == "!") return suffix.empty() ? StandardTag::Str : StandardTag::Other;
  if (handle.empty()) {
    if (suffix == "!") return StandardTag::Str;
    if (suffix.starts_with(kStandardPrefix))
      return by_suffix(suffix.substr(kStandardPrefix.size()));
  }
  return StandardTag::Other;
}

std::optional<ScalarValue> read_tagged(const SchemaHandle& schema, StandardTag tag,
                                       std::string_view text) {
  // Under the failsafe schema every tagged value is read as a string, whatever the tag.
  if (tag == StandardTag::Str || is_failsafe(schema)) return ScalarValue::str();
  ScalarValue value = resolve_scalar(schema, text);
  using Kind = ScalarValue::Kind;
  switch (tag) {
    case StandardTag::Int:
      if (value.kind == Kind::Int || value.kind == Kind::BigInt) return value;
      break;
    case StandardTag::Float:
      if (value.kind == Kind::Float) return value;
      // An integer under a float tag is widened: «!!float 3» gives 3.0.
      if (value.kind == Kind::Int) return ScalarValue::of_float(static_cast<double>(value.integer));
      // Nearest double to the exact integer (overflows to infinity).
      if (value.kind == Kind::BigInt) {
        return ScalarValue::of_float(std::strtod(value.digits.c_str(), nullptr));
      }
      break;
    case StandardTag::Bool:
      if (value.kind == Kind::Bool) return value;
      break;
    case StandardTag::Null:
      if (value.kind == Kind::Null) return value;
      break;
    case StandardTag::Str:
    case StandardTag::Other:
      break;
  }
  // A kind that does not fit, as with «!!int abc», or any non-standard tag, gives nullopt.
  return std::nullopt;
}

}  // namespace korvel::schema
