#include "platform/linux/selection_engine.h"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

#include "platform/linux/clipboard_manager.h"
#include "platform/linux/clipboard_standby.h"
#include "platform/linux/primary_keeper.h"
#include "platform/linux/render_worker.h"
#include "platform/linux/selection_owner.h"
#include "platform/linux/selection_reader.h"
#include "platform/linux/selection_watch.h"
#include "platform/linux/x11_errors.h"

namespace tessary::x11 {

namespace {

// The events one pass of the engine loop handles before its jobs and
// deadlines run: a client that floods the connection must not starve them.
// Each pass may also ask the server something, which reads every event sent
// meanwhile: a pass handles many, so that a flood does not pile up here.
constexpr int kEventsPerPass = 4096;
constexpr auto kPassTime = std::chrono::milliseconds(20);

}  // namespace

class SelectionEngine::Core {
 public:
  Core(Display* display, EngineTimeouts timeouts, EngineReport report, ServeCaps caps)
      : display_(display), atoms_(display), slots_(caps),
        renders_([this](std::function<void()> job) { post(std::move(job)); }, report) {
    ctx_.display = display;
    ctx_.atoms = &atoms_;
    ctx_.timeouts = timeouts;
    ctx_.report = std::move(report);
    ctx_.renders = &renders_;
    ctx_.slots = &slots_;
  }

  ~Core() {
    stopping_ = true;
    wake();
    if (thread_.joinable()) thread_.join();
    // What it still posts stays in the inbox, never run.
    renders_.stop();
    if (wake_fd_ >= 0) close(wake_fd_);
    // Errors still on their way (a requestor's window that went before we
    // stopped watching it) are dropped while the connection is ours.
    XSync(display_, False);
    release_display(display_);
    XCloseDisplay(display_);
  }

  Status init() {
    adopt_display(display_);
    wake_fd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wake_fd_ < 0) return error("cannot create the clipboard wake-up descriptor");
    int error_base = 0;
    if (!XFixesQueryExtension(display_, &fixes_event_base_, &error_base)) {
      return error("the X server lacks the XFixes extension");
    }
    int major = 5, minor = 0;
    XFixesQueryVersion(display_, &major, &minor);

    Window root = DefaultRootWindow(display_);
    ctx_.window = XCreateSimpleWindow(display_, root, -10, -10, 1, 1, 0, 0, 0);
    XSelectInput(display_, ctx_.window, PropertyChangeMask);
    XStoreName(display_, ctx_.window, "tessary clipboard");
    ctx_.clipboard = atoms_.intern("CLIPBOARD");
    ctx_.primary = XA_PRIMARY;
    ctx_.targets = atoms_.intern("TARGETS");
    ctx_.timestamp = atoms_.intern("TIMESTAMP");
    ctx_.incr = atoms_.intern("INCR");
    ctx_.multiple = atoms_.intern("MULTIPLE");
    ctx_.manager = atoms_.intern("CLIPBOARD_MANAGER");
    ctx_.save_targets = atoms_.intern("SAVE_TARGETS");
    stamp_ = atoms_.intern("TESSARY_TIMESTAMP");
    for (Atom selection : {ctx_.clipboard, ctx_.primary}) {
      XFixesSelectSelectionInput(display_, root, selection,
                                 XFixesSetSelectionOwnerNotifyMask | XFixesSelectionWindowDestroyNotifyMask |
                                     XFixesSelectionClientCloseNotifyMask);
    }
    // CLIPBOARD_MANAGER changes hands as often as any program likes, and
    // nothing needs counting there: heard apart, they never hold up an
    // answer on this connection.
    if (Status s = manager_watch_.open(DisplayString(display_), "CLIPBOARD_MANAGER"); !s) return s;
    manager_.settle();
    XSync(display_, False);
    thread_ = std::thread([this] { run(); });
    return {};
  }

  SelectionChange last_change() const {
    std::lock_guard<std::mutex> lock(change_mutex_);
    return last_change_;
  }
  bool owned() const { return owned_.load(); }
  std::size_t transfers() const { return transfers_.load(); }

