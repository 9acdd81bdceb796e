/*
 * Counts the slots held per client and in total. A Slot gives its count back through its pointer
 * when it is destroyed or moved over, so a Slot must end before the TransferSlots that made it.
 */
#include "platform/linux/transfer_slots.h"

#include <utility>

namespace tessary::x11 {

TransferSlots::Slot& TransferSlots::Slot::operator=(Slot&& other) noexcept {
  if (this != &other) {
    if (slots_) slots_->give_back(client_);
    slots_ = std::exchange(other.slots_, nullptr);
    client_ = other.client_;
  }
  return *this;
}

TransferSlots::Slot::~Slot() {
  if (slots_) slots_->give_back(client_);
}

std::optional<TransferSlots::Slot> TransferSlots::take(XID client) {
  // operator[] adds a zero entry for a new client; a refusal erases it again, so refused clients
  // leave no entries.
  std::size_t& held = per_client_[client];
  if (held >= caps_.per_client || total_ >= caps_.total) {
    if (held == 0) per_client_.erase(client);
    return std::nullopt;
  }
  ++held;
  ++total_;
  return Slot(this, client);
}

void TransferSlots::give_back(XID client) {
  auto it = per_client_.find(client);
  if (it == per_client_.end()) return;
  if (--it->second == 0) per_client_.erase(it);
  --total_;
}

}  // namespace tessary::x11
