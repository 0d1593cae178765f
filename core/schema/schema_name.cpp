#include <string>

#include "korvel/schema/schema.h"

namespace korvel::schema {

std::string_view builtin_schema_name(BuiltinSchema schema) {
  switch (schema) {
    case BuiltinSchema::Failsafe: return "failsafe";
    case BuiltinSchema::Json: return "json";
    case BuiltinSchema::Core: return "core";
    case BuiltinSchema::Yaml11: return "yaml1.1";
  }
  return "core";
}

std::string_view SchemaHandle::name() const {
  if (custom_) return custom_->name();
  return builtin_schema_name(builtin_);
}

std::optional<BuiltinSchema> builtin_schema_by_name(std::string_view name) {
  std::string lower(name);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  struct Entry {
    std::string_view name;
    BuiltinSchema schema;
  };
  static constexpr Entry kNames[] = {
      {"failsafe", BuiltinSchema::Failsafe},
      {"yaml.org,2002:failsafe", BuiltinSchema::Failsafe},
      {"json", BuiltinSchema::Json},
      {"yaml.org,2002:json", BuiltinSchema::Json},
      {"core", BuiltinSchema::Core},
      {"yaml.org,2002", BuiltinSchema::Core},
      {"yamlorg2002", BuiltinSchema::Core},
      {"yaml1.1", BuiltinSchema::Yaml11},
      {"1.1", BuiltinSchema::Yaml11},
      {"yaml.org,2002:yaml1.1", BuiltinSchema::Yaml11},
  };
  for (const Entry& e : kNames) {
    if (e.name == lower) return e.schema;
  }
  return std::nullopt;
}

SchemaLookup resolve_schema_name(std::string_view name, const SchemaRegistryView* registry) {
  SchemaLookup out;
  if (auto builtin = builtin_schema_by_name(name)) {
    out.schema = SchemaHandle(*builtin);
    return out;
  }
  if (registry) {
    if (auto custom = registry->find_custom(name)) {
      out.schema = std::move(custom);
      return out;
    }
  }
  out.error = "Unsupported schema '";
  out.error.append(name);
  out.error += "'. Supported: core, json, failsafe, yaml1.1";
  if (registry) {
    for (const std::string& extra : registry->custom_names()) {
      out.error += ", '";
      out.error += extra;
      out.error += "'";
    }
  }
  return out;
}

}  // namespace korvel::schema
