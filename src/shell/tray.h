#pragma once
// The notification-area icon with its menu: a StatusNotifierItem while a
// watcher on the session bus holds it, else the XEmbed status icon. With no
// tray host running the program carries on, says so through `on_no_host`,
// and the icon appears when a host starts.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/result.h"

namespace tessary::shell {

struct TrayMenuItem {
  std::string id;  // empty for a separator
  std::string text;
  std::optional<std::string> accelerator;  // shown beside the item; unparsable ones are left out
  bool enabled = true;
  static TrayMenuItem separator() { return {}; }
};

struct TrayConfig {
  std::string id;
  std::vector<std::uint8_t> icon_png;
  std::string tooltip;
  std::vector<TrayMenuItem> menu;
  bool menu_on_left_click = true;
  std::function<void(const std::string& item_id)> on_menu;
  // No tray host shows the icon: no watcher holds the item and no XEmbed
  // manager runs. Called on the UI thread once at start when there is none,
  // and again each time one that was there goes away.
  std::function<void()> on_no_host;
};

class StatusNotifierItem;

class Tray {
 public:
  static Result<std::unique_ptr<Tray>> create(TrayConfig config);
  ~Tray();
  Tray(const Tray&) = delete;
  Tray& operator=(const Tray&) = delete;

  // Shown by a host: held by a watcher, or the XEmbed icon embedded.
  bool is_embedded() const;
  // The StatusNotifierItem is held by a watcher (the XEmbed icon is gone).
  bool held_by_watcher() const;
  const std::string& id() const { return config_.id; }
  // Activates a menu item as a click would (UI thread).
  void activate(const std::string& item_id);

 private:
  explicit Tray(TrayConfig config);
  void show_status_icon();
  void drop_status_icon();
  // Looks again whether a host is there; tells `on_no_host` when it went.
  void host_changed();

  TrayConfig config_;
  void* pixbuf_ = nullptr;  // GdkPixbuf*
  void* icon_ = nullptr;    // GtkStatusIcon*, while no watcher holds the item
  void* menu_ = nullptr;    // GtkMenu*
  std::unique_ptr<StatusNotifierItem> item_;
  std::optional<bool> host_;  // unknown until the first look
};

}  // namespace tessary::shell
