/*
 * Declares ShellHost, the AppHost that keeps a reference to the shell's App and forwards each host
 * call to it, so the App must outlive the host. The emitter, main-thread posting, exit, restart
 * and the Wayland check forward inline; the rest, which convert types or check that a service is
 * present, are in shell_host.cpp.
 */
#pragma once
// The program's view of the GTK shell.

#include <memory>

#include "app/app_host.h"
#include "shell/app.h"

namespace tessary {

class ShellHost final : public AppHost {
 public:
  explicit ShellHost(shell::App& app) : app_(app) {}

  std::shared_ptr<AppWindow> window(std::string_view label) override;
  Result<std::shared_ptr<AppWindow>> create_window(const NewWindow& spec) override;
  std::shared_ptr<Emitter> emitter() override { return app_.emitter(); }
  void run_on_main_thread(std::function<void()> fn) override { app_.run_on_main_thread(std::move(fn)); }
  void exit(int code) override { app_.exit(code); }
  Status add_global_shortcuts(ShortcutHandler handler) override;
  Status unregister_all_shortcuts() override;
  Status register_shortcut(const std::string& accelerator) override;
  void without_shortcuts(const std::function<void()>& fn) override;
  Result<bool> login_item_enabled() override;
  Status enable_login_item() override;
  Status disable_login_item() override;
  Status build_tray(TraySpec spec) override;
  Result<updater::Updater> updater() override;
  bool updates_configured() override;
  void restart() override { app_.restart(); }
  bool wayland_session() override { return app_.wayland_session(); }

 private:
  shell::App& app_;
};

}  // namespace tessary