  // Runs `job` on the engine thread.
  void post(std::function<void()> job) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      inbox_.push_back(std::move(job));
    }
    wake();
  }

  // Whether the clipboard changed hands after `change`. Asked on the engine
  // thread, where the count moves, the answer holds for a read asked now.
  bool changed_since(std::optional<std::uint64_t> change) const { return change && *change != count_; }

  SelectionReader& reader() { return reader_; }
  RenderWorker& renders() { return renders_; }
  SelectionOwner& owner() { return owner_; }
  AtomCache& atoms() { return atoms_; }
  const SelectionContext& ctx() const { return ctx_; }

  Status take(Offer offer, std::optional<std::uint64_t> if_count) {
    // A write of ours ends whatever the standby waited for.
    standby_.drop();
    return take_now(std::move(offer), if_count);
  }

  Status give_up(std::optional<std::uint64_t> if_count) {
    standby_.drop();
    const Time time = server_time();
    Status s = unchanged_since(if_count);
    if (s) owner_.give_up(time);
    return settle(if_count, s);
  }

  ClipboardStandby& standby() { return standby_; }

  std::optional<std::uint64_t> handover() const {
    std::lock_guard<std::mutex> lock(change_mutex_);
    return handover_;
  }
  void answer_handover(std::uint64_t change, bool kept) {
    manager_.answer(change, kept);
    note_state();
  }

  PrimaryKeeper& keeper() { return keeper_; }

 private:
  void wake() {
    std::uint64_t one = 1;
    if (wake_fd_ >= 0) (void)!write(wake_fd_, &one, sizeof one);
  }

  Status take_now(Offer offer, std::optional<std::uint64_t> if_count) {
    const Time time = server_time();
    Status s = unchanged_since(if_count);
    if (s) s = owner_.take(std::move(offer), time);
    return settle(if_count, s);
  }

  // With `if_count`, grabs the server and fails unless every owner change
  // the server made so far is counted and the count is still that. Until
  // settle(), no other program can change the selection. Only owner changes
  // are taken in meanwhile: anything else (a request to answer, data to
  // render) would hold every program on the display.
  Status unchanged_since(std::optional<std::uint64_t> if_count) {
    if (!if_count) return {};
    XGrabServer(display_);
    XSync(display_, False);
    XEvent ev;
    while (XCheckIfEvent(display_, &ev, &Core::is_owner_change, reinterpret_cast<XPointer>(this))) dispatch(ev);
    if (count_ != *if_count) return error("the clipboard changed meanwhile");
    return {};
  }

  static int is_owner_change(Display*, XEvent* ev, XPointer self) {
    return ev->type == reinterpret_cast<Core*>(self)->fixes_event_base_ + XFixesSelectionNotify;
  }

  Status settle(std::optional<std::uint64_t> if_count, Status s) {
    if (if_count) XUngrabServer(display_);
    owned_ = owner_.owned();
    // Our own change notification is in the queue once the sync returns;
    // counting it before answering lets the caller read the new number.
    // What came after it waits for the loop, however much keeps coming.
    XSync(display_, False);
    pump(XEventsQueued(display_, QueuedAlready));
    return s;
  }

  // A server timestamp, from the notification of an empty append.
  Time server_time() {
    XChangeProperty(display_, ctx_.window, stamp_, stamp_, 8, PropModeAppend, nullptr, 0);
    XEvent ev;
    struct Match {
      Window window;
      Atom atom;
    } match{ctx_.window, stamp_};
    XIfEvent(
        display_, &ev,
        [](Display*, XEvent* e, XPointer arg) -> int {
          auto* m = reinterpret_cast<Match*>(arg);
          return e->type == PropertyNotify && e->xproperty.window == m->window && e->xproperty.atom == m->atom;
        },
        reinterpret_cast<XPointer>(&match));
    return ev.xproperty.time;
  }

  void run() {
    pthread_setname_np(pthread_self(), "x11-clipboard");
    int fd = ConnectionNumber(display_);
    while (!stopping_) {
      run_jobs();
      pump(kEventsPerPass, SteadyClock::now() + kPassTime);
      if (manager_watch_.read(kEventsPerPass) > 0) manager_.on_owner_changed();
      manager_.settle();
      XFlush(display_);
      auto now = SteadyClock::now();
      reader_.on_tick(now);
      owner_.on_tick(now);
      primary_.on_tick(now);
      manager_.on_tick(now);
      primary_reader_.on_tick(now);
      keeper_.on_tick(now);
      standby_.on_tick(now);
      note_state();
      if (XPending(display_) || manager_watch_.more()) continue;
      int timeout = -1;
      for (auto d : {reader_.deadline(), owner_.deadline(), primary_.deadline(), manager_.deadline(),
                     primary_reader_.deadline(), keeper_.deadline(), standby_.deadline()}) {
        if (!d) continue;
        auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(*d - SteadyClock::now()).count() + 1;
        int t = static_cast<int>(std::max<long long>(0, ms));
        timeout = timeout < 0 ? t : std::min(timeout, t);
      }
      pollfd fds[3] = {{fd, POLLIN, 0}, {wake_fd_, POLLIN, 0}, {manager_watch_.fd(), POLLIN, 0}};
      poll(fds, 3, timeout);
      if (fds[1].revents & POLLIN) {
        std::uint64_t n;
        (void)!read(wake_fd_, &n, sizeof n);
      }
    }
    run_jobs();
    reader_.abandon("the clipboard connection is closing");
    primary_reader_.abandon("the clipboard connection is closing");
  }

  void run_jobs() {
    std::deque<std::function<void()>> jobs;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      jobs.swap(inbox_);
    }
    for (auto& job : jobs) job();
  }

  // Handles up to `limit` events, and none after `until`.
  void pump(int limit, std::optional<SteadyClock::time_point> until = std::nullopt) {
    for (int n = 0; n < limit && XPending(display_) && !(until && SteadyClock::now() >= *until); ++n) {
      XEvent ev;
      XNextEvent(display_, &ev);
      dispatch(ev);
      // A paste taken from PRIMARY gives it back before the next request.
      keeper_.on_tick(SteadyClock::now());
    }
    standby_.land_if_due();
    note_state();
  }

  // Published together, so that a reader never sees an owner's going that
  // its standby answered at once.
  void note_state() {
    owned_ = owner_.owned();
    transfers_ = owner_.transfers() + primary_.transfers();
    const std::optional<std::uint64_t> pending = manager_.pending();
    if (!pending) standby_.on_handover_ended(SteadyClock::now());
    std::lock_guard<std::mutex> lock(change_mutex_);
    handover_ = pending;
    last_change_ = change_;
  }

  void on_clipboard_owner(const XFixesSelectionNotifyEvent& fe) {
    const Window previous = clipboard_owner_;
    clipboard_owner_ = fe.owner;
    ++count_;
    const bool gone = fe.subtype != XFixesSetSelectionOwnerNotify && fe.owner == None;
    change_ = {count_, gone, false, 0};
    const std::optional<std::uint64_t> landing = standby_.landing();
    if (fe.owner == ctx_.window && landing) change_ = {count_, false, true, *landing};
    standby_.on_owner_changed(fe, previous);
  }

  SelectionOwner& owner_of(Atom selection) { return selection == ctx_.primary ? primary_ : owner_; }

  void dispatch(XEvent& ev) {
    switch (ev.type) {
      case SelectionNotify:
        reader_.on_selection_notify(ev.xselection);
        primary_reader_.on_selection_notify(ev.xselection);
        return;
      case SelectionRequest:
        if (ev.xselectionrequest.selection == ctx_.manager) {
          const bool waiting = manager_.pending().has_value();
          manager_.on_request(ev.xselectionrequest, XGetSelectionOwner(display_, ctx_.clipboard), count_);
          // Accepted: only the clipboard's owner is, and it waits for the
          // answer, so its window is there to watch.
          if (!waiting && manager_.pending()) standby_.on_handover(ev.xselectionrequest.requestor);
        } else {
          owner_of(ev.xselectionrequest.selection).on_request(ev.xselectionrequest);
        }
        return;
      case SelectionClear:
        if (ev.xselectionclear.selection == ctx_.manager) manager_.on_clear(ev.xselectionclear);
        else owner_of(ev.xselectionclear.selection).on_clear(ev.xselectionclear);
        return;
      case PropertyNotify:
        reader_.on_property_notify(ev.xproperty);
        primary_reader_.on_property_notify(ev.xproperty);
        owner_.on_property_notify(ev.xproperty);
        primary_.on_property_notify(ev.xproperty);
        return;
      case DestroyNotify:
        owner_.on_destroy(ev.xdestroywindow);
        primary_.on_destroy(ev.xdestroywindow);
        standby_.on_destroyed(ev.xdestroywindow.window);
        return;
      default:
        break;
    }
    if (ev.type == fixes_event_base_ + XFixesSelectionNotify) {
      auto& fe = reinterpret_cast<XFixesSelectionNotifyEvent&>(ev);
      if (fe.selection == ctx_.primary) {
        // Not a change of the clipboard: nothing is counted.
        primary_reader_.on_owner_changed();
        primary_.on_owner_changed(fe.owner);
      }
      if (fe.selection != ctx_.clipboard) return;
      // A program that empties the clipboard on purpose sets the owner None
      // itself: only its window or connection going away counts as gone.
      on_clipboard_owner(fe);
      reader_.on_owner_changed();
      owner_.on_owner_changed(fe.owner);
    }
  }

  Display* display_;
  AtomCache atoms_;
  // Before the owners, whose transfers hold slots.
  TransferSlots slots_;
  RenderWorker renders_;
  SelectionContext ctx_;
  SelectionReader reader_{ctx_};
  SelectionOwner owner_{ctx_, &SelectionContext::clipboard};
  // The same offer on PRIMARY, for programs that paste from it.
  SelectionOwner primary_{ctx_, &SelectionContext::primary};
  ClipboardManagerSelection manager_{ctx_, [this] { return server_time(); }};
  SelectionWatch manager_watch_;
  // What PRIMARY held before a paste took it, read and given back.
  SelectionReader primary_reader_{ctx_, &SelectionContext::primary};
  PrimaryKeeper keeper_{ctx_, primary_reader_, primary_, owner_, [this] { return server_time(); }};
  Atom stamp_ = None;
  int fixes_event_base_ = 0;
  int wake_fd_ = -1;
  std::atomic<bool> stopping_{false};
  std::atomic<bool> owned_{false};
  std::atomic<std::size_t> transfers_{0};
  // The engine thread's own view; published in note_state().
  std::uint64_t count_ = 0;
  SelectionChange change_;
  Window clipboard_owner_ = None;
  ClipboardStandby standby_{ctx_, manager_, count_,
                            [this](Offer offer, std::uint64_t at) { return take_now(std::move(offer), at); }};
  mutable std::mutex change_mutex_;
  SelectionChange last_change_;
  std::optional<std::uint64_t> handover_;
  std::mutex mutex_;
  std::deque<std::function<void()>> inbox_;
  std::thread thread_;
};

