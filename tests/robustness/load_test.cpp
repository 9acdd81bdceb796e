// Load: 100 clipboard changes a second for a minute against a full history of
// 10,000 clips, with the watcher ticking and a panel reading and searching the
// history all along. A watchdog ends the run as failed when any tick or panel
// call waits for over 2 s (a deadlock, or one stalled behind another's lock)
// or lasts for over 30 s however loaded the machine is, and resident memory
// must stay flat after the warm-up. The run's figures are printed.
//
// TESSARY_LOAD_SECONDS changes the length of the run (60 by default).

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>

#include "base/text.h"
#include "capture/capture_context.h"
#include "capture/clipboard_watcher.h"
#include "clipboard/imaging_codec.h"
#include "formats/utf16_bytes.h"
#include "history/store.h"
#include "platform/fake/fake_platform.h"
#include "state/app_state.h"

namespace tessary {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr std::uint64_t kHistory = 10'000;
constexpr auto kStall = 2s;
constexpr auto kStuck = 30s;

long resident_kib() {
  long pages = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

// The page's side of "clipboard-updated": the whole list as JSON, every time.
class CountingEmitter final : public Emitter {
 public:
  void emit(std::string_view, std::string payload_json) override {
    events.fetch_add(1);
    bytes.fetch_add(payload_json.size());
  }
  std::atomic<std::uint64_t> events{0};
  std::atomic<std::uint64_t> bytes{0};
};

// What the scheduler has counted for one thread since it started: time on a
// CPU and time runnable but waiting for one. None when the kernel does not
// say (no /proc/<pid>/task/<tid>/schedstat).
struct CpuAccount {
  std::chrono::nanoseconds on_cpu{0};
  std::chrono::nanoseconds waiting_for_cpu{0};
};

std::optional<CpuAccount> cpu_account(pid_t thread) {
  std::optional<CpuAccount> account;
  const std::string path = "/proc/self/task/" + std::to_string(thread) + "/schedstat";
  if (FILE* f = std::fopen(path.c_str(), "r")) {
    unsigned long long on_cpu = 0, waiting = 0;
    if (std::fscanf(f, "%llu %llu", &on_cpu, &waiting) == 2) {
      account = CpuAccount{std::chrono::nanoseconds(on_cpu), std::chrono::nanoseconds(waiting)};
    }
    std::fclose(f);
  }
  return account;
}

long long ms(Clock::duration d) { return std::chrono::duration_cast<std::chrono::milliseconds>(d).count(); }

// One kind of work whose every run the watchdog times. A stuck run is one
// that waits (on a lock, a sleep, the disk) rather than works: a loaded
// machine makes every run long, but only the wait between CPU slices longer,
// so a run is stuck when its time off the CPU, not waiting for one, passes
// the bound. A run that never ends however busy it is meets a wall-clock
// bound far above any load.
class Timed {
 public:
  explicit Timed(const char* name) : name_(name) {}
  template <typename F>
  void run(F&& work) {
    const pid_t self = ::gettid();
    const auto start = Clock::now();
    {
      std::lock_guard<std::mutex> g(mu_);
      running_ = Run{self, start, cpu_account(self)};
    }
    work();
    const auto took = Clock::now() - start;
    std::optional<Clock::duration> waited;
    {
      std::lock_guard<std::mutex> g(mu_);
      waited = waited_so_far(*running_, Clock::now());
      running_.reset();
    }
    runs_.fetch_add(1);
    longest_ = std::max(longest_, took);
    if (waited) longest_wait_ = std::max(longest_wait_, *waited);
  }
  // Ends the process when the run going on has waited for longer than
  // `waiting`, or lasted longer than `lasting` whatever it did.
  void check(Clock::duration waiting, Clock::duration lasting) {
    std::lock_guard<std::mutex> g(mu_);
    if (!running_) return;
    const auto now = Clock::now();
    const std::optional<Clock::duration> waited = waited_so_far(*running_, now);
    if (waited && *waited > waiting) {
      std::fprintf(stderr, "watchdog: one %s has waited off the CPU for over %lld ms (%lld ms since it started)\n",
                   name_, ms(waiting), ms(now - running_->start));
      std::abort();
    }
    if (now - running_->start > lasting) {
      std::fprintf(stderr, "watchdog: one %s has been running for over %lld ms\n", name_, ms(lasting));
      std::abort();
    }
  }
  const char* name() const { return name_; }
  std::uint64_t runs() const { return runs_.load(); }
  // Read once the threads are joined.
  double longest_ms() const { return static_cast<double>(ms(longest_)); }
  double longest_wait_ms() const { return static_cast<double>(ms(longest_wait_)); }

 private:
  struct Run {
    pid_t thread;
    Clock::time_point start;
    std::optional<CpuAccount> at_start;
  };
  // The run's time so far that was neither on a CPU nor waiting for one.
  // A wait for a CPU still going on is counted only once it ends: at most a
  // few time slices.
  static std::optional<Clock::duration> waited_so_far(const Run& run, Clock::time_point now) {
    if (!run.at_start) return std::nullopt;
    const std::optional<CpuAccount> account = cpu_account(run.thread);
    if (!account) return std::nullopt;
    const auto busy = (account->on_cpu - run.at_start->on_cpu) + (account->waiting_for_cpu - run.at_start->waiting_for_cpu);
    return std::max(Clock::duration::zero(), std::chrono::duration_cast<Clock::duration>(now - run.start - busy));
  }

  const char* name_;
  std::mutex mu_;
  std::optional<Run> running_;
  std::atomic<std::uint64_t> runs_{0};
  Clock::duration longest_{0};
  Clock::duration longest_wait_{0};
};

void name_thread(const char* name) { pthread_setname_np(pthread_self(), name); }

TEST(Load, HundredChangesASecondOnAFullHistoryWithThePanelSearching) {
  const char* env = std::getenv("TESSARY_LOAD_SECONDS");
  const int seconds = env != nullptr ? std::max(5, std::atoi(env)) : 60;
  const auto warm_up = std::chrono::seconds(std::max(2, seconds / 4));

  const fs::path dir = fs::path(::testing::TempDir()) / ("load-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "images");
  fs::create_directories(dir / "icons");
  // The full history is written in one go, then loaded the way start-up does.
  auto db = Database::open(dir / "history.sqlite");
  ASSERT_TRUE(db.ok()) << db.error();
  ASSERT_TRUE(init_history_schema(*db).ok());
  {
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open((dir / "history.sqlite").c_str(), &raw), SQLITE_OK);
    const std::string fill =
        "INSERT INTO clips (id, kind, text, copied_at) "
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(kHistory - 1) + ") "
        "SELECT i + 1, 'text', 'history entry ' || i || ' ' || substr(hex(zeroblob(100)), 1, i % 200), "
        "1700000000000 + i FROM n";
    EXPECT_EQ(sqlite3_exec(raw, fill.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(raw);
    sqlite3_close(raw);
  }
  auto clips = load_history(*db, kHistory);
  ASSERT_TRUE(clips.ok()) << clips.error();
  ASSERT_EQ(clips->size(), kHistory);
  auto next = read_next_id(*db);
  ASSERT_TRUE(next.ok()) << next.error();
  auto store = std::make_unique<HistoryStore>(std::move(*clips), std::move(*db), dir / "images", dir / "icons", *next);
  Settings settings;
  settings.history_limit = kHistory;
  AppState state(std::move(store), settings, dir / "settings.json", nullptr);

  platform::FakeBackend backend;
  backend.windows.set_current(1000, 1001);
  backend.windows.add_window({42, u"Editor", u"notes", 500, 501, false});
  backend.processes.add_process(500, u"/usr/bin/gedit");
  backend.windows.activate(42);
  CountingEmitter emitter;
  CaptureContext context{state, emitter, backend.platform(), imaging_codec(),
                         [](std::uint64_t, std::string) {}, [](fs::path, std::uint64_t) {},
                         [](std::function<void()>) {}, {}, {}};
  ClipboardWatcher watcher(context);

  if (!cpu_account(::gettid())) {
    std::printf("load: the kernel keeps no account of threads' CPU time; only the %lld s bound applies\n",
                static_cast<long long>(kStuck.count()));
  }
  Timed tick("watcher tick");
  Timed panel_call("panel call");
  std::atomic<bool> stop{false};
  std::atomic<std::uint64_t> copies{0};

  std::thread copier([&] {
    name_thread("load-copier");
    auto next = Clock::now();
    for (std::uint64_t n = 0; !stop.load(); ++n) {
      std::vector<std::uint8_t> bytes;
      append_utf16le(bytes, utf8_to_utf16("load copy " + std::to_string(n)));
      bytes.insert(bytes.end(), {0, 0});
      backend.clipboard.copy_from_other_app({{platform::kFormatUnicodeText, bytes}});
      copies.fetch_add(1);
      next += 10ms;
      std::this_thread::sleep_until(next);
    }
  });
  std::thread ticker([&] {
    name_thread("load-watcher");
    while (!stop.load()) {
      std::this_thread::sleep_for(kClipboardTick);
      tick.run([&] { watcher.tick(); });
    }
  });
  // The open panel: the list as the page gets it, a clip's text, and a
  // search through the list as the page does it on every keystroke.
  std::thread panel([&] {
    name_thread("load-panel");
    std::mt19937 rng(7);
    std::size_t found = 0;
    while (!stop.load()) {
      panel_call.run([&] {
        const std::string json = serialize_clips(history_view(*state.store));
        found += json.size() > 0;
      });
      for (const char* query : {"l", "lo", "loa", "load copy 1", "entry 99"}) {
        panel_call.run([&] {
          const std::vector<Clip> list = state.store->history.snapshot();
          found += static_cast<std::size_t>(std::count_if(list.begin(), list.end(), [&](const Clip& c) {
            return c.text.find(query) != std::string::npos;
          }));
        });
        panel_call.run([&] { (void)find_clip(*state.store, rng() % (kHistory + 200)); });
        std::this_thread::sleep_for(50ms);
      }
    }
    EXPECT_GT(found, 0u);
  });

  const auto start = Clock::now();
  long warm_rss = 0, top_rss = 0;
  while (Clock::now() - start < std::chrono::seconds(seconds)) {
    std::this_thread::sleep_for(100ms);
    tick.check(kStall, kStuck);
    panel_call.check(kStall, kStuck);
    if (Clock::now() - start >= warm_up) {
      const long rss = resident_kib();
      if (warm_rss == 0) warm_rss = rss;
      top_rss = std::max(top_rss, rss);
    }
  }
  stop.store(true);
  // A thread stuck past the end still meets the watchdog.
  const auto end = Clock::now();
  std::atomic<bool> joined{false};
  std::thread guard([&] {
    while (!joined.load()) {
      std::this_thread::sleep_for(100ms);
      tick.check(kStall, kStuck);
      panel_call.check(kStall, kStuck);
      if (Clock::now() - end > kStuck + kClipboardTick + 1s) {
        std::fprintf(stderr, "watchdog: the load threads did not end\n");
        std::abort();
      }
    }
  });
  copier.join();
  ticker.join();
  panel.join();
  joined.store(true);
  guard.join();

  const std::size_t kept = state.store->history.snapshot().size();
  std::printf("load: %d s, %llu copies, %llu ticks (longest %.0f ms, waiting %.0f ms), "
              "%llu panel calls (longest %.0f ms, waiting %.0f ms), "
              "%llu history events (%.1f MB of JSON), %zu clips kept, resident %ld -> %ld KiB after warm-up\n",
              seconds, static_cast<unsigned long long>(copies.load()), static_cast<unsigned long long>(tick.runs()),
              tick.longest_ms(), tick.longest_wait_ms(), static_cast<unsigned long long>(panel_call.runs()),
              panel_call.longest_ms(), panel_call.longest_wait_ms(),
              static_cast<unsigned long long>(emitter.events.load()), emitter.bytes.load() / 1e6, kept, warm_rss,
              top_rss);

  EXPECT_EQ(kept, kHistory);
  EXPECT_GT(emitter.events.load(), 0u);
  // Memory is checked only without AddressSanitizer, whose quarantine holds
  // freed memory on purpose.
#if !defined(__SANITIZE_ADDRESS__)
  EXPECT_LT(top_rss - warm_rss, 32 * 1024) << "resident memory grew after the warm-up";
#endif
  fs::remove_all(dir);
}

}  // namespace
}  // namespace tessary
