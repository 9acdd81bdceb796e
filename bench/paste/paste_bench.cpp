// Time from paste_clip to the keystrokes: the command is dispatched the way
// the page's Enter does, with the target already in front, over a history of
// 1,000 and 10,000 clips. First on the in-memory platform with real sleeps
// (so the 45 ms settle pause counts), then on the X desktop with a Tk text
// field as the target when a display is there.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "history/store.h"
#include "app/app.h"
#include "app/commands/dispatch.h"
#include "app/fake/fake_host.h"
#include "platform/fake/fake_platform.h"
#include "platform/linux/linux_backend.h"

namespace tessary {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Forwards to the real input and notes when the keys went out.
class TimedInput final : public platform::Input {
 public:
  // Passes every call to the wrapped input and stamps the time of the latest send_input.
  explicit TimedInput(platform::Input& inner) : inner_(inner) {}
  bool is_key_down(platform::VirtualKey key) override { return inner_.is_key_down(key); }
  std::uint32_t send_input(std::span<const platform::KeyInput> events) override {
    const std::uint32_t sent = inner_.send_input(events);
    std::lock_guard<std::mutex> g(mu_);
    // The stamp is taken after the inner send returns, so the figure includes sending. If a paste
    // sends several batches, the last one counts. mu_ guards the stamp because the measuring
    // thread reads it while keys may be sent from elsewhere.
    sent_at_ = Clock::now();
    return sent;
  }
  Clock::time_point sent_at() {
    std::lock_guard<std::mutex> g(mu_);
    return sent_at_;
  }

 private:
  platform::Input& inner_;
  std::mutex mu_;
  Clock::time_point sent_at_;
};

// Turns the command's reply into a blocking wait: resolve makes wait() return true, reject prints
// the message and makes it return false.
class WaitReply final : public ReplyChannel {
 public:
  void resolve(std::string) override { done(true); }
  void reject(std::string message) override {
    std::fprintf(stderr, "paste failed: %s\n", message.c_str());
    done(false);
  }
  bool wait() {
    std::unique_lock<std::mutex> g(mu_);
    // The predicate also covers a reply that arrives before wait() is called, and spurious
    // wake-ups.
    cv_.wait(g, [this] { return answered_; });
    return ok_;
  }

