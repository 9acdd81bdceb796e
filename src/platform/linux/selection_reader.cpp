#include "platform/linux/selection_reader.h"

#include <algorithm>
#include <string>

#include "platform/linux/x11_errors.h"

namespace tessary::x11 {
namespace {

std::string seconds(std::chrono::milliseconds t) {
  auto tenths = t.count() / 100;
  return std::to_string(tenths / 10) + (tenths % 10 ? "." + std::to_string(tenths % 10) : "") + " s";
}

std::string mib(std::size_t bytes) { return std::to_string(bytes >> 20) + " MiB"; }

}  // namespace

std::string dropped_line(std::string_view target, std::string_view reason, std::string_view selection) {
  return "clipboard: dropped " + std::string(target) + " from the " + std::string(selection) + " owner: " +
         std::string(reason);
}

const char* SelectionReader::named() const { return selection() == ctx_.primary ? "PRIMARY" : "clipboard"; }

Window SelectionReader::window() {
  if (window_ == None) {
    window_ = XCreateSimpleWindow(ctx_.display, DefaultRootWindow(ctx_.display), -10, -10, 1, 1, 0, 0, 0);
    XSelectInput(ctx_.display, window_, PropertyChangeMask);
  }
  return window_;
}

// The owner may go on writing into the window it was given; a new one for
// the next conversion leaves it writing into nothing.
void SelectionReader::retire_window() {
  ErrorTrap trap(ctx_.display);
  XDestroyWindow(ctx_.display, window_);
  window_ = None;
}

void SelectionReader::enqueue(Atom target, Done done, ReadLimit limit) {
  queue_.push_back(Request{target, std::move(done), limit, owner_changes_});
  if (!active_) start_next();
}

void SelectionReader::start_next() {
  while (!active_ && !queue_.empty()) {
    Request request = std::move(queue_.front());
    queue_.pop_front();
    if (request.owner_changes != owner_changes_) {
      request.done(Conversion{ConvertFailure::owner_changed, std::string("the ") + named() + " changed hands", {}});
      continue;
    }
    if (XGetSelectionOwner(ctx_.display, selection()) == None) {
      request.done(Conversion{ConvertFailure::no_owner, std::string("nothing is on the ") + named(), {}});
      continue;
    }
    if (given_up_at_ == owner_changes_) {
      request.done(Conversion{ConvertFailure::refused, std::string("the ") + named() + " owner was given up on", {}});
      continue;
    }
    // A fresh property per conversion, so a late answer to one that timed
    // out cannot be taken for the current one.
    Atom property = ctx_.atoms->intern("TESSARY_SELECTION_" + std::to_string(counter_++ % 8));
    XDeleteProperty(ctx_.display, window(), property);
    XConvertSelection(ctx_.display, selection(), request.target, property, window(), CurrentTime);
    XFlush(ctx_.display);
    auto now = SteadyClock::now();
    const std::size_t allowed = request.limit.bytes;
    active_.emplace(Active{std::move(request), property, false, allowed, 0, {},
                           now + ctx_.timeouts.peer, now + ctx_.timeouts.transfer});
  }
}

void SelectionReader::fail(ConvertFailure why, std::string text) {
  finish(Conversion{why, std::move(text), {}});
}

void SelectionReader::finish(Conversion result) {
  Done done = std::move(active_->request.done);
  active_.reset();
  done(std::move(result));
  start_next();
}

void SelectionReader::drop(ConvertFailure why, const std::string& reason, bool give_up) {
  const std::string what = ctx_.atoms->name(active_->request.target);
  if (ctx_.report) ctx_.report(dropped_line(what, reason, named()));
  if (give_up) given_up_at_ = active_->request.owner_changes;
  cut_off(why, std::string("the ") + named() + " owner's " + what + " was dropped: " + reason);
}

void SelectionReader::cut_off(ConvertFailure why, std::string text) {
  retire_window();
  fail(why, std::move(text));
}

void SelectionReader::over_limit() {
  Active& a = *active_;
  if (a.request.limit.keep_prefix) {
    a.data.bytes.resize(std::min(a.data.bytes.size(), a.request.limit.bytes));
    Conversion result{ConvertFailure::none, {}, std::move(a.data), true};
    // The owner may still wait for us to take the rest: not in this window.
    retire_window();
    finish(std::move(result));
    return;
  }
  if (a.announced > 0 && a.allowed < a.request.limit.bytes) {
    drop(ConvertFailure::too_large, "it sent more than the " + std::to_string(a.announced) + " bytes it announced",
         true);
  } else {
    drop(ConvertFailure::too_large, "it sent more than " + mib(a.request.limit.bytes), true);
  }
}

void SelectionReader::on_selection_notify(const XSelectionEvent& ev) {
  if (!active_ || active_->incremental || window_ == None || ev.requestor != window_ ||
      ev.selection != selection() || ev.target != active_->request.target) {
    return;
  }
  if (ev.property == None) {
    fail(ConvertFailure::refused, std::string("the ") + named() + " owner refused " + ctx_.atoms->name(ev.target));
    return;
  }
  if (ev.property != active_->property) return;
  Active& a = *active_;
  Appended read = append_property(ctx_.display, window_, a.property, true, a.data, a.allowed);
  if (read.bytes < 0) {
    fail(ConvertFailure::no_data, std::string("the ") + named() + " owner sent no data");
    return;
  }
  if (a.data.type != ctx_.incr) {
    if (read.more || a.data.bytes.size() > a.allowed) {
      over_limit();
      return;
    }
    finish(Conversion{ConvertFailure::none, {}, std::move(a.data)});
    return;
  }
  // Deleting the INCR property (done by the read) asks for the first chunk.
  std::vector<std::uint32_t> size = items32(a.data);
  a.data = Property{};
  a.incremental = true;
  a.silence = SteadyClock::now() + ctx_.timeouts.peer;
  if (size.empty() || size.front() == 0 || a.request.limit.keep_prefix) return;
  // The size announced is a lower bound; an owner may send a little more.
  a.announced = size.front();
  if (a.announced > a.request.limit.bytes) {
    drop(ConvertFailure::too_large,
         "it announced " + std::to_string(a.announced) + " bytes, more than " + mib(a.request.limit.bytes), true);
    return;
  }
  a.allowed = std::min(a.request.limit.bytes, a.announced + kAnnounceMargin);
  a.data.bytes.reserve(a.announced);
}

void SelectionReader::on_property_notify(const XPropertyEvent& ev) {
  if (!active_ || !active_->incremental || window_ == None || ev.window != window_ ||
      ev.atom != active_->property || ev.state != PropertyNewValue) {
    return;
  }
  Active& a = *active_;
  // A piece larger than what is left says so (`more`) without being read.
  const std::size_t room = a.allowed - std::min(a.allowed, a.data.bytes.size());
  Appended read = append_property(ctx_.display, window_, a.property, true, a.data, room);
  if (read.bytes < 0) return;  // a stale notification; the chunk comes with the next one
  if (read.more || a.data.bytes.size() > a.allowed) {
    over_limit();
    return;
  }
  if (read.bytes == 0) {
    finish(Conversion{ConvertFailure::none, {}, std::move(a.data)});
    return;
  }
  a.silence = SteadyClock::now() + ctx_.timeouts.peer;
}

void SelectionReader::on_owner_changed() {
  ++owner_changes_;
  // The next owner answers nothing we asked of this one: whatever is under
  // way ends now, and what waits behind it with it (start_next).
  if (active_) cut_off(ConvertFailure::owner_changed, "the clipboard changed hands");
}

void SelectionReader::on_tick(SteadyClock::time_point now) {
  if (!active_) return;
  if (now >= active_->end) {
    drop(ConvertFailure::timeout, "it took longer than " + seconds(ctx_.timeouts.transfer), true);
  } else if (now >= active_->silence) {
    drop(ConvertFailure::timeout, "it did not answer within " + seconds(ctx_.timeouts.peer), false);
  }
}

std::optional<SteadyClock::time_point> SelectionReader::deadline() const {
  if (!active_) return std::nullopt;
  return std::min(active_->silence, active_->end);
}

void SelectionReader::abandon(const std::string& why) {
  if (active_) {
    // The owner may still be sending into the window.
    retire_window();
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
