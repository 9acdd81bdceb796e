// Load: 100 clipboard changes a second for a minute against a full history of
// 10,000 clips, with the watcher ticking and a panel reading and searching the
// history all along. A watchdog ends the run as failed when any tick or panel
// call takes over 2 s (a deadlock or a stall), and resident memory must stay
// flat after the warm-up. The run's figures are printed.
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
#include <random>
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

// One kind of work whose every run the watchdog times.
class Timed {
 public:
  explicit Timed(const char* name) : name_(name) {}
  template <typename F>
  void run(F&& work) {
    const auto start = Clock::now();
    started_ns_.store(start.time_since_epoch().count());
    work();
    started_ns_.store(0);
    const auto took = Clock::now() - start;
    runs_.fetch_add(1);
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(took).count();
    std::int64_t seen = longest_us_.load();
    while (us > seen && !longest_us_.compare_exchange_weak(seen, us)) {
    }
  }
  // Ends the process when one run has been going on for longer than `limit`.
  void check(Clock::duration limit) const {
    const auto started = started_ns_.load();
    if (started == 0) return;
    if (Clock::now().time_since_epoch() - Clock::duration(started) > limit) {
      std::fprintf(stderr, "watchdog: one %s has been running for over %lld ms\n", name_,
                   static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(limit).count()));
      std::abort();
    }
  }
  const char* name() const { return name_; }
  std::uint64_t runs() const { return runs_.load(); }
  double longest_ms() const { return static_cast<double>(longest_us_.load()) / 1000.0; }

 private:
  const char* name_;
  std::atomic<Clock::rep> started_ns_{0};
  std::atomic<std::uint64_t> runs_{0};
  std::atomic<std::int64_t> longest_us_{0};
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
    tick.check(kStall);
    panel_call.check(kStall);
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
      tick.check(kStall);
      panel_call.check(kStall);
      if (Clock::now() - end > kStall + kClipboardTick + 1s) {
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
  std::printf("load: %d s, %llu copies, %llu ticks (longest %.1f ms), %llu panel calls (longest %.1f ms), "
              "%llu history events (%.1f MB of JSON), %zu clips kept, resident %ld -> %ld KiB after warm-up\n",
              seconds, static_cast<unsigned long long>(copies.load()), static_cast<unsigned long long>(tick.runs()),
              tick.longest_ms(), static_cast<unsigned long long>(panel_call.runs()), panel_call.longest_ms(),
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
