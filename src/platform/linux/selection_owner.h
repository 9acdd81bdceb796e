#pragma once
// Owning one selection (CLIPBOARD, or PRIMARY beside it): answers requests
// for the offered targets, sends large data by INCR and keeps serving until
// another owner takes over. Transfers to a requestor that vanishes or stalls
// are dropped.

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "platform/linux/selection_context.h"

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
    std::size_t offset = 0;
    SteadyClock::time_point deadline;
  };

  // Writes the answer; false when the requestor is gone or it was refused.
  bool answer(const XSelectionRequestEvent& ev, Atom property);
  bool start_transfer(Window requestor, Atom property, Atom type, SharedBytes data);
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
};

}  // namespace tessary::x11
