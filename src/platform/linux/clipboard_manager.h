#pragma once
// The CLIPBOARD_MANAGER selection (the freedesktop clipboard-manager
// convention): GTK and Qt programs that quit while they own the clipboard
// ask its owner to keep their contents (a conversion to SAVE_TARGETS) and
// wait for the answer before they exit; with nobody holding it they leave
// the clipboard empty. We hold it only while nobody else does: desktops
// whose settings daemon keeps the clipboard are left to it.
//
// The request is only noted here; whoever keeps the contents answers it
// (answer()), and one left unanswered is refused after a deadline, so the
// quitting program never waits long.

#include <optional>

#include "platform/linux/selection_context.h"

namespace tessary::x11 {

class ClipboardManagerSelection {
 public:
  explicit ClipboardManagerSelection(const SelectionContext& ctx) : ctx_(ctx) {}

  // Takes the selection at `time` when nobody holds it.
  void claim(Time time);
  bool held() const { return held_since_.has_value(); }

  // `clipboard_owner`: the owner of CLIPBOARD now; only it may hand over.
  // `change`: the clipboard's change count, which names the contents.
  void on_request(const XSelectionRequestEvent& ev, Window clipboard_owner, std::uint64_t change);
  void on_clear(const XSelectionClearEvent& ev);
  // The manager selection changed hands (XFixes); `owner` None: free again.
  void on_owner_changed(Window owner, Time time);
  void on_tick(SteadyClock::time_point now);
  std::optional<SteadyClock::time_point> deadline() const;

  // The change count of the contents a quitting owner waits to have kept.
  std::optional<std::uint64_t> pending() const;
  void answer(bool kept);

 private:
  struct Request {
    XSelectionRequestEvent event;
    std::uint64_t change;
    SteadyClock::time_point deadline;
  };

  void reply(const XSelectionRequestEvent& ev, bool ok);
  void tell_whose(Window owner);

  const SelectionContext& ctx_;
  std::optional<Time> held_since_;
  std::optional<Request> request_;
  // The other holder last named in the log, so it is named once.
  Window named_ = None;
};

}  // namespace tessary::x11
