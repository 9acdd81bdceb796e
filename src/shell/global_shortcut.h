#pragma once
// System-wide shortcuts: X key grabs on the root window, one per lock-key
// variant (Caps Lock and Num Lock on or off). Registration runs on the UI
// thread; from other threads it is posted there and awaited.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "shell/accelerator.h"
#include "shell/types.h"

namespace tessary::shell {

class GlobalShortcuts {
 public:
  using Handler = std::function<void(const std::string& shortcut, ShortcutState)>;

  explicit GlobalShortcuts(Handler handler);
  ~GlobalShortcuts();
  GlobalShortcuts(const GlobalShortcuts&) = delete;
  GlobalShortcuts& operator=(const GlobalShortcuts&) = delete;

  // Fails at once when the text does not parse or another client holds the
  // combination; nothing stays grabbed then.
  Status register_shortcut(const std::string& accelerator);
  Status unregister(const std::string& accelerator);
  Status unregister_all();
  bool is_registered(const std::string& accelerator) const;
  std::vector<std::string> registered() const;

  // Called by the X event filter.
  bool handle_key(unsigned keycode, unsigned state, bool pressed);

 private:
  struct Grab {
    std::string text;
    Accelerator accelerator;
    unsigned keycode = 0;
    unsigned mask = 0;
  };
  Status register_now(const std::string& accelerator);
  void ungrab(const Grab& grab);
  // Runs a read of the grabs on the UI thread (at once when already there).
  void on_ui_query(const std::function<void()>& fn);

  Handler handler_;
  std::vector<Grab> grabs_;  // UI thread only
  std::optional<Grab> down_;  // the shortcut pressed and not yet released
  bool filter_installed_ = false;
};

}  // namespace tessary::shell
