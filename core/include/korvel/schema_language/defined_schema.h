// Schemas defined in YAML: scalar rules that widen a built-in schema, and
// structural rules a document can be checked against.
//
//     extends: core
//     rules:
//       - pattern: "^0x[0-9a-fA-F]+$"
//         type: int
//     validate:
//       - path: $.port
//         type: int
//         required: true
//
// A plain scalar is resolved by the first rule whose pattern it matches
// (patterns search the text unanchored; «^…$» covers it whole), converted to
// that rule's type even when the conversion fails (then it stays a string);
// a scalar no rule matches is resolved by the base schema (none: a string).
// Patterns are RE2 expressions, matched in time linear in the text: no
// pattern or scalar can stall a load. A parsed schema is immutable and
// shared by threads without locks.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "korvel/schema/schema.h"
#include "korvel/tree/core_error.h"

namespace korvel::schema_language {

/// The type a rule gives a scalar.
enum class ScalarType : uint8_t { Null, Bool, Int, Float, Str };

/// The type a definition names: "null", "bool"/"boolean", "int"/"integer",
/// "float"/"double", "str"/"string" (case-sensitive).
std::optional<ScalarType> scalar_type_by_name(std::string_view name);

/// "null", "bool", "int", "float" or "str".
std::string_view scalar_type_name(ScalarType type);

struct ScalarRule {
  std::string pattern;  // as written, for messages
  ScalarType type = ScalarType::Str;
};

/// One structural rule of a definition's "validate" section.
struct ValidateRule {
  enum class Check : uint8_t { Type, SequenceOf, MappingOf, RequiredOnly };

  /// The path pattern («$.a.b», «$.items[*]»); none: every node.
  std::optional<std::string> path;
  Check check = Check::RequiredOnly;
  ScalarType type = ScalarType::Str;
  bool required = false;
};

class PatternSet;

class DefinedSchema final : public schema::CustomSchema {
 public:
  DefinedSchema(std::string name, std::optional<schema::SchemaHandle> base,
                std::vector<ScalarRule> rules, std::unique_ptr<const PatternSet> patterns,
                std::vector<ValidateRule> validate_rules);
  ~DefinedSchema() override;

  std::string_view name() const override { return name_; }
  /// The value of a plain scalar's text under this schema.
  schema::ScalarValue resolve(std::string_view text) const override;

  const std::optional<schema::SchemaHandle>& base() const { return base_; }
  const std::vector<ScalarRule>& rules() const { return rules_; }
  const std::vector<ValidateRule>& validate_rules() const { return validate_rules_; }

 private:
  std::string name_;
  std::optional<schema::SchemaHandle> base_;
  std::vector<ScalarRule> rules_;
  std::unique_ptr<const PatternSet> patterns_;
  std::vector<ValidateRule> validate_rules_;
};

/// Reads a definition (YAML text) into a schema named `name`. "extends"
/// names a built-in schema or one `registry` holds (none: no base; may be
/// null). A failure is a Parse `CoreError` with the definition's message as
/// its detail, or the load's own failure (a parse failure of the text, a
/// duplicate key, the depth limit).
[[nodiscard]] tree::CoreResult<std::shared_ptr<const DefinedSchema>> parse_schema_definition(
    std::string_view text, std::string name, const schema::SchemaRegistryView* registry);

/// `text` read as `type` by a rule's conversion (exposed for tests).
schema::ScalarValue convert_scalar(std::string_view text, ScalarType type);

}  // namespace korvel::schema_language
