#pragma once
// What the program needs from the application shell: its windows, the UI
// thread, exit, the global shortcut, the login item, the tray and the
// updater. The shell implements it in the program (app/entry/shell_host.h);
// tests use FakeHost (app/fake/fake_host.h).

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/emitter.h"
#include "base/result.h"
#include "app/app_window.h"
#include "shell/updater/updater.h"

namespace tessary {

// A window created at run time.
struct NewWindow {
  std::string label;
  std::string url;  // a page file of the program, with its fragment
  std::string title;
  WindowSize size;
  bool resizable = true;
  bool minimizable = true;
  bool maximizable = true;
  bool closable = true;
  std::optional<std::string> theme;  // "dark", "light"
  bool center = false;
};

struct TrayItem {
  std::string id;  // empty for a separator
  std::string text;
  std::optional<std::string> accelerator;
};

struct TraySpec {
  std::string id;
  std::vector<std::uint8_t> icon_png;
  std::string tooltip;
  std::vector<TrayItem> menu;
  bool menu_on_left_click = true;
  std::function<void(const std::string& item_id)> on_menu;
};

enum class ShortcutState { kPressed, kReleased };
using ShortcutHandler = std::function<void(const std::string& shortcut, ShortcutState)>;

class AppHost {
 public:
  virtual ~AppHost() = default;

  // nullptr when no window has that label.
  virtual std::shared_ptr<AppWindow> window(std::string_view label) = 0;
  // Fails when the label is taken or the window cannot be made.
  virtual Result<std::shared_ptr<AppWindow>> create_window(const NewWindow& spec) = 0;

  // Emits to every page.
  virtual std::shared_ptr<Emitter> emitter() = 0;

  // Runs `fn` at once on the UI thread, or posts it there from another
  // thread. A task that cannot be delivered is dropped (destroyed unrun).
  virtual void run_on_main_thread(std::function<void()> fn) = 0;
  // Asks the event loop to end with `code`.
  virtual void exit(int code) = 0;

  // The global-shortcut service, added once at run time (UI thread).
  virtual Status add_global_shortcuts(ShortcutHandler handler) = 0;
  virtual Status unregister_all_shortcuts() = 0;
  virtual Status register_shortcut(const std::string& accelerator) = 0;
  // Runs `fn` on the calling thread while the global shortcuts are let go,
  // so that keys synthesised meanwhile reach the focused window even when
  // they are the program's own shortcut. Not for the UI thread's own work:
  // the shortcuts are let go and taken back there.
  virtual void without_shortcuts(const std::function<void()>& fn) = 0;

  // Starting the program at sign-in.
  virtual Result<bool> login_item_enabled() = 0;
  virtual Status enable_login_item() = 0;
  virtual Status disable_login_item() = 0;

  // The tray icon, kept for the life of the application (UI thread).
  virtual Status build_tray(TraySpec spec) = 0;

  // The updater with the configured endpoint and key.
  virtual Result<updater::Updater> updater() = 0;
  // The build names an update endpoint and key; without them nothing checks.
  virtual bool updates_configured() = 0;
  // Starts the program afresh and ends this process.
  virtual void restart() = 0;

  // The desktop is a Wayland session that the program reaches through
  // XWayland.
  virtual bool wayland_session() = 0;
};

}  // namespace tessary
