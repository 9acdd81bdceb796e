#pragma once
// Owning one selection (CLIPBOARD, or PRIMARY beside it): answers requests
// for the offered targets, sends large data by INCR and keeps serving until
// another owner takes over. Transfers to a requestor that vanishes, stalls
// or takes too long in all are dropped, and only so many are under way at
// once (ServeCaps). A request for data made when asked for waits for its
// rendering, made on another thread, until its requestor goes or the wait
// passes EngineTimeouts::rendering.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/linux/selection_context.h"
#include "platform/linux/transfer_slots.h"

namespace tessary::x11 {

// The property a requestor is answered in.
Atom answer_property(const XSelectionRequestEvent& ev);
// Tells the requestor its request is answered in `property`; None: refused.
void notify_requestor(Display* display, const XSelectionRequestEvent& ev, Atom property);

class SelectionOwner {
 public:
  // `selection` names the context's atom of the selection owned.
  SelectionOwner(const SelectionContext& ctx, Atom SelectionContext::*selection)
      : ctx_(ctx), selection_(selection) {}

  // Takes the selection at `time` (a real server time).
  Status take(Offer offer, Time time);
  // Leaves the selection without an owner, when it is ours.
  void give_up(Time time);
  bool owned() const { return current_.has_value(); }
  const Offer* offer() const { return current_ ? &current_->offer : nullptr; }

  void on_request(const XSelectionRequestEvent& ev);
  void on_clear(const XSelectionClearEvent& ev);
  void on_owner_changed(Window owner);
  void on_property_notify(const XPropertyEvent& ev);
  void on_destroy(const XDestroyWindowEvent& ev);
  void on_tick(SteadyClock::time_point now);
  std::optional<SteadyClock::time_point> deadline() const;
  std::size_t transfers() const { return transfers_.size(); }
  // Called with the requestor's window each time a data target was sent
  // whole to it (an INCR transfer once it ended).
  void on_sent(std::function<void(Window requestor)> hook) { sent_hook_ = std::move(hook); }

 private:
  struct Ownership {
    Offer offer;
    Time time;
  };
  struct Transfer {
    Window requestor;
    Atom property;
    Atom type;
    SharedBytes data;
    TransferSlots::Slot slot;
    SteadyClock::time_point end;  // of the transfer as a whole
    std::size_t offset = 0;
    SteadyClock::time_point deadline;
  };
  // A request whose data is being made.
  struct Waiting {
    std::uint64_t id;
    XSelectionRequestEvent request;
    Atom property;
    Atom type;
    TransferSlots::Slot slot;
    SteadyClock::time_point deadline;
    std::shared_ptr<Rendering> rendering;
    std::uint64_t ticket = 0;  // of its request to the rendering
  };
  enum class Answer { sent, refused, later };

  // Writes the answer, or has the request wait for its data.
  Answer answer(const XSelectionRequestEvent& ev, Atom property);
  Answer wait_for_rendering(const XSelectionRequestEvent& ev, Atom property, Atom type, const std::string& target,
                            const OfferedData& data);
  void rendered(std::uint64_t id, const SharedBytes& bytes);
  // Ends the wait of waiting_[index]: refused, or dropped unanswered when
  // its requestor is gone.
  void stop_waiting(std::size_t index, bool requestor_gone);
  void refuse_waiting();
  // Has the server tell us of the requestor's window going (and with
  // `mask`, more); false when it is gone already.
  bool watch(Window requestor, long mask);
  // Writes `data` whole or starts its INCR transfer, in a slot of its own
  // unless given one; false when the requestor is gone or at a cap.
  bool send(Window requestor, Atom property, Atom type, SharedBytes data, std::optional<TransferSlots::Slot> slot);
  std::optional<TransferSlots::Slot> claim_slot(Window requestor);
  bool start_transfer(Window requestor, Atom property, Atom type, SharedBytes data, TransferSlots::Slot slot);
  // Sends the next chunk; false once the transfer is over.
  bool send_chunk(Transfer& t);
  void lost_unless_still_ours();
  void drop_transfer(std::size_t index);
  void forget_requestor(Window requestor);
  Atom type_of(const std::string& target, const OfferedData& data);

  Atom selection() const { return ctx_.*selection_; }

  const SelectionContext& ctx_;
  Atom SelectionContext::*selection_;
  std::optional<Ownership> current_;
  std::vector<Transfer> transfers_;
  std::function<void(Window)> sent_hook_;
  std::vector<Waiting> waiting_;
  std::uint64_t waited_ = 0;  // the id of the latest Waiting
};

}  // namespace tessary::x11