namespace {

constexpr const char* kChangedHands = "the clipboard changed hands";

// Long enough for the engine's own per-peer timeouts to fire first.
constexpr auto kCallerWait = std::chrono::seconds(60);
// Naming a list of targets the server does not know costs round trips: no
// more than this.
constexpr auto kTargetNaming = std::chrono::seconds(1);

// The answer a caller waits for in run_on_engine(), given once: by the job
// itself, or later on the engine thread when what it asked for arrives.
template <typename T>
using Reply = std::function<void(Result<T>)>;

// Runs `job` on the engine thread and waits for its reply.
template <typename T, typename Job>
Result<T> run_on_engine(SelectionEngine::Core* core, Job job) {
  auto promise = std::make_shared<std::promise<Result<T>>>();
  auto future = promise->get_future();
  core->post([promise, job = std::move(job)]() mutable {
    job(Reply<T>([promise](Result<T> r) { promise->set_value(std::move(r)); }));
  });
  if (future.wait_for(kCallerWait) != std::future_status::ready) {
    return error("the clipboard connection does not respond");
  }
  try {
    return future.get();
  } catch (const std::future_error&) {
    // The engine stopped with the job unrun.
    return error("the clipboard connection is closing");
  }
}

}  // namespace

Result<std::unique_ptr<SelectionEngine>> SelectionEngine::start(const char* display_name,
                                                                EngineTimeouts timeouts, EngineReport report,
                                                                ServeCaps caps) {
  install_error_handler();
  Display* display = XOpenDisplay(display_name);
  if (display == nullptr) return error("cannot connect to the X display");
  auto core = std::make_unique<Core>(display, timeouts, std::move(report), caps);
  Status s = core->init();
  if (!s) return Error{s.error()};
  return std::unique_ptr<SelectionEngine>(new SelectionEngine(std::move(core)));
}

