#pragma once
// A value that is only reachable while its own lock is held.

#include <mutex>
#include <utility>

namespace tessary {

template <typename T>
class Guarded {
 public:
  template <typename... Args>
  explicit Guarded(Args&&... args) : value_(std::forward<Args>(args)...) {}

  class Locked {
   public:
    Locked(std::mutex& m, T& v) : lock_(m), value_(&v) {}
    // The value only through a named lock: in C++20
    // `for (auto& x : guarded.lock()->field)` lets go of the lock before the
    // loop body runs, and no type tells that statement from a safe one. One
    // step on the value is with().
    T& operator*() const& { return *value_; }
    T& operator*() && = delete;
    T* operator->() const& { return value_; }
    T* operator->() && = delete;

   private:
    std::unique_lock<std::mutex> lock_;
    T* value_;
  };

  [[nodiscard]] Locked lock() { return Locked(mutex_, value_); }

  // Runs `step` on the value under the lock; what it gives is copied out
  // before the lock goes, so no reference outlives it.
  template <typename Step>
  auto with(Step&& step) {
    std::lock_guard<std::mutex> g(mutex_);
    return std::forward<Step>(step)(value_);
  }

  // A copy taken under the lock.
  T snapshot() {
    std::lock_guard<std::mutex> g(mutex_);
    return value_;
  }

  // Replaces the value under the lock.
  void set(T value) {
    std::lock_guard<std::mutex> g(mutex_);
    value_ = std::move(value);
  }

 private:
  std::mutex mutex_;
  T value_;
};

}  // namespace tessary
