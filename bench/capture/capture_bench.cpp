// The clipboard watcher's cost: one tick that finds a new copy (read, source
// application, masking, insert, trim, the history event) over a history of
// 1,000 and 10,000 clips, and an idle tick that finds nothing new, on the
// in-memory platform and, when a display is there, on the X11 one (a new
// copy owned by another client; idle with an application window in front,
// and with none).
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "capture/capture_context.h"
#include "capture/clipboard_watcher.h"
#include "clipboard/imaging_codec.h"
#include "formats/utf16_bytes.h"
#include "history/store.h"
#include "platform/fake/fake_platform.h"
#include "platform/linux/linux_backend.h"
// Last: Xlib's macros clash with ordinary C++.
#include "platform/linux/xlib.h"

namespace tessary {
namespace {

namespace fs = std::filesystem;

class SizeEmitter : public Emitter {
 public:
  void emit(std::string_view, std::string payload) override { bytes += payload.size(); }
  std::size_t bytes = 0;
};

// A history of `count` text clips in a fresh database, and the watcher over it.
class Rig {
 public:
  Rig(std::uint64_t count, platform::Platform platform) {
    dir_ = fs::temp_directory_path() / ("tessary-capture-bench-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "images");
    fill(count);
    auto db = Database::open(dir_ / "history.sqlite");
    if (!db) std::abort();
    if (!init_history_schema(*db)) std::abort();
    auto clips = load_history(*db, count);
    auto next = read_next_id(*db);
    if (!clips || !next) std::abort();
    auto store = std::make_unique<HistoryStore>(std::move(*clips), std::move(*db), dir_ / "images", dir_ / "icons",
                                                *next);
    Settings settings;
    settings.history_limit = count;
    state_ = std::make_unique<AppState>(std::move(store), settings, dir_ / "settings.json", nullptr);
    context_ = std::make_unique<CaptureContext>(CaptureContext{*state_, emitter, platform, imaging_codec(),
                                                               [](std::uint64_t, std::string) {},
                                                               [](fs::path, std::uint64_t) {},
                                                               [](std::function<void()>) {}, {}, {}});
    watcher_ = std::make_unique<ClipboardWatcher>(*context_);
  }
  ~Rig() {
    watcher_.reset();
    context_.reset();
    state_.reset();
    fs::remove_all(dir_);
  }

  ClipboardWatcher& watcher() { return *watcher_; }
  std::size_t history_size() { return state_->store->history.with([](const auto& h) { return h.size(); }); }
  bool has_last_foreground() { return state_->last_foreground.with([](const auto& f) { return f.has_value(); }); }
  std::string newest_text() {
    auto list = state_->store->history.lock();
    return list->empty() ? std::string() : list->front().text;
  }
  SizeEmitter emitter;

 private:
  void fill(std::uint64_t count) {
    {
      auto db = Database::open(dir_ / "history.sqlite");
      if (!db || !init_history_schema(*db)) std::abort();
    }
    sqlite3* db = nullptr;
    sqlite3_open((dir_ / "history.sqlite").c_str(), &db);
    const std::string sql =
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < " + std::to_string(count) +
        ") INSERT INTO clips (id, kind, text, copied_at, source_app, source_bundle) "
        "SELECT i, 'text', 'An ordinary copied sentence of moderate length, number ' || i || '.', "
        "1700000000000 + i, 'Text Editor', 'gedit' FROM n";
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) std::abort();
    sqlite3_close(db);
  }

