#pragma once
// The notification-area icon with its menu (XEmbed system tray). With no tray
// host running the program carries on; the icon appears when a host starts.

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
};

class Tray {
 public:
  static Result<std::unique_ptr<Tray>> create(TrayConfig config);
  ~Tray();
  Tray(const Tray&) = delete;
  Tray& operator=(const Tray&) = delete;

  bool is_embedded() const;
  const std::string& id() const { return config_.id; }
  // Activates a menu item as a click would (UI thread).
  void activate(const std::string& item_id);

 private:
  explicit Tray(TrayConfig config) : config_(std::move(config)) {}
  TrayConfig config_;
  void* icon_ = nullptr;  // GtkStatusIcon*
  void* menu_ = nullptr;  // GtkMenu*
};

}  // namespace tessary::shell
