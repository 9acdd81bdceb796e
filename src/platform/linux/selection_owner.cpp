/*
 * The owner side of one X selection: take claims it for an offer and its server time, and
 * on_request answers requests that fall within that ownership. TARGETS and TIMESTAMP are answered
 * from the offer itself. Data up to ctx_.chunk bytes is written whole; larger data becomes an INCR
 * transfer, advanced by on_property_notify. Data still being rendered parks in waiting_ until
 * rendered, on_tick or on_destroy ends the wait. Each transfer and wait holds a slot from
 * ctx_.slots. forget_requestor stops listening to a requestor's window once no transfer or wait
 * names it.
 */
#include "platform/linux/selection_owner.h"

#include <algorithm>

#include "platform/linux/render_worker.h"
#include "platform/linux/x11_client.h"
#include "platform/linux/x11_errors.h"
#include "platform/linux/x11_property.h"

namespace tessary::x11 {

Status SelectionOwner::take(Offer offer, Time time) {
  // Waits were for the old offer's data, so they are refused before the offer is replaced.
  refuse_waiting();
  for (auto& [name, data] : offer) {
    // The Rendering is shared with each Waiting, so stop_waiting can still withdraw a ticket after
    // current_ is reset.
    if (data.render && !data.rendering) data.rendering = std::make_shared<Rendering>();
  }
  current_ = Ownership{std::move(offer), time};
  XSetSelectionOwner(ctx_.display, selection(), ctx_.window, time);
  // XSetSelectionOwner reports no failure, for instance when `time` is older than the last change.
  // Reading the owner back is how a failed take shows, and the recorded offer is then dropped.
  if (XGetSelectionOwner(ctx_.display, selection()) != ctx_.window) {
    current_.reset();
    return error(selection() == ctx_.clipboard ? "could not take the clipboard" : "could not take the primary selection");
  }
  return {};
}

void SelectionOwner::give_up(Time time) {
  if (!current_) return;
  // Clearing while another window owns the selection would take it away from that program.
  if (XGetSelectionOwner(ctx_.display, selection()) == ctx_.window) {
    XSetSelectionOwner(ctx_.display, selection(), None, time);
  }
  refuse_waiting();
  current_.reset();
}

void SelectionOwner::on_clear(const XSelectionClearEvent& ev) {
  // Clear events for another selection or another window are not about this ownership.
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
  refuse_waiting();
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
  // Requests stamped before our take-over were meant for an earlier owner. CurrentTime is accepted
  // as is.
  bool ours = current_ && ev.selection == selection() && ev.owner == ctx_.window &&
              (ev.time == CurrentTime || ev.time >= current_->time);
  const Answer answered = ours ? answer(ev, property) : Answer::refused;
  // On later, the notify comes from rendered or stop_waiting instead.
  if (answered != Answer::later) notify_requestor(ctx_.display, ev, answered == Answer::sent ? property : None);
}

SelectionOwner::Answer SelectionOwner::answer(const XSelectionRequestEvent& ev, Atom property) {
  ErrorTrap trap(ctx_.display);
  if (ev.target == ctx_.targets) {
    // The TARGETS reply lists TARGETS and TIMESTAMP, then every offered name, as 32-bit atoms.
    std::vector<std::uint32_t> atoms{static_cast<std::uint32_t>(ctx_.targets),
                                     static_cast<std::uint32_t>(ctx_.timestamp)};
    for (const auto& [name, data] : current_->offer) {
      atoms.push_back(static_cast<std::uint32_t>(ctx_.atoms->intern(name)));
    }
    write_property32(ctx_.display, ev.requestor, property, ctx_.atom_type, atoms);
    // The trap reports a requestor window that vanished during the write.
    return trap.failed() ? Answer::refused : Answer::sent;
  }
  if (ev.target == ctx_.timestamp) {
    write_property32(ctx_.display, ev.requestor, property, ctx_.integer,
                     {static_cast<std::uint32_t>(current_->time)});
    return trap.failed() ? Answer::refused : Answer::sent;
  }
  std::string name = ctx_.atoms->name(ev.target);
  auto it = current_->offer.find(name);
  // A target that is not in the offer is refused.
  if (it == current_->offer.end()) return Answer::refused;
  const OfferedData& data = it->second;
  Atom type = type_of(name, data);
  // Rendered data lives as long as the transfers that send it.
  SharedBytes bytes = at_hand(data);
  // Without bytes at hand, only a target with a renderer can wait; any other is refused.
  if (!bytes) return data.render ? wait_for_rendering(ev, property, type, name, data) : Answer::refused;
  return send(ev.requestor, property, type, std::move(bytes), std::nullopt) ? Answer::sent : Answer::refused;
}

SelectionOwner::Answer SelectionOwner::wait_for_rendering(const XSelectionRequestEvent& ev, Atom property,
                                                          Atom type, const std::string& target,
                                                          const OfferedData& data) {
  // The slot is taken before waiting, so waits count against the same caps as transfers.
  std::optional<TransferSlots::Slot> slot = claim_slot(ev.requestor);
  if (!slot) return Answer::refused;
  // Its going gives the place back at once, however long the rendering takes.
  if (!watch(ev.requestor, NoEventMask)) {
    forget_requestor(ev.requestor);
    return Answer::refused;
  }
  // Waits are found by id rather than by index, because erasing entries shifts waiting_.
  const std::uint64_t id = ++waited_;
  waiting_.push_back(Waiting{id, ev, property, type, std::move(*slot),
                             SteadyClock::now() + ctx_.timeouts.rendering, data.rendering});
  const std::uint64_t ticket =
      ctx_.renders->request(target, data, [this, id](const SharedBytes& bytes) { rendered(id, bytes); });
  // Answered at once, it waits no more.
  auto it = std::find_if(waiting_.begin(), waiting_.end(), [id](const Waiting& w) { return w.id == id; });
  // The ticket is kept only while still waiting; stop_waiting uses it to withdraw the request from
  // the renderer.
  if (it != waiting_.end()) it->ticket = ticket;
  return Answer::later;
}

void SelectionOwner::rendered(std::uint64_t id, const SharedBytes& bytes) {
  auto it = std::find_if(waiting_.begin(), waiting_.end(), [id](const Waiting& w) { return w.id == id; });
  if (it == waiting_.end()) return;  // refused meanwhile
  // The entry leaves waiting_ before the send, so forget_requestor below does not count it.
  Waiting w = std::move(*it);
  waiting_.erase(it);
  // Null bytes mean rendering failed, which is a refusal. The wait's slot passes to send, so a
  // large result goes on as INCR in the same place.
  const bool sent = bytes && send(w.request.requestor, w.property, w.type, bytes, std::move(w.slot));
  notify_requestor(ctx_.display, w.request, sent ? w.property : None);
  // If an INCR transfer has started, forget_requestor finds it and keeps the window watched.
  forget_requestor(w.request.requestor);
}

void SelectionOwner::stop_waiting(std::size_t index, bool requestor_gone) {
  Waiting w = std::move(waiting_[index]);
  waiting_.erase(waiting_.begin() + static_cast<std::ptrdiff_t>(index));
  if (w.rendering) RenderWorker::withdraw(*w.rendering, w.ticket);
  // A destroyed window gets no notify and no XSelectInput.
  if (requestor_gone) return;
  notify_requestor(ctx_.display, w.request, None);
  forget_requestor(w.request.requestor);
}

// Popping from the back keeps the remaining indexes valid.
void SelectionOwner::refuse_waiting() {
  // They asked for what the selection held, and it holds something else now
  // (or nothing: deleting a clip takes it off the clipboard on purpose).
  // Refused, they can ask whoever owns it now.
  while (!waiting_.empty()) stop_waiting(waiting_.size() - 1, false);
}

bool SelectionOwner::watch(Window requestor, long mask) {
  ErrorTrap trap(ctx_.display);
  XWindowAttributes attrs{};
  // XGetWindowAttributes fails for a window already gone.
  if (!XGetWindowAttributes(ctx_.display, requestor, &attrs) || trap.caught()) return false;
  // Our interest in the requestor's window adds to whatever we had.
  XSelectInput(ctx_.display, requestor, attrs.your_event_mask | StructureNotifyMask | mask);
  return !trap.failed();
}

bool SelectionOwner::send(Window requestor, Atom property, Atom type, SharedBytes data,
                          std::optional<TransferSlots::Slot> slot) {
  // With a chunk of 65536, data of 100000 bytes goes by INCR, while exactly 65536 bytes is written
  // whole.
  if (data->size() > ctx_.chunk) {
    if (!slot) slot = claim_slot(requestor);
    if (!slot) return false;
    return start_transfer(requestor, property, type, std::move(data), std::move(*slot));
  }
  ErrorTrap trap(ctx_.display);
  write_property8(ctx_.display, requestor, property, type, data->data(), data->size());
  if (trap.failed()) return false;
  // The hook fires only once the whole data is written.
  if (sent_hook_) sent_hook_(requestor);
  return true;
}

std::optional<TransferSlots::Slot> SelectionOwner::claim_slot(Window requestor) {
  // Windows of one program count together; one the server cannot place
  // counts as a client of its own.
  return ctx_.slots->take(client_of(ctx_.display, requestor).value_or(requestor));
}

bool SelectionOwner::start_transfer(Window requestor, Atom property, Atom type, SharedBytes data,
                                    TransferSlots::Slot slot) {
  // PropertyChangeMask lets us see the requestor delete the property, which asks for each chunk.
  if (!watch(requestor, PropertyChangeMask)) {
    forget_requestor(requestor);
    return false;
  }
  ErrorTrap trap(ctx_.display);
  // The INCR property carries the total size. Its deletion by the requestor triggers the first
  // chunk.
  write_property32(ctx_.display, requestor, property, ctx_.incr,
                   {static_cast<std::uint32_t>(data->size())});
  if (trap.failed()) {
    forget_requestor(requestor);
    return false;
  }
  const auto now = SteadyClock::now();
  const auto end = now + ctx_.timeouts.sending;
  transfers_.push_back(Transfer{requestor, property, type, std::move(data), std::move(slot), end, 0,
                                std::min(now + ctx_.timeouts.peer, end)});
  return true;
}

void SelectionOwner::on_property_notify(const XPropertyEvent& ev) {
  // Only a deletion, meaning the requestor took the last piece, moves a transfer on.
  if (ev.state != PropertyDelete) return;
  for (std::size_t i = 0; i < transfers_.size(); ++i) {
    Transfer& t = transfers_[i];
    if (t.requestor != ev.window || t.property != ev.atom) continue;
    // A window and property pair belongs to one transfer at most, so the search stops at the first
    // match.
    if (!send_chunk(t)) drop_transfer(i);
    return;
  }
}

bool SelectionOwner::send_chunk(Transfer& t) {
  if (t.offset > t.data->size()) return false;  // the final empty chunk was taken
  // For 100000 bytes with a 65536 chunk: 65536 bytes (offset 65536), then 34464 (offset 100000),
  // then an empty chunk (offset 100001). That last one returns false, and the transfer is dropped.
  std::size_t n = std::min(ctx_.chunk, t.data->size() - t.offset);
  ErrorTrap trap(ctx_.display);
  write_property8(ctx_.display, t.requestor, t.property, t.type, t.data->data() + t.offset, n);
  bool gone = trap.failed();
  // An empty chunk ends the transfer; mark it sent by stepping past the end.
  t.offset += n == 0 ? 1 : n;
  // Each piece taken gives the reader more time, up to the end of the whole.
  t.deadline = std::min(SteadyClock::now() + ctx_.timeouts.peer, t.end);
  if (!gone && n == 0 && sent_hook_) sent_hook_(t.requestor);
  // Returning false after the empty chunk drops the transfer. The requestor's final delete then
  // matches nothing.
  return !gone && n != 0;
}

void SelectionOwner::drop_transfer(std::size_t index) {
  // The window is copied before the erase destroys the entry.
  Window requestor = transfers_[index].requestor;
  transfers_.erase(transfers_.begin() + static_cast<std::ptrdiff_t>(index));
  forget_requestor(requestor);
}

void SelectionOwner::forget_requestor(Window requestor) {
  // While any transfer or wait still names the window, the events it needs stay selected.
  for (const Transfer& t : transfers_) {
    if (t.requestor == requestor) return;
  }
  for (const Waiting& w : waiting_) {
    if (w.request.requestor == requestor) return;
  }
  ErrorTrap trap(ctx_.display);
  // The context's own window keeps PropertyChangeMask instead of losing all input.
  XSelectInput(ctx_.display, requestor, requestor == ctx_.window ? PropertyChangeMask : NoEventMask);
  XFlush(ctx_.display);
}

void SelectionOwner::on_destroy(const XDestroyWindowEvent& ev) {
  // The window is gone, so its transfers are erased without forget_requestor touching it.
  transfers_.erase(std::remove_if(transfers_.begin(), transfers_.end(),
                                  [&](const Transfer& t) { return t.requestor == ev.window; }),
                   transfers_.end());
  // A program that closes the window it asked with, or goes, is gone for
  // good: nothing answers it, and its place is free at once.
  for (std::size_t i = waiting_.size(); i-- > 0;) {
    if (waiting_[i].request.requestor == ev.window) stop_waiting(i, true);
  }
}

void SelectionOwner::on_tick(SteadyClock::time_point now) {
  // Walking backwards lets drop_transfer erase without skipping entries.
  for (std::size_t i = transfers_.size(); i-- > 0;) {
    if (now >= transfers_[i].deadline) drop_transfer(i);
  }
  for (std::size_t i = waiting_.size(); i-- > 0;) {
    // An expired wait is refused and its renderer ticket withdrawn.
    if (now >= waiting_[i].deadline) stop_waiting(i, false);
  }
}

// This returns the earliest deadline over all transfers and waits, or nullopt when none is
// pending.
std::optional<SteadyClock::time_point> SelectionOwner::deadline() const {
  std::optional<SteadyClock::time_point> first;
  for (const Transfer& t : transfers_) {
    if (!first || t.deadline < *first) first = t.deadline;
  }
  for (const Waiting& w : waiting_) {
    if (!first || w.deadline < *first) first = w.deadline;
  }
  return first;
}

}  // namespace tessary::x11
