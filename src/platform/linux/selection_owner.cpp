#include "platform/linux/selection_owner.h"

#include <algorithm>

#include "platform/linux/x11_errors.h"
#include "platform/linux/x11_property.h"

namespace tessary::x11 {

Status SelectionOwner::take(Offer offer, Time time) {
  current_ = Ownership{std::move(offer), time};
  XSetSelectionOwner(ctx_.display, selection(), ctx_.window, time);
  if (XGetSelectionOwner(ctx_.display, selection()) != ctx_.window) {
    current_.reset();
    return error(selection() == ctx_.clipboard ? "could not take the clipboard" : "could not take the primary selection");
  }
  return {};
}

void SelectionOwner::give_up(Time time) {
  if (!current_) return;
  if (XGetSelectionOwner(ctx_.display, selection()) == ctx_.window) {
    XSetSelectionOwner(ctx_.display, selection(), None, time);
  }
  current_.reset();
}

void SelectionOwner::on_clear(const XSelectionClearEvent& ev) {
  if (ev.selection != selection() || ev.window != ctx_.window) return;
  lost_unless_still_ours();
}

void SelectionOwner::on_owner_changed(Window owner) {
  if (owner != ctx_.window) lost_unless_still_ours();
}

void SelectionOwner::lost_unless_still_ours() {
  // The news may predate our latest take-over (another program copied just
  // before we wrote): the server has the last word.
  if (!current_ || XGetSelectionOwner(ctx_.display, selection()) == ctx_.window) return;
  // Transfers under way keep their own reference to the data and finish.
  current_.reset();
}

Atom SelectionOwner::type_of(const std::string& target, const OfferedData& data) {
  return ctx_.atoms->intern(data.type.empty() ? target : data.type);
}

Atom answer_property(const XSelectionRequestEvent& ev) {
  // Obsolete requestors name no property: the target is used instead.
  return ev.property != None ? ev.property : ev.target;
}

void notify_requestor(Display* display, const XSelectionRequestEvent& ev, Atom property) {
  XSelectionEvent reply{};
  reply.type = SelectionNotify;
  reply.display = ev.display;
  reply.requestor = ev.requestor;
  reply.selection = ev.selection;
  reply.target = ev.target;
  reply.time = ev.time;
  reply.property = property;
  ErrorTrap trap(display);
  XSendEvent(display, ev.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
  XFlush(display);
}

void SelectionOwner::on_request(const XSelectionRequestEvent& ev) {
  const Atom property = answer_property(ev);
  bool ours = current_ && ev.selection == selection() && ev.owner == ctx_.window &&
              (ev.time == CurrentTime || ev.time >= current_->time);
  notify_requestor(ctx_.display, ev, ours && answer(ev, property) ? property : None);
}

bool SelectionOwner::answer(const XSelectionRequestEvent& ev, Atom property) {
  ErrorTrap trap(ctx_.display);
  if (ev.target == ctx_.targets) {
    std::vector<std::uint32_t> atoms{static_cast<std::uint32_t>(ctx_.targets),
                                     static_cast<std::uint32_t>(ctx_.timestamp)};
    for (const auto& [name, data] : current_->offer) {
      atoms.push_back(static_cast<std::uint32_t>(ctx_.atoms->intern(name)));
    }
    write_property32(ctx_.display, ev.requestor, property, ctx_.atom_type, atoms);
    return !trap.failed();
  }
  if (ev.target == ctx_.timestamp) {
    write_property32(ctx_.display, ev.requestor, property, ctx_.integer,
                     {static_cast<std::uint32_t>(current_->time)});
    return !trap.failed();
  }
  std::string name = ctx_.atoms->name(ev.target);
  auto it = current_->offer.find(name);
  if (it == current_->offer.end()) return false;
  const OfferedData& data = it->second;
  Atom type = type_of(name, data);
  // Rendered data lives as long as its answer: the next request makes it again.
  SharedBytes bytes = data.get();
  if (!bytes) return false;
  if (bytes->size() > ctx_.chunk) return start_transfer(ev.requestor, property, type, std::move(bytes));
  write_property8(ctx_.display, ev.requestor, property, type, bytes->data(), bytes->size());
  if (trap.failed()) return false;
  if (sent_hook_) sent_hook_(ev.requestor);
  return true;
}

bool SelectionOwner::start_transfer(Window requestor, Atom property, Atom type, SharedBytes data) {
  ErrorTrap trap(ctx_.display);
  XWindowAttributes attrs{};
  XGetWindowAttributes(ctx_.display, requestor, &attrs);
  // Our interest in the requestor's window adds to whatever we had.
  XSelectInput(ctx_.display, requestor, attrs.your_event_mask | PropertyChangeMask | StructureNotifyMask);
  write_property32(ctx_.display, requestor, property, ctx_.incr,
                   {static_cast<std::uint32_t>(data->size())});
  if (trap.failed()) {
    forget_requestor(requestor);
    return false;
  }
  transfers_.push_back(Transfer{requestor, property, type, std::move(data), 0,
                                SteadyClock::now() + ctx_.timeouts.peer});
  return true;
}

void SelectionOwner::on_property_notify(const XPropertyEvent& ev) {
  if (ev.state != PropertyDelete) return;
  for (std::size_t i = 0; i < transfers_.size(); ++i) {
    Transfer& t = transfers_[i];
    if (t.requestor != ev.window || t.property != ev.atom) continue;
    if (!send_chunk(t)) drop_transfer(i);
    return;
  }
}

bool SelectionOwner::send_chunk(Transfer& t) {
  if (t.offset > t.data->size()) return false;  // the final empty chunk was taken
  std::size_t n = std::min(ctx_.chunk, t.data->size() - t.offset);
  ErrorTrap trap(ctx_.display);
  write_property8(ctx_.display, t.requestor, t.property, t.type, t.data->data() + t.offset, n);
  bool gone = trap.failed();
  // An empty chunk ends the transfer; mark it sent by stepping past the end.
  t.offset += n == 0 ? 1 : n;
  t.deadline = SteadyClock::now() + ctx_.timeouts.peer;
  if (!gone && n == 0 && sent_hook_) sent_hook_(t.requestor);
  return !gone && n != 0;
}

void SelectionOwner::drop_transfer(std::size_t index) {
  Window requestor = transfers_[index].requestor;
  transfers_.erase(transfers_.begin() + static_cast<std::ptrdiff_t>(index));
  forget_requestor(requestor);
}

void SelectionOwner::forget_requestor(Window requestor) {
  for (const Transfer& t : transfers_) {
    if (t.requestor == requestor) return;
  }
  ErrorTrap trap(ctx_.display);
  XSelectInput(ctx_.display, requestor, requestor == ctx_.window ? PropertyChangeMask : NoEventMask);
  XFlush(ctx_.display);
}

void SelectionOwner::on_destroy(const XDestroyWindowEvent& ev) {
  transfers_.erase(std::remove_if(transfers_.begin(), transfers_.end(),
                                  [&](const Transfer& t) { return t.requestor == ev.window; }),
                   transfers_.end());
}

void SelectionOwner::on_tick(SteadyClock::time_point now) {
  for (std::size_t i = transfers_.size(); i-- > 0;) {
    if (now >= transfers_[i].deadline) drop_transfer(i);
  }
}

std::optional<SteadyClock::time_point> SelectionOwner::deadline() const {
  std::optional<SteadyClock::time_point> first;
  for (const Transfer& t : transfers_) {
    if (!first || t.deadline < *first) first = t.deadline;
  }
  return first;
}

}  // namespace tessary::x11
