#pragma once
// The program's view of the GTK shell.

#include <memory>
#include <optional>

#include "lib/app_host.h"
#include "shell/app.h"
#include "shell/builder.h"

namespace tessary {

// The updater's configuration, filled when the shell starts its "updater"
// service and read whenever the program asks for an updater.
struct UpdaterSlot {
  std::optional<updater::UpdaterConfig> config;
  std::string error = "the updater service did not start";
};

// The builder's "updater" service: reads its settings from the configuration.
shell::Plugin updater_plugin(std::shared_ptr<UpdaterSlot> slot);

class ShellHost final : public AppHost {
 public:
  ShellHost(shell::App& app, std::shared_ptr<UpdaterSlot> updater);

  std::shared_ptr<AppWindow> window(std::string_view label) override;
  Result<std::shared_ptr<AppWindow>> create_window(const NewWindow& spec) override;
  std::shared_ptr<Emitter> emitter() override { return app_.emitter(); }
  void run_on_main_thread(std::function<void()> fn) override { app_.run_on_main_thread(std::move(fn)); }
  void exit(int code) override { app_.exit(code); }
  Status add_global_shortcuts(ShortcutHandler handler) override;
  Status unregister_all_shortcuts() override;
  Status register_shortcut(const std::string& accelerator) override;
  Result<bool> login_item_enabled() override;
  Status enable_login_item() override;
  Status disable_login_item() override;
  Status build_tray(TraySpec spec) override;
  Result<updater::Updater> updater() override;
  void restart() override { app_.restart(); }

 private:
  shell::App& app_;
  std::shared_ptr<UpdaterSlot> updater_;
};

}  // namespace tessary
