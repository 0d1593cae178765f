// Schemas: what a plain scalar's text means.
//
// A `SchemaHandle` names one of the four built-in schemas or shares a custom
// schema object (defined by the schema-language layer, which implements
// `CustomSchema`). Handles are cheap to copy; a custom schema lives as long
// as any handle to it.
//
//     SchemaHandle core;                                   // "core"
//     resolve_scalar(core, "0x1F")  -> Int 31
//     resolve_scalar(core, "yes")   -> Str (the text itself)
//     resolve_scalar(SchemaHandle(BuiltinSchema::Yaml11), "yes") -> Bool true
//
// Only Plain scalars are resolved; callers treat every other style as a
// string without calling in here.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "korvel/schema/scalar_value.h"

namespace korvel::schema {

/// The built-in schemas, in their interface order.
enum class BuiltinSchema : uint8_t { Failsafe, Json, Core, Yaml11 };

/// A schema registered by name at run time.
class CustomSchema {
 public:
  virtual ~CustomSchema() = default;
  /// The registered name.
  virtual std::string_view name() const = 0;
  /// Resolves the text of one plain scalar. Must be safe to call from
  /// several threads at once.
  virtual ScalarValue resolve(std::string_view text) const = 0;
};

class SchemaHandle {
 public:
  /// The default schema, "core".
  SchemaHandle() = default;
  SchemaHandle(BuiltinSchema builtin) : builtin_(builtin) {}  // NOLINT: implicit on purpose
  explicit SchemaHandle(std::shared_ptr<const CustomSchema> custom)
      : builtin_(BuiltinSchema::Core), custom_(std::move(custom)) {}

  bool is_builtin() const { return custom_ == nullptr; }
  /// The built-in schema (meaningful when `is_builtin()`).
  BuiltinSchema builtin() const { return builtin_; }
  /// The custom schema, or null for a built-in one.
  const CustomSchema* custom() const { return custom_.get(); }
  const std::shared_ptr<const CustomSchema>& custom_shared() const { return custom_; }
  /// "failsafe", "json", "core", "yaml1.1" or the custom schema's name.
  std::string_view name() const;

 private:
  BuiltinSchema builtin_ = BuiltinSchema::Core;
  std::shared_ptr<const CustomSchema> custom_;
};

/// Canonical name of a built-in schema.
std::string_view builtin_schema_name(BuiltinSchema schema);

/// The built-in schema a name selects ("CORE", "Json", "1.1", ...), if any.
/// ASCII letters are compared case-insensitively.
std::optional<BuiltinSchema> builtin_schema_by_name(std::string_view name);

/// What `resolve_schema_name` needs of the custom-schema registry.
class SchemaRegistryView {
 public:
  virtual ~SchemaRegistryView() = default;
  /// The custom schema registered under `name` (the registry applies its own
  /// case folding), if any.
  virtual std::optional<SchemaHandle> find_custom(std::string_view name) const = 0;
  /// Registered custom names in listing order, built-in names excluded.
  virtual std::vector<std::string> custom_names() const = 0;
};

/// How `resolve_schema_name` compares names.
enum class SchemaNameMatch : uint8_t {
  /// Built-in names in any ASCII case and their aliases ("CORE", "1.1",
  /// "yaml.org,2002:json"); custom names as the registry folds them.
  Lenient,
  /// The four built-in names exactly, in lower case; custom names as the
  /// registry folds them.
  Exact,
};

/// Result of `resolve_schema_name`: the schema, or the data a caller needs to
/// report the failure (the core builds no message; the binding layer raises
/// YamlTypeError with its own text).
struct SchemaLookup {
  enum class Status : uint8_t { Found, UnknownName };

  Status status = Status::Found;
  /// Found: the schema selected.
  SchemaHandle schema;
  /// UnknownName: the name as given.
  std::string name;
  /// UnknownName: the registry's custom names in listing order (empty
  /// without a registry).
  std::vector<std::string> custom_names;

  bool ok() const { return status == Status::Found; }
};

/// Selects a schema by the name a caller gave: built-in names first, then
/// `registry` (may be null: no custom schemas).
[[nodiscard]] SchemaLookup resolve_schema_name(std::string_view name,
                                               const SchemaRegistryView* registry = nullptr,
                                               SchemaNameMatch match = SchemaNameMatch::Lenient);

}  // namespace korvel::schema