SelectionEngine::SelectionEngine(std::unique_ptr<Core> core) : core_(std::move(core)) {}
SelectionEngine::~SelectionEngine() = default;

std::uint64_t SelectionEngine::change_count() const { return core_->last_change().count; }
SelectionChange SelectionEngine::last_change() const { return core_->last_change(); }
bool SelectionEngine::owned() const { return core_->owned(); }
std::size_t SelectionEngine::transfers_in_flight() const { return core_->transfers(); }

void SelectionEngine::report_dropped(const std::string& target, const std::string& reason) {
  // From the engine thread, as every other report.
  Core* core = core_.get();
  core->post([core, line = dropped_line(target, reason)] {
    if (core->ctx().report) core->ctx().report(line);
  });
}

Result<std::vector<std::string>> SelectionEngine::targets(std::optional<std::uint64_t> change) {
  using Names = std::vector<std::string>;
  Core* core = core_.get();
  return run_on_engine<Names>(core, [core, change](Reply<Names> reply) {
    if (core->changed_since(change)) return reply(Error{kChangedHands});
    if (const Offer* offer = core->owner().offer()) {
      Names names{"TARGETS", "TIMESTAMP"};
      for (const auto& [name, data] : *offer) names.push_back(name);
      return reply(std::move(names));
    }
    core->reader().enqueue(core->ctx().targets, [core, reply](Conversion r) {
      if (!r.ok()) {
        // Nobody owns it, or an owner that cannot list its targets: nothing
        // could be asked for. An owner that hangs or goes is an error.
        if (r.failure == ConvertFailure::timeout || r.failure == ConvertFailure::closed ||
            r.failure == ConvertFailure::owner_changed) {
          return reply(Error{r.text});
        }
        return reply(Names{});
      }
      if (r.cut && core->ctx().report) {
        core->ctx().report("clipboard: the clipboard owner offers more than " + std::to_string(kMaxTargets) +
                           " TARGETS; the first " + std::to_string(kMaxTargets) + " are read");
      }
      std::vector<Atom> atoms;
      for (std::uint32_t a : items32(r.data)) atoms.push_back(a);
      Names names;
      for (std::string& n : core->atoms().names(atoms, kTargetNaming)) {
        if (!n.empty()) names.push_back(std::move(n));
      }
      reply(std::move(names));
    }, ReadLimit{kMaxTargets * 4, true});
  });
}

