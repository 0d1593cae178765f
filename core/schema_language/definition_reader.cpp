/*
 * Reads a schema definition document into a Definition: its base schema, scalar rules and validate
 * rules. read_definition loads a tree with merges resolved, a depth limit and duplicate keys
 * refused. It requires a mapping at the root and walks its keys. read_rule and read_validate_rule
 * each read one sequence item and check it before it is kept. Failures raised here carry the «YAML
 * parse error: » prefix, and the first failure ends the read.
 */
#include "schema_language/definition_reader.h"

#include <string>
#include <utility>

#include "korvel/common/unicode_lower.h"
#include "korvel/schema/resolve.h"
#include "korvel/tree/build.h"
#include "korvel/tree/tree.h"
#include "schema_language/pattern_set.h"

namespace korvel::schema_language {

namespace {

using tree::NodeId;
using tree::NodeKind;
using tree::Tree;

// Appended to every invalid-type message so the user sees the accepted names.
constexpr std::string_view kTypeList = ". Valid: null, bool, int, float, str";

tree::CoreError failure(std::string_view message) {
  return tree::CoreError::parse("YAML parse error: " + std::string(message));
}

// The text of a scalar node ("" for an empty value); nullopt for any other.
std::optional<std::string_view> scalar_text(const Tree& tree, NodeId node) {
  if (tree.kind(node) == NodeKind::Scalar) return tree.scalar_text(node);
  // An empty value (a Null node) reads as empty text, so «pattern:» gives an empty pattern rather
  // than an error.
  if (tree.kind(node) == NodeKind::Null) return std::string_view();
  return std::nullopt;
}

// The schema «extends» names: a built-in one, or one the registry holds.
std::optional<schema::SchemaHandle> base_named(std::string_view name,
                                               const schema::SchemaRegistryView* registry) {
  // Built-in names match in any letter case, and «yaml11» is accepted beside «yaml1.1»; other
  // names go to the registry already lowered.
  const std::string lowered = detail::to_lower(name);
  if (lowered == "failsafe") return schema::SchemaHandle(schema::BuiltinSchema::Failsafe);
  if (lowered == "json") return schema::SchemaHandle(schema::BuiltinSchema::Json);
  if (lowered == "core") return schema::SchemaHandle(schema::BuiltinSchema::Core);
  if (lowered == "yaml1.1" || lowered == "yaml11") {
    return schema::SchemaHandle(schema::BuiltinSchema::Yaml11);
  }
  // An unknown name gives nullopt, which leaves the definition without a base.
  if (registry) return registry->find_custom(lowered);
  return std::nullopt;
}

tree::CoreResult<ScalarRule> read_rule(const Tree& tree, NodeId rule) {
  if (tree.kind(rule) != NodeKind::Mapping) {
    return failure("each rule must be a mapping with 'pattern' and 'type'");
  }
  std::optional<std::string> pattern;
  std::optional<ScalarType> type;
  for (const tree::Pair& pair : tree.pairs(rule)) {
    const auto key = scalar_text(tree, pair.key);
    if (!key) return failure("expected scalar");
    // Keys other than «pattern» and «type» are skipped, but they must still be scalars.
    if (*key != "pattern" && *key != "type") continue;
    const auto value = scalar_text(tree, pair.value);
    if (!value) return failure("expected scalar");
    if (*key == "pattern") {
      pattern.emplace(*value);
    } else {
      type = scalar_type_by_name(*value);
      if (!type)
        return failure("invalid schema type '" + std::string(*value) + "'" +
                       std::string(kTypeList));
    }
  }
  if (!pattern) return failure("rule missing 'pattern'");
  if (!type) return failure("rule missing 'type'");
  // Compiled alone here so the error names this pattern; the result is dropped, and
  // parse_schema_definition compiles all the patterns again together.
  if (auto compiled = PatternSet::compile({*pattern}); !compiled.ok()) {
    return failure(compiled.error());
  }
  return ScalarRule{std::move(*pattern), *type};
}

tree::CoreResult<ValidateRule> read_validate_rule(const Tree& tree, NodeId item) {
  if (tree.kind(item) != NodeKind::Mapping) return failure("each validate rule must be a mapping");
  ValidateRule rule;
  bool checks = false;
  for (const tree::Pair& pair : tree.pairs(item)) {
    const auto key = scalar_text(tree, pair.key);
    if (!key) return failure("expected scalar");
    // A scalar «required» value means true only when it reads true, True or TRUE; any other text,
    // such as «yes», means false, and a non-scalar value leaves it true.
    if (*key == "required") {
      rule.required = true;
      if (const auto value = scalar_text(tree, pair.value)) {
        rule.required = *value == "true" || *value == "True" || *value == "TRUE";
      }
      continue;
    }
    std::optional<ValidateRule::Check> check;
    std::string_view label;
    if (*key == "type") {
      check = ValidateRule::Check::Type;
      // The «type» key reports its errors as «invalid validate type».
      label = "validate";
    } else if (*key == "sequence_of") {
      check = ValidateRule::Check::SequenceOf;
      label = "sequence_of";
    } else if (*key == "mapping_of") {
      check = ValidateRule::Check::MappingOf;
      label = "mapping_of";
    } else if (*key != "path") {
      // Unknown keys are ignored; «path» falls through with no check and is stored as the rule's
      // path.
      continue;
    }
    const auto value = scalar_text(tree, pair.value);
    if (!value) return failure("expected scalar");
    if (!check) {
      rule.path.emplace(*value);
      continue;
    }
    const std::optional<ScalarType> type = scalar_type_by_name(*value);
    if (!type) {
      return failure("invalid " + std::string(label) + " type '" + std::string(*value) + "'" +
                     std::string(kTypeList));
    }
    rule.check = *check;
    rule.type = *type;
    // When several check keys appear, the last one read sets the check and type.
    checks = true;
  }
  // A rule with no check needs «required: true»: a rule that is only «required: false», or only a
  // path, is refused.
  if (!checks) {
    if (!rule.required) {
      return failure("validate rule missing one of: type, sequence_of, mapping_of, required");
    }
    rule.check = ValidateRule::Check::RequiredOnly;
  }
  return rule;
}

}  // namespace

tree::CoreResult<Definition> read_definition(std::string_view text,
                                             const schema::SchemaRegistryView* registry) {
  // Blank text gets the same message as a non-mapping root, before any parse is tried.
  if (schema::trim_unicode_space(text).empty()) return failure("schema must be a mapping");
  tree::LoadOptions options;
  options.resolve_merges = true;
  options.max_depth = 1000;
  options.allow_duplicate_keys = false;
  auto built = tree::build_document(text, options);
  // Load errors are returned as they are, without the prefix failure() adds.
  if (!built.ok()) return built.error();
  const Tree& tree = built.value();
  const NodeId root = tree.root();
  if (root == tree::kNoNode || tree.kind(root) != NodeKind::Mapping) {
    return failure("schema must be a mapping");
  }
  Definition definition;
  for (const tree::Pair& pair : tree.pairs(root)) {
    const auto key = scalar_text(tree, pair.key);
    if (!key) return failure("expected scalar");
    // Top-level keys other than «extends», «rules» and «validate» are ignored.
    if (*key == "extends") {
      const auto value = scalar_text(tree, pair.value);
      if (!value) return failure("expected scalar");
      definition.base = base_named(*value, registry);
    } else if (*key == "rules") {
      // Rules are kept in document order, which later fixes each pattern's index.
      if (tree.kind(pair.value) != NodeKind::Sequence) return failure("'rules' must be a sequence");
      for (const NodeId item : tree.items(pair.value)) {
        auto rule = read_rule(tree, item);
        if (!rule.ok()) return rule.error();
        definition.rules.push_back(std::move(rule.value()));
      }
    } else if (*key == "validate") {
      if (tree.kind(pair.value) != NodeKind::Sequence) {
        return failure("'validate' must be a sequence");
      }
      for (const NodeId item : tree.items(pair.value)) {
        auto rule = read_validate_rule(tree, item);
        if (!rule.ok()) return rule.error();
        definition.validate_rules.push_back(std::move(rule.value()));
      }
    }
  }
  return definition;
}

}  // namespace korvel::schema_language
