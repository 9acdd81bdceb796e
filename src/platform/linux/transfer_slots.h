#pragma once
// The caps on transfers of what we offer (ServeCaps): a transfer, or a
// request waiting for its data to be made, holds a slot of its requestor's
// client until it ends. Runs on the engine thread.

#include <cstddef>
#include <map>
#include <optional>

#include "platform/linux/selection_engine.h"
#include "platform/linux/xlib.h"

namespace tessary::x11 {

class TransferSlots {
 public:
  explicit TransferSlots(ServeCaps caps) : caps_(caps) {}
  TransferSlots(const TransferSlots&) = delete;
  TransferSlots& operator=(const TransferSlots&) = delete;

  // Given back when it is destroyed.
  class Slot {
   public:
    Slot(Slot&& other) noexcept : slots_(other.slots_), client_(other.client_) { other.slots_ = nullptr; }
    Slot& operator=(Slot&& other) noexcept;
    Slot(const Slot&) = delete;
    Slot& operator=(const Slot&) = delete;
    ~Slot();

   private:
    friend class TransferSlots;
    Slot(TransferSlots* slots, XID client) : slots_(slots), client_(client) {}
    TransferSlots* slots_;
    XID client_;
  };

  // A slot for `client`; none when it or everyone is at the cap.
  std::optional<Slot> take(XID client);

 private:
  void give_back(XID client);

  ServeCaps caps_;
  std::map<XID, std::size_t> per_client_;
  std::size_t total_ = 0;
};

}  // namespace tessary::x11
