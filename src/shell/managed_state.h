#pragma once
// Application-wide values looked up by their type. Each type is registered
// once; a later registration of the same type is refused and the first stays.

#include <map>
#include <memory>
#include <mutex>
#include <typeindex>

namespace tessary::shell {

class ManagedState {
 public:
  // False when a value of this type is already registered.
  template <typename T>
  bool manage(std::shared_ptr<T> value) {
    std::lock_guard<std::mutex> g(mutex_);
    return values_.emplace(std::type_index(typeid(T)), std::move(value)).second;
  }

  // The registered value, or nullptr.
  template <typename T>
  std::shared_ptr<T> get() const {
    std::lock_guard<std::mutex> g(mutex_);
    auto it = values_.find(std::type_index(typeid(T)));
    if (it == values_.end()) return nullptr;
    return std::static_pointer_cast<T>(it->second);
  }

 private:
  mutable std::mutex mutex_;
  std::map<std::type_index, std::shared_ptr<void>> values_;
};

}  // namespace tessary::shell
