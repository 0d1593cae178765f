#include "load/schema_registry.h"

#include <algorithm>
#include <mutex>
#include <unordered_map>
#include <utility>

#include "binding/registry_lock.h"
#include "korvel/common/unicode_lower.h"

namespace korvel::py {

namespace {

class Registry final : public schema::SchemaRegistryView {
 public:
  std::optional<schema::SchemaHandle> find_custom(std::string_view name) const override {
    if (auto found = definition(name)) return schema::SchemaHandle(std::move(found));
    return std::nullopt;
  }

  std::vector<std::string> custom_names() const override {
    std::lock_guard guard(lock_);
    std::vector<std::string> names;
    names.reserve(order_.size());
    for (const std::string& key : order_) names.push_back(std::string(entries_.at(key)->name()));
    return names;
  }

  std::shared_ptr<const schema_language::DefinedSchema> definition(std::string_view name) const {
    const std::string key = detail::to_lower(name);
    std::lock_guard guard(lock_);
    auto found = entries_.find(key);
    if (found == entries_.end()) return nullptr;
    return found->second;
  }

  void add(std::shared_ptr<const schema_language::DefinedSchema> schema) {
    const std::string key = detail::to_lower(schema->name());
    std::shared_ptr<const schema_language::DefinedSchema> replaced;
    {
      std::lock_guard guard(lock_);
      auto [at, inserted] = entries_.try_emplace(key, schema);
      if (inserted) {
        order_.push_back(key);
      } else {
        replaced = std::exchange(at->second, std::move(schema));
      }
    }
    // The replaced schema is dropped here, outside the lock.
  }

 private:
  mutable RegistryLock lock_;
  // Keyed by the lower-cased name; `order_` lists the keys as registered.
  std::unordered_map<std::string, std::shared_ptr<const schema_language::DefinedSchema>> entries_;
  std::vector<std::string> order_;
};

Registry& registry() {
  // Never destroyed: handles to its schemas may be dropped at exit.
  static Registry* instance = new Registry();
  return *instance;
}

}  // namespace

const schema::SchemaRegistryView& schema_registry() {
  return registry();
}

void register_defined_schema(std::shared_ptr<const schema_language::DefinedSchema> schema) {
  registry().add(std::move(schema));
}

std::shared_ptr<const schema_language::DefinedSchema> registered_definition(std::string_view name) {
  return registry().definition(name);
}

std::vector<std::string> listed_schema_names() {
  std::vector<std::string> names = {"failsafe", "json", "core", "yaml1.1"};
  for (std::string& name : registry().custom_names()) {
    // A schema registered under a built-in name is listed once: loaders
    // take the built-in one by that name.
    const std::string lowered = detail::to_lower(name);
    if (std::find(names.begin(), names.begin() + 4, lowered) != names.begin() + 4) continue;
    names.push_back(std::move(name));
  }
  return names;
}

}  // namespace korvel::py