Result<std::vector<std::uint8_t>> SelectionEngine::convert(const std::string& target,
                                                          std::optional<std::uint64_t> change) {
  using Data = std::vector<std::uint8_t>;
  Core* core = core_.get();
  return run_on_engine<Data>(core, [core, target, change](Reply<Data> reply) {
    if (core->changed_since(change)) return reply(Error{kChangedHands});
    if (const Offer* offer = core->owner().offer()) {
      auto it = offer->find(target);
      if (it == offer->end()) return reply(Error{"the clipboard does not offer " + target});
      // Rendered data is made on the rendering thread, or shared with a
      // transfer that holds it.
      const std::uint64_t asked = core->last_change().count;
      core->renders().request(target, it->second, [core, reply, target, asked](const SharedBytes& bytes) {
        if (core->last_change().count != asked) reply(Error{kChangedHands});
        else if (!bytes) reply(Error{"the clipboard's " + target + " could not be made"});
        else reply(Data(bytes->begin(), bytes->end()));
      });
      return;
    }
    core->reader().enqueue(core->atoms().intern(target), [reply](Conversion r) {
      if (!r.ok()) reply(Error{r.text});
      else reply(std::move(r.data.bytes));
    });
  });
}

Status SelectionEngine::own(Offer offer, std::optional<std::uint64_t> if_count) {
  Core* core = core_.get();
  return run_on_engine<void>(core, [core, if_count, offer = std::move(offer)](Reply<void> reply) mutable {
    reply(core->take(std::move(offer), if_count));
  });
}

Status SelectionEngine::own_primary(std::uint64_t pasted_into) {
  Core* core = core_.get();
  return run_on_engine<void>(core, [core, pasted_into](Reply<void> reply) {
    core->keeper().lend(static_cast<Window>(pasted_into), reply);
  });
}

Status SelectionEngine::disown(std::optional<std::uint64_t> if_count) {
  Core* core = core_.get();
  return run_on_engine<void>(core, [core, if_count](Reply<void> reply) { reply(core->give_up(if_count)); });
}

Status SelectionEngine::stand_by(Offer offer, std::uint64_t count) {
  Core* core = core_.get();
  return run_on_engine<void>(core, [core, count, offer = std::move(offer)](Reply<void> reply) mutable {
    reply(core->standby().set(std::move(offer), count));
  });
}

void SelectionEngine::cancel_standby() {
  Core* core = core_.get();
  core->post([core] { core->standby().drop(); });
}

std::optional<std::uint64_t> SelectionEngine::handover_request() const { return core_->handover(); }

void SelectionEngine::answer_handover(std::uint64_t change, bool kept) {
  Core* core = core_.get();
  core->post([core, change, kept] { core->answer_handover(change, kept); });
}

}  // namespace tessary::x11
