#include "load/type_registry.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <unordered_map>
#include <utility>

#include "binding/registry_lock.h"

namespace korvel::py {

namespace {

// Finds an entry by a string_view without making a std::string of it.
struct TextHash {
  using is_transparent = void;
  size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

class Registry {
 public:
  void add(std::string tag, Ref handler) {
    Ref replaced;
    {
      std::lock_guard guard(lock_);
      auto found = positions_.find(tag);
      if (found != positions_.end()) {
        replaced = std::exchange(entries_[found->second].handler, std::move(handler));
      } else {
        positions_.emplace(tag, entries_.size());
        entries_.push_back(TypePlugin{std::move(tag), std::move(handler)});
        count_.store(entries_.size(), std::memory_order_relaxed);
      }
    }
    // The replaced handler is released here, outside the lock: releasing it
    // may run Python code that comes back to the registry.
  }

  void remove(std::string_view tag) {
    TypePlugin removed;
    {
      std::lock_guard guard(lock_);
      auto found = positions_.find(tag);
      if (found == positions_.end()) return;
      const size_t position = found->second;
      positions_.erase(found);
      removed = std::move(entries_[position]);
      if (position + 1 != entries_.size()) {
        entries_[position] = std::move(entries_.back());
        positions_.find(entries_[position].tag)->second = position;
      }
      entries_.pop_back();
      count_.store(entries_.size(), std::memory_order_relaxed);
    }
  }

  void clear() {
    std::vector<TypePlugin> removed;
    {
      std::lock_guard guard(lock_);
      removed.swap(entries_);
      positions_.clear();
      count_.store(0, std::memory_order_relaxed);
    }
  }

  bool any() const { return count_.load(std::memory_order_relaxed) != 0; }

  Ref find(std::string_view tag) {
    std::lock_guard guard(lock_);
    auto found = positions_.find(tag);
    if (found == positions_.end()) return Ref();
    return entries_[found->second].handler;
  }

  std::vector<TypePlugin> copy(bool reversed) {
    std::lock_guard guard(lock_);
    std::vector<TypePlugin> out(entries_.begin(), entries_.end());
    if (reversed) std::reverse(out.begin(), out.end());
    return out;
  }

 private:
  RegistryLock lock_;
  std::vector<TypePlugin> entries_;  // registry order
  std::unordered_map<std::string, size_t, TextHash, std::equal_to<>> positions_;
  // The number of entries; read without the lock, so that loading and
  // dumping with no plugin registered take no lock at all.
  std::atomic<size_t> count_{0};
};

Registry& registry() {
  // Never destroyed: it holds Python references, which cannot be released
  // once the interpreter is gone.
  static Registry* instance = new Registry();
  return *instance;
}

}  // namespace

void register_type_plugin(std::string tag, Ref handler) {
  registry().add(std::move(tag), std::move(handler));
}

void remove_type_plugin(std::string_view tag) {
  registry().remove(tag);
}

void clear_type_plugins() {
  registry().clear();
}

bool type_plugins_registered() {
  return registry().any();
}

Ref type_plugin_for(std::string_view tag) {
  return registry().find(tag);
}

std::vector<TypePlugin> type_plugins_in_order() {
  return registry().copy(false);
}

std::vector<TypePlugin> type_handler_snapshot() {
  return registry().copy(true);
}

}  // namespace korvel::py
