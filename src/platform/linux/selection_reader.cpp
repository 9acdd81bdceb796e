#include "platform/linux/selection_reader.h"

#include <string>

#include "platform/linux/x11_errors.h"

namespace tessary::x11 {

void SelectionReader::enqueue(Atom target, Done done) {
  queue_.push_back(Request{target, std::move(done)});
  if (!active_) start_next();
}

void SelectionReader::start_next() {
  while (!active_ && !queue_.empty()) {
    Request request = std::move(queue_.front());
    queue_.pop_front();
    if (XGetSelectionOwner(ctx_.display, ctx_.clipboard) == None) {
      request.done(Conversion{ConvertFailure::no_owner, "nothing is on the clipboard", {}});
      continue;
    }
    // A fresh property per conversion, so a late answer to one that timed
    // out cannot be taken for the current one.
    Atom property = ctx_.atoms->intern("TESSARY_SELECTION_" + std::to_string(counter_++ % 8));
    XDeleteProperty(ctx_.display, ctx_.window, property);
    XConvertSelection(ctx_.display, ctx_.clipboard, request.target, property, ctx_.window, CurrentTime);
    XFlush(ctx_.display);
    active_.emplace(Active{std::move(request), property, false, {},
                           SteadyClock::now() + ctx_.timeouts.peer});
  }
}

void SelectionReader::fail(ConvertFailure why, std::string text) {
  finish(Conversion{why, std::move(text), {}});
}

void SelectionReader::finish(Conversion result) {
  Done done = std::move(active_->request.done);
  if (active_->incremental) XDeleteProperty(ctx_.display, ctx_.window, active_->property);
  active_.reset();
  done(std::move(result));
  start_next();
}

void SelectionReader::on_selection_notify(const XSelectionEvent& ev) {
  if (!active_ || active_->incremental || ev.requestor != ctx_.window ||
      ev.selection != ctx_.clipboard || ev.target != active_->request.target) {
    return;
  }
  if (ev.property == None) {
    fail(ConvertFailure::refused, "the clipboard owner refused " + ctx_.atoms->name(ev.target));
    return;
  }
  if (ev.property != active_->property) return;
  std::optional<Property> p = read_property(ctx_.display, ctx_.window, active_->property, true);
  if (!p) {
    fail(ConvertFailure::no_data, "the clipboard owner sent no data");
    return;
  }
  if (p->type != ctx_.incr) {
    finish(Conversion{ConvertFailure::none, {}, std::move(*p)});
    return;
  }
  // Deleting the INCR property (done by the read) asks for the first chunk.
  active_->incremental = true;
  std::vector<std::uint32_t> size = items32(*p);
  if (!size.empty()) active_->data.bytes.reserve(size.front());
  active_->deadline = SteadyClock::now() + ctx_.timeouts.peer;
}

void SelectionReader::on_property_notify(const XPropertyEvent& ev) {
  if (!active_ || !active_->incremental || ev.window != ctx_.window ||
      ev.atom != active_->property || ev.state != PropertyNewValue) {
    return;
  }
  Property& data = active_->data;
  long added = append_property(ctx_.display, ctx_.window, active_->property, true, data);
  if (added < 0) return;  // a stale notification; the chunk comes with the next one
  if (added == 0) {
    active_->incremental = false;  // the property is already gone
    finish(Conversion{ConvertFailure::none, {}, std::move(data)});
    return;
  }
  active_->deadline = SteadyClock::now() + ctx_.timeouts.peer;
}

void SelectionReader::on_tick(SteadyClock::time_point now) {
  if (active_ && now >= active_->deadline) {
    std::string what = ctx_.atoms->name(active_->request.target);
    fail(ConvertFailure::timeout, "the clipboard owner did not answer in time for " + what);
  }
}

std::optional<SteadyClock::time_point> SelectionReader::deadline() const {
  if (!active_) return std::nullopt;
  return active_->deadline;
}

void SelectionReader::abandon(const std::string& why) {
  if (active_) {
    Done done = std::move(active_->request.done);
    active_.reset();
    done(Conversion{ConvertFailure::closed, why, {}});
  }
  while (!queue_.empty()) {
    Done done = std::move(queue_.front().done);
    queue_.pop_front();
    done(Conversion{ConvertFailure::closed, why, {}});
  }
}

}  // namespace tessary::x11
