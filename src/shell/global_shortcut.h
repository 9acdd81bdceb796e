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

  // Runs `fn` on the calling thread with every grab let go (on the UI
  // thread, and synced, so X requests that `fn` makes on another connection
  // come after it), then takes the grabs back. Keys synthesised by `fn` then
  // reach the focused window instead of this program's grab.
  void pass_through(const std::function<void()>& fn);

  // Called by the X event filter. A held key repeats: with detectable
  // auto-repeat as presses only, else as a release and a press with the same
  // time; either way only the first press is reported.
  bool handle_key(unsigned keycode, unsigned state, bool pressed, unsigned long time);

 private:
  struct Grab {
    std::string text;
    Accelerator accelerator;
    unsigned keycode = 0;
    unsigned mask = 0;
  };
  Status register_now(const std::string& accelerator);
  // False when another client holds the combination.
  bool grab(const Grab& grab);
  void ungrab(const Grab& grab);
  // Runs a read of the grabs on the UI thread (at once when already there).
  void on_ui_query(const std::function<void()>& fn);

  Handler handler_;
  std::vector<Grab> grabs_;  // UI thread only
  std::optional<Grab> down_;  // the shortcut pressed and not yet released
  struct Release {
    unsigned keycode = 0;
    unsigned long time = 0;
  };
  std::optional<Release> released_;  // the shortcut's last release, which a repeat may follow
  bool filter_installed_ = false;
};

}  // namespace tessary::shell
