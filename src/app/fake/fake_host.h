#pragma once
// The shell, faked for tests: windows that record what was done to them,
// events kept in order, a UI thread that runs posted work at once (or holds
// it until the test drains it), shortcuts, login item, tray and exit.

#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/app_host.h"
#include "app/fake/fake_window.h"

namespace tessary {

struct EmittedEvent {
  std::string name;
  std::string payload;  // JSON
  bool operator==(const EmittedEvent&) const = default;
};

class RecordingEmitter final : public Emitter {
 public:
  void emit(std::string_view event, std::string payload_json) override;
  std::vector<EmittedEvent> events();
  std::vector<std::string> names();
  void clear();

 private:
  std::mutex mu_;
  std::vector<EmittedEvent> events_;
};

class FakeHost final : public AppHost {
 public:
  FakeHost();

  std::shared_ptr<AppWindow> window(std::string_view label) override;
  Result<std::shared_ptr<AppWindow>> create_window(const NewWindow& spec) override;
  std::shared_ptr<Emitter> emitter() override { return emitter_; }
  void run_on_main_thread(std::function<void()> fn) override;
  void exit(int code) override;
  Status add_global_shortcuts(ShortcutHandler handler) override;
  Status unregister_all_shortcuts() override;
  Status register_shortcut(const std::string& accelerator) override;
  void without_shortcuts(const std::function<void()>& fn) override;
  Result<bool> login_item_enabled() override;
  Status enable_login_item() override;
  Status disable_login_item() override;
  Status build_tray(TraySpec spec) override;
  Result<updater::Updater> updater() override;
  bool updates_configured() override { return updates_configured_; }
  void restart() override;
  bool wayland_session() override { return wayland_session_; }

  // Windows. The panel "main" exists (hidden) from the start.
  std::shared_ptr<FakeWindow> add_window(const std::string& label);
  void remove_window(const std::string& label);
  std::shared_ptr<FakeWindow> fake_window(const std::string& label);
  std::vector<NewWindow> created_windows();
  void fail_window_creation(std::optional<std::string> error);

  RecordingEmitter& events() { return *emitter_; }

  // The UI thread. While held, posted work waits for `drain`; with
  // `drop_posts` it is destroyed unrun, as when the loop is gone.
  void hold_main_thread(bool hold);
  void drop_posts(bool drop);
  std::size_t drain();

  std::optional<int> exit_code();

  // Shortcuts: combinations another client holds fail to register.
  void hold_elsewhere(const std::string& accelerator);
  void fail_adding_shortcuts(bool fail);
  void fail_unregistering(std::optional<std::string> error);
  bool shortcuts_added();
  std::vector<std::string> registered_shortcuts();
  // Delivers a key event of the registered shortcut to the handler.
  void press_shortcut(ShortcutState state);
  // Inside without_shortcuts().
  bool shortcuts_let_go();

  // Login item.
  void set_login_item(std::optional<bool> enabled);  // nullopt: the query fails
  void fail_login_switch(std::optional<std::string> error);
  std::optional<bool> login_item();

  // Tray.
  void fail_tray(bool fail);
  std::optional<TraySpec> tray();
  void click_tray_item(const std::string& id);

  int restarts();

  void set_wayland_session(bool on) { wayland_session_ = on; }
  void set_updates_configured(bool on) { updates_configured_ = on; }

 private:
  std::shared_ptr<RecordingEmitter> emitter_ = std::make_shared<RecordingEmitter>();
  std::mutex mu_;
  std::map<std::string, std::shared_ptr<FakeWindow>, std::less<>> windows_;
  std::vector<NewWindow> created_;
  std::optional<std::string> creation_error_;
  bool hold_ = false;
  bool drop_ = false;
  std::deque<std::function<void()>> posted_;
  std::optional<int> exit_code_;
  std::optional<ShortcutHandler> shortcut_handler_;
  bool fail_adding_ = false;
  std::optional<std::string> unregister_error_;
  std::set<std::string> held_elsewhere_;
  std::vector<std::string> registered_;
  bool let_go_ = false;
  std::optional<bool> login_item_ = false;
  std::optional<std::string> login_switch_error_;
  bool fail_tray_ = false;
  std::optional<TraySpec> tray_;
  int restarts_ = 0;
  std::atomic<bool> wayland_session_{false};
  std::atomic<bool> updates_configured_{true};
};

}  // namespace tessary
