#include "platform/linux/clipboard_manager.h"

#include "platform/linux/selection_owner.h"
#include "platform/linux/x11_client.h"
#include "platform/linux/x11_errors.h"
#include "platform/linux/x11_property.h"

namespace tessary::x11 {

namespace {

// Programs named in the log as holders of the selection; a client that
// keeps renaming itself gets no more lines than this.
constexpr std::size_t kMaxNamed = 8;

bool window_exists(Display* display, Window window) {
  ErrorTrap trap(display);
  XWindowAttributes attributes;
  return XGetWindowAttributes(display, window, &attributes) != 0 && !trap.caught();
}

}  // namespace

void ClipboardManagerSelection::settle() {
  if (!changed_) return;
  changed_ = false;
  const Window owner = XGetSelectionOwner(ctx_.display, ctx_.manager);
  if (owner == ctx_.window && held_since_) return;
  if (owner != None && owner != ctx_.window) return lose(owner);
  // Free, or ours without our knowing since when (another client may name
  // any window as the owner): taken anew.
  if (held_since_) lose(None);
  claim();
}

void ClipboardManagerSelection::claim() {
  Display* d = ctx_.display;
  const Time time = server_time_();
  XSetSelectionOwner(d, ctx_.manager, ctx_.window, time);
  const Window owner = XGetSelectionOwner(d, ctx_.manager);
  // Taken meanwhile: its event follows, and the next settle() sees to it.
  if (owner != ctx_.window) return lose(owner);
  held_since_ = time;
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

void ClipboardManagerSelection::lose(Window owner) {
  held_since_.reset();
  if (request_) finish(false);
  if (owner != None && owner != ctx_.window) tell_whose(owner);
}

void ClipboardManagerSelection::tell_whose(Window owner) {
  // Looked up again only for another process: window ids, and a gone
  // client's resource base, are handed out again to the next client.
  const std::optional<pid_t> pid = client_pid(ctx_.display, owner);
  if (pid && pid == seen_) return;
  seen_ = pid;
  const std::string program = client_program(ctx_.display, owner);
  // Gone already: it holds nothing to name.
  if (program.empty() && !window_exists(ctx_.display, owner)) return;
  if (named_.count(program) || named_.size() > kMaxNamed) return;
  named_.insert(program);
  if (!ctx_.report) return;
  if (named_.size() > kMaxNamed) {
    ctx_.report("clipboard: more programs keep taking CLIPBOARD_MANAGER; they are no longer named");
    return;
  }
  ctx_.report("clipboard: " + describe_client(ctx_.display, owner) +
              " keeps the clipboard of programs that quit (CLIPBOARD_MANAGER); Tessary leaves that to it");
}

void ClipboardManagerSelection::on_clear(const XSelectionClearEvent& ev) {
  if (ev.selection == ctx_.manager && ev.window == ctx_.window) changed_ = true;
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

void ClipboardManagerSelection::answer(std::uint64_t change, bool kept) {
  if (request_ && request_->change == change) finish(kept);
}

void ClipboardManagerSelection::finish(bool kept) {
  const XSelectionRequestEvent ev = request_->event;
  request_.reset();
  reply(ev, kept);
}

void ClipboardManagerSelection::on_tick(SteadyClock::time_point now) {
  if (request_ && now >= request_->deadline) finish(false);
}

std::optional<SteadyClock::time_point> ClipboardManagerSelection::deadline() const {
  if (!request_) return std::nullopt;
  return request_->deadline;
}

}  // namespace tessary::x11
