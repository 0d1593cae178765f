/*
 * Maps built-in schema values to and from their names and turns a user-given schema name into a
 * handle. resolve_schema_name tries the built-in names first, in the exact or case-folding
 * spelling the match mode asks for, and only then asks the registry for a custom schema. An
 * unknown name comes back with the registry's custom names attached for the caller's message.
 */
#include <string>

#include "korvel/schema/schema.h"

namespace korvel::schema {

std::string_view builtin_schema_name(BuiltinSchema schema) {
  switch (schema) {
    case BuiltinSchema::Failsafe:
      return "failsafe";
    case BuiltinSchema::Json:
      return "json";
    case BuiltinSchema::Core:
      return "core";
    case BuiltinSchema::Yaml11:
      return "yaml1.1";
  }
  // Reached only for a value outside the listed enumerators, which falls back to the core name.
  return "core";
}

std::string_view SchemaHandle::name() const {
  // When a custom schema is held, its own name is returned rather than a built-in one.
  if (custom_) return custom_->name();
  return builtin_schema_name(builtin_);
}

std::optional<BuiltinSchema> builtin_schema_by_name(std::string_view name) {
  // Only ASCII letters are folded, so «JSON» and «Yaml1.1» match while any other character must
  // already equal the table's spelling.
  std::string lower(name);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  struct Entry {
    std::string_view name;
    BuiltinSchema schema;
  };
  static constexpr Entry kNames[] = {
      {"failsafe", BuiltinSchema::Failsafe}, {"yaml.org,2002:failsafe", BuiltinSchema::Failsafe},
      {"json", BuiltinSchema::Json},         {"yaml.org,2002:json", BuiltinSchema::Json},
      {"core", BuiltinSchema::Core},         {"yaml.org,2002", BuiltinSchema::Core},
      {"yamlorg2002", BuiltinSchema::Core},  {"yaml1.1", BuiltinSchema::Yaml11},
      {"1.1", BuiltinSchema::Yaml11},        {"yaml.org,2002:yaml1.1", BuiltinSchema::Yaml11},
  };
  for (const Entry& e : kNames) {
    if (e.name == lower) return e.schema;
  }
  return std::nullopt;
}

namespace {

std::optional<BuiltinSchema> builtin_schema_by_exact_name(std::string_view name) {
  // Exact mode accepts only the spelling builtin_schema_name gives, in that letter case: «json»
  // matches, «JSON» does not.
  for (BuiltinSchema schema :
       {BuiltinSchema::Failsafe, BuiltinSchema::Json, BuiltinSchema::Core, BuiltinSchema::Yaml11}) {
    if (builtin_schema_name(schema) == name) return schema;
  }
  return std::nullopt;
}

}  // namespace

SchemaLookup resolve_schema_name(std::string_view name, const SchemaRegistryView* registry,
                                 SchemaNameMatch match) {
  SchemaLookup out;
  std::optional<BuiltinSchema> builtin = match == SchemaNameMatch::Exact
                                             ? builtin_schema_by_exact_name(name)
                                             : builtin_schema_by_name(name);
  // Built-ins are tried first, so a custom schema registered under a built-in name is never
  // returned from here.
  if (builtin) {
    out.schema = SchemaHandle(*builtin);
    return out;
  }
  if (registry) {
    // Custom names are matched as the registry folds them, in either mode:
    // a schema is found under its name in any letter case.
    if (auto custom = registry->find_custom(name)) {
      out.schema = std::move(*custom);
      return out;
    }
  }
  out.status = SchemaLookup::Status::UnknownName;
  out.name = std::string(name);
  if (registry) out.custom_names = registry->custom_names();
  return out;
}

}  // namespace korvel::schema
