#pragma once
// The running application: its configuration, windows, managed state, events,
// and the services the builder registered. Everything here may be called from
// any thread unless it says otherwise.

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/emitter.h"
#include "base/result.h"
#include "shell/app_config.h"
#include "shell/main_thread.h"
#include "shell/managed_state.h"
#include "shell/types.h"
#include "shell/window.h"

namespace tessary::shell {

struct AppImpl;
class GlobalShortcuts;
class LoginItem;
class Tray;
struct TrayConfig;

class App {
 public:
  explicit App(std::unique_ptr<AppImpl> impl);
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  const AppConfig& config() const;

  std::optional<Window> get_window(std::string_view label) const;
  std::vector<Window> windows() const;
  // Creates a window at run time. Fails with "a window with label `{}` already
  // exists" for a label in use. From another thread it waits for the UI thread.
  Result<Window> create_window(WindowConfig config);

  // Events: `payload_json` must be one JSON value. Pages that are not loaded
  // yet miss the event.
  void emit(std::string_view event, std::string payload_json);
  void emit_to(std::string_view label, std::string_view event, std::string payload_json);
  // An Emitter that emits to every page, for code that must not know the shell.
  std::shared_ptr<Emitter> emitter();

  template <typename T>
  bool manage(std::shared_ptr<T> value) {
    return managed().manage<T>(std::move(value));
  }
  template <typename T>
  std::shared_ptr<T> state() const {
    return managed().get<T>();
  }

  void run_on_main_thread(std::function<void()> fn) { shell::run_on_main_thread(std::move(fn)); }
  bool run_on_main_thread_and_wait(std::function<void()> fn, std::chrono::milliseconds timeout) {
    return shell::run_on_main_thread_and_wait(std::move(fn), timeout);
  }

  // Ends the event loop; `run` returns `code`.
  void exit(int code);
  // Replaces the process with a fresh start of the same program and arguments.
  [[noreturn]] void restart();

  // Global shortcuts, added at run time (UI thread). Fails when added twice.
  using ShortcutHandler = std::function<void(App&, const std::string& shortcut, ShortcutState)>;
  Status add_global_shortcuts(ShortcutHandler handler);
  // Null until add_global_shortcuts succeeded.
  GlobalShortcuts* global_shortcuts();

  // The tray icon; kept for the life of the application (UI thread).
  Status build_tray(TrayConfig config);
  Tray* tray();

  // Null unless the builder registered the login-item service.
  LoginItem* login_item();

  // Started in a Wayland session, so on XWayland: the key grab sees keys
  // only while an X11 window has the focus, and synthesised keys reach only
  // X11 windows.
  bool wayland_session() const;

  // The link opener: http, https, mailto and tel addresses open with the
  // system's handler; others fail with "Not allowed to open url <url>".
  Status open_url(std::string_view url);

  // Runs the event loop until exit; returns the exit code (UI thread). On
  // the loop's first turn the configured windows are created and the setup
  // hook runs; a setup error is a fatal stop naming it. SIGTERM, SIGINT and
  // SIGHUP end the loop with code 0 while it runs.
  int run();
  // Schedules that first turn without running the loop, for callers that
  // drive the GLib main context themselves (tests). `run` calls it.
  void start();

  AppImpl& impl() { return *impl_; }

 private:
  ManagedState& managed() const;
  std::unique_ptr<AppImpl> impl_;
};

}  // namespace tessary::shell
