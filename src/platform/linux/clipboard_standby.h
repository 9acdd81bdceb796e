#pragma once
// Runs on the engine thread (x11-clipboard). Holds a copy back as the
// clipboard's standby and puts it on the clipboard the moment the program
// holding the clipboard quits. Quitting is its window or connection going
// while it owns the clipboard; or, for a program that handed its contents
// over (to us, or to another clipboard manager that took them from it), a
// clear that follows and its window's going within EngineTimeouts::quit:
// GTK 3 clears a clipboard it believes it holds as it exits. A clear with
// no hand-over before it is meant (a password manager's), and so is one
// whose program runs on, and so is a clear long after the hand-over: any
// client can ask for a hand-over naming the owner's window.

#include <cstdint>
#include <functional>
#include <optional>

#include "base/result.h"
#include "platform/linux/clipboard_manager.h"
#include "platform/linux/selection_context.h"

namespace tessary::x11 {

class ClipboardStandby {
 public:
  // Puts `offer` on the clipboard while the change count is still `if_count`.
  using Take = std::function<Status(Offer offer, std::uint64_t if_count)>;

  // `count` is the engine's count of clipboard owner changes.
  ClipboardStandby(const SelectionContext& ctx, const ClipboardManagerSelection& manager,
                   const std::uint64_t& count, Take take)
      : ctx_(ctx), manager_(manager), count_(count), take_(std::move(take)) {}

  // Holds `offer` until the owner of change `count` quits; fails when the
  // clipboard has changed hands since.
  Status set(Offer offer, std::uint64_t count);
  void drop();

  // The clipboard's owner changed to `fe.owner` from `previous`; the change
  // is counted already.
  void on_owner_changed(const XFixesSelectionNotifyEvent& fe, Window previous);
  // `requestor`, the clipboard's owner, asked us to keep its contents.
  void on_handover(Window requestor);
  // No hand-over request waits (any more).
  void on_handover_ended(SteadyClock::time_point now);
  void on_destroyed(Window window);
  // Puts the standby on the clipboard when its owner was seen to quit.
  void land_if_due();
  void on_tick(SteadyClock::time_point now);
  std::optional<SteadyClock::time_point> deadline() const;

  // While the standby is being put on the clipboard: the change it was set
  // for.
  std::optional<std::uint64_t> landing() const { return landing_for_; }

 private:
  struct Standby {
    std::uint64_t count;
    Offer offer;
  };
  struct HandedOver {
    Window window;
    std::uint64_t count;  // while it held the contents it handed over
    // The change at which another clipboard manager took them from it.
    std::optional<std::uint64_t> taken_by_manager;
    // When it was answered or taken; none while it waits.
    std::optional<SteadyClock::time_point> ended;
  };
  struct Cleared {
    std::uint64_t count;
    SteadyClock::time_point until;
  };

  // `window` handed the contents of change `count` over: its going after a
  // clear is its quitting.
  void handed_over(Window window, std::uint64_t count, std::optional<std::uint64_t> taken_by_manager);
  // Whether the clipboard's new owner belongs to another program holding
  // CLIPBOARD_MANAGER: it took the contents from their owner, who asked it to.
  bool taken_by_other_manager(Window owner) const;
  // Drops the standby unless it can still land.
  void prune();

  const SelectionContext& ctx_;
  const ClipboardManagerSelection& manager_;
  const std::uint64_t& count_;
  Take take_;
  std::optional<Standby> standby_;
  std::optional<HandedOver> handed_;
  std::optional<Cleared> cleared_;
  // The change at which the standby's owner was seen to quit.
  std::optional<std::uint64_t> due_;
  std::optional<std::uint64_t> landing_for_;
};

}  // namespace tessary::x11