  fs::path dir_;
  std::unique_ptr<AppState> state_;
  std::unique_ptr<CaptureContext> context_;
  std::unique_ptr<ClipboardWatcher> watcher_;
};

std::vector<std::uint8_t> utf16_text(const std::string& text) {
  std::vector<std::uint8_t> bytes;
  std::u16string units(text.begin(), text.end());
  units.push_back(u'\0');
  append_utf16le(bytes, units);
  return bytes;
}

void set_up_desktop(platform::FakeBackend& backend) {
  backend.windows.set_current(1000, 1001);
  backend.windows.add_window({42, u"Editor", u"notes", 500, 501, false});
  backend.processes.add_process(500, u"/usr/bin/gedit");
  backend.windows.activate(42);
}

void BM_TickWithANewCopy(benchmark::State& state) {
  platform::FakeBackend backend;
  set_up_desktop(backend);
  Rig rig(static_cast<std::uint64_t>(state.range(0)), backend.platform());
  std::uint64_t n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    backend.clipboard.copy_from_other_app(
        {{platform::kFormatUnicodeText,
          utf16_text("Meeting notes " + std::to_string(n++) + ": send the report to ops@example.com by Friday")}});
    state.ResumeTiming();
    rig.watcher().tick();
  }
  if (rig.history_size() != static_cast<std::size_t>(state.range(0))) state.SkipWithError("history not trimmed");
  state.counters["event_KiB"] = static_cast<double>(rig.emitter.bytes) / 1024.0 / static_cast<double>(n);
}
BENCHMARK(BM_TickWithANewCopy)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_IdleTickFake(benchmark::State& state) {
  platform::FakeBackend backend;
  set_up_desktop(backend);
  Rig rig(1000, backend.platform());
  for (auto _ : state) rig.watcher().tick();
}
BENCHMARK(BM_IdleTickFake)->Unit(benchmark::kMicrosecond);

// An ordinary window of another process (its _NET_WM_PID is our parent's),
// put in front through the window manager, as while the user works in an
// editor.
class AppWindow {
 public:
  AppWindow() : display_(XOpenDisplay(nullptr)) {
    if (display_ == nullptr) return;
    window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 10, 10, 200, 100, 0, 0, 0);
    XClassHint hint{const_cast<char*>("editor"), const_cast<char*>("Editor")};
    XSetClassHint(display_, window_, &hint);
    long pid = ::getppid();
    XChangeProperty(display_, window_, XInternAtom(display_, "_NET_WM_PID", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<unsigned char*>(&pid), 1);
    XMapWindow(display_, window_);
    XSync(display_, False);
  }
  ~AppWindow() {
    if (display_ != nullptr) XCloseDisplay(display_);
  }
  platform::WindowHandle handle() const { return window_; }

 private:
  Display* display_;
  Window window_ = 0;
};

// Process CPU time, so the X11 clipboard's own thread counts too.
// Argument 0: nothing was put in front (on a fresh virtual desktop no
// active window is published yet); 1: an application window is in front.
void BM_IdleTickX11(benchmark::State& state) {
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || *display == '\0') {
    state.SkipWithError("no DISPLAY");
    return;
  }
  auto backend = x11::LinuxBackend::create();
  if (!backend) {
    state.SkipWithError(backend.error().c_str());
    return;
  }
  platform::Platform platform = (*backend)->platform();
  std::unique_ptr<AppWindow> app;
  if (state.range(0) == 1) {
    app = std::make_unique<AppWindow>();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (platform.windows->foreground_window() != app->handle()) {
      platform.windows->set_foreground(app->handle());
      if (std::chrono::steady_clock::now() > deadline) {
        state.SkipWithError("the window did not come to the front");
        return;
      }
    }
  }
  Rig rig(1000, platform);
  for (auto _ : state) rig.watcher().tick();
  if (app && !rig.has_last_foreground()) state.SkipWithError("the window in front was not tracked");
}
// A new copy on the X desktop: another client (a second connection of our
// own, with its own selection thread) owns the clipboard with a text, and
// the tick reads it from there, names the application in front, and stores
// it. Wall time, since the owner's answers are part of the wait.
void BM_TickWithANewCopyX11(benchmark::State& state) {
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || *display == '\0') {
    state.SkipWithError("no DISPLAY");
    return;
  }
  auto ours = x11::LinuxBackend::create();
  auto other = x11::LinuxBackend::create();
  if (!ours || !other) {
    state.SkipWithError("cannot reach the desktop");
    return;
  }
  platform::Platform platform = (*ours)->platform();
  platform::Clipboard& owner = *(*other)->platform().clipboard;
  AppWindow app;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (platform.windows->foreground_window() != app.handle()) {
    platform.windows->set_foreground(app.handle());
    if (std::chrono::steady_clock::now() > deadline) {
      state.SkipWithError("the window did not come to the front");
      return;
    }
  }
  Rig rig(static_cast<std::uint64_t>(state.range(0)), platform);
  std::uint64_t n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const std::uint64_t before = platform.clipboard->sequence_number();
    const auto text = utf16_text("Meeting notes " + std::to_string(n++) + ": send the report to ops@example.com");
    if (!owner.open() || !owner.empty() || !owner.set_data(platform::kFormatUnicodeText, text) || !owner.close()) {
      state.SkipWithError("the other client could not copy");
      return;
    }
    while (platform.clipboard->sequence_number() == before) std::this_thread::yield();
    state.ResumeTiming();
    rig.watcher().tick();
  }
  if (rig.history_size() != static_cast<std::size_t>(state.range(0))) state.SkipWithError("history not trimmed");
  if (rig.newest_text().rfind("Meeting notes", 0) != 0) state.SkipWithError("the copy was not stored");
}

BENCHMARK(BM_IdleTickX11)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();
BENCHMARK(BM_TickWithANewCopyX11)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace tessary

BENCHMARK_MAIN();
