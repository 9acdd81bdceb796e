#include "platform/linux/clipboard_manager.h"

#include <cstdio>

#include "platform/linux/selection_owner.h"
#include "platform/linux/x11_errors.h"
#include "platform/linux/x11_property.h"

namespace tessary::x11 {

namespace {

std::string describe_window(Display* display, Window window) {
  char id[32];
  std::snprintf(id, sizeof id, "0x%lx", static_cast<unsigned long>(window));
  ErrorTrap trap(display);
  XClassHint hint{};
  std::string name;
  if (XGetClassHint(display, window, &hint)) {
    if (hint.res_name != nullptr) name = hint.res_name;
    if (hint.res_name != nullptr) XFree(hint.res_name);
    if (hint.res_class != nullptr) XFree(hint.res_class);
  }
  return name.empty() ? std::string("window ") + id : name + " (window " + id + ")";
}

}  // namespace

void ClipboardManagerSelection::claim(Time time) {
  Display* d = ctx_.display;
  if (held_since_) return;
  const Window owner = XGetSelectionOwner(d, ctx_.manager);
  if (owner != None) {
    if (owner != ctx_.window) tell_whose(owner);
    return;
  }
  XSetSelectionOwner(d, ctx_.manager, ctx_.window, time);
  if (XGetSelectionOwner(d, ctx_.manager) != ctx_.window) return;
  held_since_ = time;
  named_ = None;
  // The manager-selection announcement, for whoever waits for a manager.
  XEvent ev{};
  ev.xclient.type = ClientMessage;
  ev.xclient.window = DefaultRootWindow(d);
  ev.xclient.message_type = ctx_.atoms->intern("MANAGER");
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = static_cast<long>(time);
  ev.xclient.data.l[1] = static_cast<long>(ctx_.manager);
  ev.xclient.data.l[2] = static_cast<long>(ctx_.window);
  XSendEvent(d, DefaultRootWindow(d), False, StructureNotifyMask, &ev);
}

void ClipboardManagerSelection::tell_whose(Window owner) {
  if (owner == named_) return;
  named_ = owner;
  if (ctx_.report) {
    ctx_.report("clipboard: " + describe_window(ctx_.display, owner) +
                " keeps the clipboard of programs that quit (CLIPBOARD_MANAGER); Tessary leaves that to it");
  }
}

void ClipboardManagerSelection::on_clear(const XSelectionClearEvent& ev) {
  if (ev.selection != ctx_.manager || ev.window != ctx_.window) return;
  held_since_.reset();
  if (request_) answer(false);
  const Window owner = XGetSelectionOwner(ctx_.display, ctx_.manager);
  if (owner != None && owner != ctx_.window) tell_whose(owner);
}

void ClipboardManagerSelection::on_owner_changed(Window owner, Time time) {
  if (owner == None) {
    // Its keeper went: programs that quit would lose their clipboard again.
    held_since_.reset();
    claim(time);
  } else if (owner != ctx_.window) {
    held_since_.reset();
    tell_whose(owner);
  }
}

void ClipboardManagerSelection::reply(const XSelectionRequestEvent& ev, bool ok) {
  notify_requestor(ctx_.display, ev, ok ? answer_property(ev) : None);
}

void ClipboardManagerSelection::on_request(const XSelectionRequestEvent& ev, Window clipboard_owner,
                                           std::uint64_t change) {
  const bool ours = held_since_ && ev.owner == ctx_.window && (ev.time == CurrentTime || ev.time >= *held_since_);
  if (!ours) return reply(ev, false);
  const Atom property = answer_property(ev);
  if (ev.target == ctx_.targets) {
    ErrorTrap trap(ctx_.display);
    write_property32(ctx_.display, ev.requestor, property, ctx_.atom_type,
                     {static_cast<std::uint32_t>(ctx_.targets), static_cast<std::uint32_t>(ctx_.timestamp),
                      static_cast<std::uint32_t>(ctx_.save_targets)});
    return reply(ev, !trap.failed());
  }
  if (ev.target == ctx_.timestamp) {
    ErrorTrap trap(ctx_.display);
    write_property32(ctx_.display, ev.requestor, property, ctx_.integer, {static_cast<std::uint32_t>(*held_since_)});
    return reply(ev, !trap.failed());
  }
  // Only the clipboard's owner can hand it over, and one at a time: anyone
  // else asking would only make us take the clipboard from its owner.
  if (ev.target != ctx_.save_targets || ev.requestor != clipboard_owner || clipboard_owner == None ||
      clipboard_owner == ctx_.window || request_) {
    return reply(ev, false);
  }
  request_ = Request{ev, change, SteadyClock::now() + ctx_.timeouts.handover};
}

std::optional<std::uint64_t> ClipboardManagerSelection::pending() const {
  if (!request_) return std::nullopt;
  return request_->change;
}

void ClipboardManagerSelection::answer(bool kept) {
  if (!request_) return;
  const XSelectionRequestEvent ev = request_->event;
  request_.reset();
  reply(ev, kept);
}

void ClipboardManagerSelection::on_tick(SteadyClock::time_point now) {
  if (request_ && now >= request_->deadline) answer(false);
}

std::optional<SteadyClock::time_point> ClipboardManagerSelection::deadline() const {
  if (!request_) return std::nullopt;
  return request_->deadline;
}

}  // namespace tessary::x11