 private:
  void done(bool ok) {
    std::lock_guard<std::mutex> g(mu_);
    answered_ = true;
    ok_ = ok;
    cv_.notify_all();
  }
  std::mutex mu_;
  std::condition_variable cv_;
  bool answered_ = false;
  bool ok_ = false;
};

struct Figures {
  double median = 0, min = 0, max = 0;
};

// Sorts a copy. For an even count the median is the upper middle value: with 30 runs it is index
// 15.
Figures summarise(std::vector<double> ms) {
  std::sort(ms.begin(), ms.end());
  return {ms[ms.size() / 2], ms.front(), ms.back()};
}

// A state with `count` clips, the newest one rich, in a fresh folder.
std::shared_ptr<AppState> make_state(const fs::path& dir, std::uint64_t count) {
  // Starts from an empty folder so no earlier database is reused.
  fs::remove_all(dir);
  fs::create_directories(dir / "images");
  auto db = Database::open(dir / "history.sqlite");
  if (!db || !init_history_schema(*db)) std::abort();
  std::vector<Clip> clips;
  clips.reserve(count);
  // Ids run from count-1 down to 1, with copied_at rising with the id. For count 1000 that is 999
  // plain clips; the rich clip with id 0 brings the total to 1000.
  for (std::uint64_t i = count - 1; i >= 1; --i) {
    Clip c;
    c.id = i;
    c.text = "clip number " + std::to_string(i) + " with a line of ordinary text in it";
    c.copied_at = 1'700'000'000'000 + i;
    clips.push_back(std::move(c));
  }
  auto store = std::make_unique<HistoryStore>(std::move(clips), std::move(*db), dir / "images", dir / "icons", count);
  Clip rich;
  rich.id = 0;
  rich.text = "bench paste";
  // The rich clip carries RTF and HTML forms and is added through insert_clip, not the initial
  // vector.
  insert_clip(*store, rich, RichContent{"{\\rtf1 bench paste}", "<b>bench</b> paste"}, count);
  Settings settings;
  // The history limit equals the number of clips the state holds after the rich insert.
  settings.history_limit = count;
  return std::make_shared<AppState>(std::move(store), settings, dir / "settings.json", nullptr);
}

// Pastes `runs` times, alternating between the rich clip and one in the
// middle so that each paste moves a clip to the front, and returns the
// milliseconds from the call to the keystrokes.
std::vector<double> measure(App& app, AppState& state, TimedInput& input, platform::WindowHandle target, int runs,
                            std::uint64_t count) {
  std::vector<double> ms;
  for (int i = 0; i < runs; ++i) {
    // Even runs paste id 0 and odd runs id count/2 (500 for 1000 clips), so each paste picks a
    // clip that is not at the front.
    const std::uint64_t id = (i % 2 == 0) ? 0 : count / 2;
    // Sets the target before every run so each dispatch starts from the same focus, whatever the
    // previous paste left behind.
    state.paste_target.set(Focus{target});
    auto reply = std::make_shared<WaitReply>();
    const auto start = Clock::now();
    // Arguments are JSON, e.g. {"id":500}; the clock started just before this call.
    dispatch_invoke(app, CommandInvoke{"paste_clip", "{\"id\":" + std::to_string(id) + "}", "main", reply});
    // A rejected paste ends the whole program with status 1.
    if (!reply->wait()) std::exit(1);
    // Milliseconds from the dispatch to the last keystroke batch.
    ms.push_back(std::chrono::duration<double, std::milli>(input.sent_at() - start).count());
  }
  return ms;
}

void print(const char* where, std::uint64_t count, const Figures& f) {
  std::printf("%-7s %6llu clips: paste_clip to keystrokes median %6.1f ms (min %6.1f, max %6.1f)\n", where,
              static_cast<unsigned long long>(count), f.median, f.min, f.max);
  // Flushing makes each result line appear at once even when stdout is a pipe or file.
  std::fflush(stdout);
}

void run(const char* where, platform::Platform p, TimedInput& input, platform::WindowHandle target,
         std::uint64_t count, int runs) {
  const fs::path dir = fs::temp_directory_path() / ("tessary-paste-bench-" + std::to_string(::getpid()));
  {
    // The App and state live in this block so their destructors release the database and files
    // before the folder is removed.
    App app(std::make_shared<FakeHost>(), p);
    auto state = make_state(dir, count);
    app.manage(state);
    app.manage(std::make_shared<PendingUpdate>());
    print(where, count, summarise(measure(app, *state, input, target, runs, count)));
  }
  fs::remove_all(dir);
}

void run_memory(std::uint64_t count, int runs) {
  // The fake backend gets a real sleeper, so its pauses take wall time and count in the figures.
  platform::FakeBackend fake;
  platform::SystemSleeper sleeper;
  TimedInput input(fake.input);
  platform::Platform p = fake.platform();
  p.sleeper = &sleeper;
  p.input = &input;
  // An arbitrary handle for a fake window, activated so the fake reports it in front.
  constexpr platform::WindowHandle kTarget = 4242;
  fake.windows.add_window({kTarget, u"Gedit", u"notes", 77, 78, false});
  fake.windows.activate(kTarget);
  run("memory", p, input, kTarget, count, runs);
}

// A Tk entry field with focus. It prints "ready" once built, and its class name "Tessarybench" is
// what run_x11 looks for.
constexpr const char* kTkField = R"(
import tkinter
root = tkinter.Tk(className="Tessarybench")
field = tkinter.Entry(root)
field.pack()
field.focus_set()
print("ready", flush=True)
root.mainloop()
)";

void run_x11(const std::vector<std::uint64_t>& counts, int runs) {
  // Without an X backend this prints why and measures nothing on X.
  auto backend = x11::LinuxBackend::create();
  if (!backend) {
    std::printf("x11: %s\n", backend.error().c_str());
    return;
  }
  platform::Platform p = (*backend)->platform();
  // The backend's input is wrapped so keystroke times are recorded; p.input is repointed at the
  // wrapper.
  TimedInput input(*p.input);
  p.input = &input;
  auto tk = testing::ChildProcess::start({"python3", "-c", kTkField});
  // Waits up to 15 s for the Tk program to print "ready".
  if (!tk || !tk->read_until("ready", std::chrono::seconds(15))) {
    std::printf("x11: the Tk target did not start\n");
    return;
  }
  platform::WindowHandle target = 0;
  // Polls the foreground window up to 300 times, 20 ms apart (about 6 s), until it has the Tk
  // class name.
  for (int i = 0; i < 300 && target == 0; ++i) {
    const platform::WindowHandle front = p.windows->foreground_window();
    if (front != 0 && p.windows->class_name(front) == u"Tessarybench") target = front;
    if (target == 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (target == 0) {
    std::printf("x11: the Tk target never came to the front\n");
    return;
  }
  // Both clip counts reuse the same Tk window as target.
  for (std::uint64_t count : counts) run("x11", p, input, target, count, runs);
}

}  // namespace
}  // namespace tessary

// 30 pastes per count: first both counts in memory, then on X only when a display is present.
int main() {
  constexpr int kRuns = 30;
  const std::vector<std::uint64_t> counts = {1'000, 10'000};
  for (std::uint64_t count : counts) tessary::run_memory(count, kRuns);
  if (tessary::testing::has_display()) {
    tessary::run_x11(counts, kRuns);
  } else {
    std::printf("x11: no display, skipped\n");
  }
  return 0;
}
