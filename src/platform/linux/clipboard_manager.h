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
//
// Who holds the selection is taken from the server, never from the order of
// events: by the time they are read they may be stale (another client can
// take and drop it many times within one millisecond), so events only mark
// the state as changed and settle() asks the server once for all of them.

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <sys/types.h>

#include "platform/linux/selection_context.h"

namespace tessary::x11 {

class ClipboardManagerSelection {
 public:
  // `server_time` gives a fresh server timestamp to claim with: an event's
  // time may be older than the selection's last change, and the server
  // ignores a claim made with it.
  ClipboardManagerSelection(const SelectionContext& ctx, std::function<Time()> server_time)
      : ctx_(ctx), server_time_(std::move(server_time)) {}

  bool held() const { return held_since_.has_value(); }

  // `clipboard_owner`: the owner of CLIPBOARD now; only it may hand over.
  // `change`: the clipboard's change count, which names the contents.
  void on_request(const XSelectionRequestEvent& ev, Window clipboard_owner, std::uint64_t change);
  void on_clear(const XSelectionClearEvent& ev);
  // The manager selection changed hands (XFixes).
  void on_owner_changed() { changed_ = true; }
  // After the events of a pass: learns from the server who holds the
  // selection when it may have changed hands, takes it when it is free and
  // names another holder.
  void settle();
  void on_tick(SteadyClock::time_point now);
  std::optional<SteadyClock::time_point> deadline() const;

  // The change count of the contents a quitting owner waits to have kept.
  std::optional<std::uint64_t> pending() const;
  // Answers the request for `change`; dropped when that request is no
  // longer the one waiting (refused at its deadline, say, and another came).
  void answer(std::uint64_t change, bool kept);

 private:
  struct Request {
    XSelectionRequestEvent event;
    std::uint64_t change;
    SteadyClock::time_point deadline;
  };

  void claim();
  void lose(Window owner);
  void finish(bool kept);
  void reply(const XSelectionRequestEvent& ev, bool ok);
  void tell_whose(Window owner);

  const SelectionContext& ctx_;
  std::function<Time()> server_time_;
  // Whether the holder may have changed since the server was last asked.
  bool changed_ = true;
  std::optional<Time> held_since_;
  std::optional<Request> request_;
  // The process of the other holder last looked at, not looked up again.
  std::optional<pid_t> seen_;
  // The programs named in the log, each once; bounded.
  std::set<std::string> named_;
};

}  // namespace tessary::x11
