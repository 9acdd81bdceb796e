/*
 * Implements the program's host interface over the shell's App: shell windows are wrapped in
 * ShellWindow, window and tray specs and shortcut callbacks are copied field by field into the
 * shell's own types, and shortcut, login-item and updater calls go to the shell's services. A
 * missing global-shortcut service is a fatal stop when registering or unregistering, while
 * without_shortcuts then just runs its function; a missing login-item service is returned as an
 * error the caller can report.
 */
#include "app/entry/shell_host.h"

#include "app/app.h"
#include "app/entry/shell_window.h"
#include "base/fatal.h"
#include "shell/global_shortcut.h"
#include "shell/login_item.h"
#include "shell/tray.h"
#include "shell/updater/plugin.h"

namespace tessary {

std::shared_ptr<AppWindow> ShellHost::window(std::string_view label) {
  // No window with that label gives a null pointer rather than an error.
  auto w = app_.get_window(label);
  if (!w) return nullptr;
  return std::make_shared<ShellWindow>(std::move(*w));
}

Result<std::shared_ptr<AppWindow>> ShellHost::create_window(const NewWindow& spec) {
  shell::WindowConfig config;
  config.label = spec.label;
  config.url = spec.url;
  config.title = spec.title;
  config.width = spec.size.width;
  config.height = spec.size.height;
  config.resizable = spec.resizable;
  config.minimizable = spec.minimizable;
  config.maximizable = spec.maximizable;
  config.closable = spec.closable;
  config.theme = spec.theme;
  config.center = spec.center;
  auto w = app_.create_window(std::move(config));
  if (!w) return error(w.error());
  // The explicit shared_ptr<AppWindow> converts the ShellWindow pointer to the Result's value
  // type.
  return std::shared_ptr<AppWindow>(std::make_shared<ShellWindow>(std::move(*w)));
}

Status ShellHost::add_global_shortcuts(ShortcutHandler handler) {
  return app_.add_global_shortcuts(
      [handler = std::move(handler)](shell::App&, const std::string& shortcut, shell::ShortcutState state) {
        handler(shortcut, state == shell::ShortcutState::kPressed ? ShortcutState::kPressed
                                                                  : ShortcutState::kReleased);
      });
}

Status ShellHost::unregister_all_shortcuts() {
  auto* shortcuts = app_.global_shortcuts();
  if (!shortcuts) fatal_stop("the global-shortcut service is not added");
  return shortcuts->unregister_all();
}

Status ShellHost::register_shortcut(const std::string& accelerator) {
  auto* shortcuts = app_.global_shortcuts();
  if (!shortcuts) fatal_stop("the global-shortcut service is not added");
  return shortcuts->register_shortcut(accelerator);
}

void ShellHost::without_shortcuts(const std::function<void()>& fn) {
  auto* shortcuts = app_.global_shortcuts();
  // Without the shortcut service fn still runs, directly; otherwise the service's pass_through
  // runs it.
  if (!shortcuts) {
    fn();
    return;
  }
  shortcuts->pass_through(fn);
}

Result<bool> ShellHost::login_item_enabled() {
  auto* item = app_.login_item();
  // Unlike the shortcut calls, a missing login-item service is an ordinary error, which
  // update_settings passes on to the page.
  if (!item) return error("the login-item service is not registered");
  return item->is_enabled();
}

Status ShellHost::enable_login_item() {
  auto* item = app_.login_item();
  if (!item) return error("the login-item service is not registered");
  return item->enable();
}

Status ShellHost::disable_login_item() {
  auto* item = app_.login_item();
  if (!item) return error("the login-item service is not registered");
  return item->disable();
}

Status ShellHost::build_tray(TraySpec spec) {
  shell::TrayConfig config;
  config.id = std::move(spec.id);
  config.icon_png = std::move(spec.icon_png);
  config.tooltip = std::move(spec.tooltip);
  // Items are moved one by one in their given order, so the menu lists them as the spec does.
  for (auto& item : spec.menu) {
    shell::TrayMenuItem m;
    m.id = std::move(item.id);
    m.text = std::move(item.text);
    m.accelerator = std::move(item.accelerator);
    config.menu.push_back(std::move(m));
  }
  config.menu_on_left_click = spec.menu_on_left_click;
  config.on_menu = std::move(spec.on_menu);
  return app_.build_tray(std::move(config));
}

Result<updater::Updater> ShellHost::updater() { return updater::updater_for(app_); }

bool ShellHost::updates_configured() { return updater::configured(app_); }

}  // namespace tessary
