#include "load/tag_handler_registry.h"

#include <atomic>
#include <mutex>
#include <unordered_map>
#include <utility>

#include "binding/registry_lock.h"

namespace korvel::py {

namespace {

// Finds a list by a string_view without making a std::string of it.
struct TextHash {
  using is_transparent = void;
  size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

using Lists = std::unordered_map<std::string, std::vector<TagHandler>, TextHash, std::equal_to<>>;

class Registry {
 public:
  void add(std::string tag, uint32_t priority, Ref handler) {
    std::lock_guard guard(lock_);
    lists_[std::move(tag)].push_back(TagHandler{priority, std::move(handler)});
    has_lists_.store(true, std::memory_order_relaxed);
  }

  void remove(std::string_view tag) {
    std::vector<TagHandler> removed;
    {
      std::lock_guard guard(lock_);
      auto found = lists_.find(tag);
      if (found == lists_.end()) return;
      removed = std::move(found->second);
      lists_.erase(found);
      has_lists_.store(!lists_.empty(), std::memory_order_relaxed);
    }
    // The handlers are released here, outside the lock: releasing one may
    // run Python code that comes back to the registry.
  }

  void clear() {
    Lists removed;
    {
      std::lock_guard guard(lock_);
      removed.swap(lists_);
      has_lists_.store(false, std::memory_order_relaxed);
    }
  }

  bool any() const { return has_lists_.load(std::memory_order_relaxed); }

  std::vector<TagHandler> copy(std::string_view tag) {
    std::lock_guard guard(lock_);
    auto found = lists_.find(tag);
    if (found == lists_.end()) return {};
    return found->second;  // copying a Ref takes a new reference
  }

 private:
  RegistryLock lock_;
  Lists lists_;
  // Whether `lists_` holds any tag; read without the lock, so that loading
  // with no handlers registered takes no lock at all.
  std::atomic<bool> has_lists_{false};
};

Registry& registry() {
  // Never destroyed: it holds Python references, which cannot be released
  // once the interpreter is gone.
  static Registry* instance = new Registry();
  return *instance;
}

}  // namespace

void register_tag_handler(std::string tag, uint32_t priority, Ref handler) {
  registry().add(std::move(tag), priority, std::move(handler));
}

void remove_tag_handlers(std::string_view tag) {
  registry().remove(tag);
}

void clear_tag_handler_registry() {
  registry().clear();
}

bool tag_handlers_registered() {
  return registry().any();
}

std::vector<TagHandler> tag_handlers_for(std::string_view tag) {
  return registry().copy(tag);
}

}  // namespace korvel::py
