#pragma once
// The application handle that the program's parts share: the managed state,
// the page emitter, the platform services, the shell (windows, UI thread,
// shortcut, login item, tray, updater) and the shared task runtime. One
// exists per process; tests build one over the fake platform and FakeHost.
// Everything here may be called from any thread.

#include <memory>
#include <mutex>
#include <string_view>

#include "base/emitter.h"
#include "app/app_host.h"
#include "state/app_state.h"
#include "app/pending_update.h"
#include "app/task_runtime.h"
#include "app/update/update_services.h"
#include "platform/platform.h"

namespace tessary {

inline constexpr std::string_view kPanelLabel = "main";
inline constexpr std::string_view kSettingsLabel = "settings";

class App {
 public:
  App(std::shared_ptr<AppHost> host, platform::Platform platform);
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  AppHost& host() { return *host_; }
  const platform::Platform& platform() const { return platform_; }
  Emitter& emitter() { return *emitter_; }
  const std::shared_ptr<Emitter>& shared_emitter() const { return emitter_; }

  // Managed state: registered once by the setup sequence. A second
  // registration is refused (false) and the first value stays.
  bool manage(std::shared_ptr<AppState> state);
  bool manage(std::shared_ptr<PendingUpdate> pending);
  // The registered records; asking before registration is a fatal stop.
  AppState& state();
  PendingUpdate& pending_update();
  std::shared_ptr<PendingUpdate> shared_pending_update();
  // nullptr before registration (window events can come that early).
  std::shared_ptr<AppState> try_state();

  // The window with this label, nullptr when there is none.
  std::shared_ptr<AppWindow> window(std::string_view label) { return host_->window(label); }
  void run_on_main_thread(std::function<void()> fn) { host_->run_on_main_thread(std::move(fn)); }

  // Created on first use, lives as long as the handle.
  TaskRuntime& runtime();

  // What the update check and `restart_app` work with.
  UpdateServices update_services();

 private:
  std::shared_ptr<AppHost> host_;
  platform::Platform platform_;
  std::shared_ptr<Emitter> emitter_;

  std::mutex mu_;
  std::shared_ptr<AppState> state_;
  std::shared_ptr<PendingUpdate> pending_;
  std::once_flag runtime_once_;
  std::unique_ptr<TaskRuntime> runtime_;
};

}  // namespace tessary
