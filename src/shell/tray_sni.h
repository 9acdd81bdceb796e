#pragma once
// The tray icon as a StatusNotifierItem on the session bus, with its menu
// exported over com.canonical.dbusmenu: what KDE Plasma, GNOME's indicator
// extension and most Wayland panels show. A panel runs the watcher
// org.kde.StatusNotifierWatcher; the item registers with it whenever it
// appears and reports whether a watcher holds it, so that the XEmbed icon
// can stand in while none does.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "shell/tray.h"

namespace tessary::shell {

// One menu entry as dbusmenu describes it (pure data, for the exported layout).
struct DbusMenuEntry {
  std::int32_t id;  // 1-based; 0 is the root
  bool separator;
  std::string label;  // underscores doubled: dbusmenu reads "_" as a mnemonic
  bool enabled;
  // Modifier names ("Control", "Alt", "Shift", "Super") then the key name;
  // empty without an accelerator or when it does not parse.
  std::vector<std::string> shortcut;
};
std::vector<DbusMenuEntry> dbusmenu_entries(const std::vector<TrayMenuItem>& menu);

// RGBA rows to the ARGB32 pixmap (network byte order) that items carry.
std::vector<std::uint8_t> argb_pixmap(const std::uint8_t* rgba, int width, int height, int stride);

// Whether the session has a bus to reach, without starting one: GLib would
// otherwise launch a bus of its own for the X display.
bool session_bus_configured();

class StatusNotifierItem {
 public:
  struct Hooks {
    std::function<void(const std::string& item_id)> on_item;  // a menu item was clicked
    std::function<void()> on_popup;  // a panel without menus asks for the menu
    std::function<void(bool held)> on_held;  // a watcher holds the item, or none does
  };
  struct Icon {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> argb;
  };

  // Connects to the session bus and registers with the watcher as soon as
  // one is there; reports through `hooks` on the UI thread.
  StatusNotifierItem(const TrayConfig& config, Icon icon, Hooks hooks);
  ~StatusNotifierItem();
  StatusNotifierItem(const StatusNotifierItem&) = delete;
  StatusNotifierItem& operator=(const StatusNotifierItem&) = delete;

  bool held() const { return held_; }

  struct Bus;

 private:
  friend struct Bus;
  const TrayConfig& config_;
  Icon icon_;
  Hooks hooks_;
  std::vector<DbusMenuEntry> entries_;
  bool held_ = false;
  Bus* bus_;
};

}  // namespace tessary::shell
