/*
 * Keeps a copy of clipboard contents, tagged with the change count it was made for, and serves it
 * again once the owner of those contents is judged to have quit. XFixes owner events, window
 * destruction and ticks drive it. An owner that vanishes makes the copy due at once, while a clear
 * made after a hand-over waits for the handing window to be destroyed within the quit timeout.
 * prune() drops the copy once the clipboard has moved on to contents nobody is handing over, and
 * land_if_due() passes a due copy to take_ with the change count it became due at.
 */
#include "platform/linux/clipboard_standby.h"

#include "platform/linux/x11_client.h"
#include "platform/linux/x11_errors.h"

namespace tessary::x11 {

Status ClipboardStandby::set(Offer offer, std::uint64_t count) {
  // Rejects an offer made for contents the clipboard has since replaced; count_ is the current
  // change count.
  if (count != count_) return error("the clipboard changed meanwhile");
  standby_ = Standby{count, std::move(offer)};
  return {};
}

void ClipboardStandby::drop() {
  // Clears the hand-over, clear and due marks as well, so none of them outlives the copy.
  standby_.reset();
  handed_.reset();
  cleared_.reset();
  due_.reset();
}

void ClipboardStandby::land_if_due() {
  if (!due_) return;
  const std::uint64_t at = *due_;
  due_.reset();
  if (!standby_) return;
  // The copy is moved out and all state dropped before take_ runs, so whatever take_ sets off
  // finds no standby left; landing_for_ names the served change only for the duration of that
  // call.
  Standby standby = std::move(*standby_);
  drop();
  landing_for_ = standby.count;
  Status s = take_(std::move(standby.offer), at);
  landing_for_.reset();
  if (!s && ctx_.report) ctx_.report("clipboard: a copy kept for a program that quit was not served again: " + s.error());
}

void ClipboardStandby::prune() {
  if (!standby_) return;
  // Its owner still holds the selection, or the hand-over it made is still
  // under way.
  if (standby_->count == count_ || due_ == count_) return;
  // A hand-over to another clipboard manager keeps the copy while that manager's contents are the
  // current ones.
  if (handed_ && handed_->taken_by_manager == count_) return;
  // A clear at the current count is still waiting to learn whether its owner quits.
  if (cleared_ && cleared_->count == count_) return;
  drop();
}

void ClipboardStandby::handed_over(Window window, std::uint64_t count,
                                   std::optional<std::uint64_t> taken_by_manager) {
  // None and our own window are never watched.
  if (window == None || window == ctx_.window) return;
  {
    ErrorTrap trap(ctx_.display);
    XWindowAttributes attrs{};
    // Gone already: its going was counted as the owner's going.
    if (!XGetWindowAttributes(ctx_.display, window, &attrs) || trap.caught()) return;
    // Adds StructureNotifyMask to the mask this client already selects on the window, so that its
    // destruction reaches on_destroyed.
    XSelectInput(ctx_.display, window, attrs.your_event_mask | StructureNotifyMask);
    if (trap.failed()) return;
  }
  handed_ = HandedOver{window, count, taken_by_manager, std::nullopt};
  // Contents already taken by another manager mean the hand-over is over now; otherwise the end is
  // stamped later by on_handover_ended.
  if (taken_by_manager) handed_->ended = SteadyClock::now();
}

void ClipboardStandby::on_handover_ended(SteadyClock::time_point now) {
  // Only the first end is kept.
  if (handed_ && !handed_->ended) handed_->ended = now;
}

void ClipboardStandby::on_handover(Window requestor) { handed_over(requestor, count_, std::nullopt); }

bool ClipboardStandby::taken_by_other_manager(Window owner) const {
  // Holding the role ourselves, nobody else took anything as its keeper.
  if (manager_.held()) return false;
  const Window holder = XGetSelectionOwner(ctx_.display, ctx_.manager);
  if (holder == None || holder == ctx_.window) return false;
  // The holder of the manager selection and the new owner must belong to one client, which means
  // that client took the contents as their keeper.
  const auto a = client_of(ctx_.display, holder);
  return a && a == client_of(ctx_.display, owner);
}

void ClipboardStandby::on_owner_changed(const XFixesSelectionNotifyEvent& fe, Window previous) {
  // The owner vanished through window destruction or client exit, not through a new selection
  // owner being set.
  const bool gone = fe.subtype != XFixesSetSelectionOwnerNotify && fe.owner == None;
  if (gone) {
    // Due only when this loss is the one change since the copy's contents: for example, a copy for
    // count 5 and count_ now 6.
    if (standby_ && standby_->count + 1 == count_) due_ = count_;
  } else if (fe.owner == None) {
    // A clear: one made by an owner that handed its contents over is its
    // quitting when its window goes soon after.
    const auto now = SteadyClock::now();
    // A clear counts as part of quitting when the hand-over is still open or ended at most
    // handover_clear ago.
    const bool follows = handed_ && (!handed_->ended || now <= *handed_->ended + ctx_.timeouts.handover_clear);
    if (follows && standby_ && (handed_->count + 1 == count_ || handed_->taken_by_manager == count_ - 1)) {
      cleared_ = Cleared{count_, now + ctx_.timeouts.quit};
    }
  } else if (fe.owner != ctx_.window && previous != None && previous != ctx_.window && standby_ &&
             standby_->count + 1 == count_ && taken_by_other_manager(fe.owner)) {
    // The previous owner is recorded as having handed its contents (count_ - 1) to that manager,
    // which now owns change count_.
    handed_over(previous, count_ - 1, count_);
  }
  // Runs after every event, so a copy for superseded contents goes at once.
  prune();
}

void ClipboardStandby::on_destroyed(Window window) {
  if (!handed_ || handed_->window != window) return;
  handed_.reset();
  // The handing window's destruction before the clear's quit window runs out confirms the quit and
  // makes the copy due.
  if (cleared_ && cleared_->count == count_ && SteadyClock::now() < cleared_->until) due_ = count_;
}

void ClipboardStandby::on_tick(SteadyClock::time_point now) {
  if (cleared_ && now >= cleared_->until) {
    // Its owner went on running: the clear was meant.
    cleared_.reset();
    prune();
  }
}

std::optional<SteadyClock::time_point> ClipboardStandby::deadline() const {
  // Only a pending clear sets a deadline for the caller's timer.
  if (!cleared_) return std::nullopt;
  return cleared_->until;
}

}  // namespace tessary::x11
