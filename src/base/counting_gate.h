#pragma once
// A counting semaphore: at most `capacity` holders at once, the others wait
// in enter() until a permit is given back.

#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace tessary {

class CountingGate {
 public:
  explicit CountingGate(std::size_t capacity) : free_(capacity) {}
  CountingGate(const CountingGate&) = delete;
  CountingGate& operator=(const CountingGate&) = delete;

  // Held from enter() until it is destroyed (or moved from and that one is).
  class Permit {
   public:
    Permit(Permit&& other) noexcept : gate_(other.gate_) { other.gate_ = nullptr; }
    Permit& operator=(Permit&&) = delete;
    ~Permit() {
      if (gate_) gate_->leave();
    }

   private:
    friend class CountingGate;
    explicit Permit(CountingGate& gate) : gate_(&gate) {}
    CountingGate* gate_;
  };

  // Blocks until a permit is free.
  [[nodiscard]] Permit enter();

  // Threads blocked in enter() right now.
  std::size_t waiting() const;

 private:
  void leave();

  mutable std::mutex mutex_;
  std::condition_variable freed_;
  std::size_t free_;
  std::size_t waiting_ = 0;
};

}  // namespace tessary
