/*
 * An in-memory AppHost and event recorder that stand in for the shell in tests: most calls lock
 * the object's one mutex, record what they were asked, and can be made to fail through setter
 * methods. Windows live in a label map seeded with "main"; posted main-thread work runs at once,
 * is queued while held until drain releases it, or is thrown away while dropping. Shortcut and
 * tray callbacks are stored and later fired by press_shortcut and click_tray_item outside the
 * lock, so a callback may call back into the host.
 */
#include "app/fake/fake_host.h"

namespace tessary {

// Recorded in call order under the lock, so events from several threads land whole and in one
// sequence.
void RecordingEmitter::emit(std::string_view event, std::string payload_json) {
  std::lock_guard<std::mutex> g(mu_);
  events_.push_back({std::string(event), std::move(payload_json)});
}

// Returns a copy, so the caller can read it while new events keep arriving.
std::vector<EmittedEvent> RecordingEmitter::events() {
  std::lock_guard<std::mutex> g(mu_);
  return events_;
}

std::vector<std::string> RecordingEmitter::names() {
  std::lock_guard<std::mutex> g(mu_);
  std::vector<std::string> out;
  for (const auto& e : events_) out.push_back(e.name);
  return out;
}

void RecordingEmitter::clear() {
  std::lock_guard<std::mutex> g(mu_);
  events_.clear();
}

// Starts with a "main" window, added as add_window does, so it is not counted in created_windows.
FakeHost::FakeHost() { add_window("main"); }

std::shared_ptr<AppWindow> FakeHost::window(std::string_view label) {
  std::lock_guard<std::mutex> g(mu_);
  auto it = windows_.find(label);
  // An unknown label gives null, as the shell-backed host does.
  if (it == windows_.end()) return nullptr;
  return it->second;
}

Result<std::shared_ptr<AppWindow>> FakeHost::create_window(const NewWindow& spec) {
  std::lock_guard<std::mutex> g(mu_);
  // A failure set by fail_window_creation wins over every other check; a duplicate label is
  // refused, so each label maps to one window.
  if (creation_error_) return error(*creation_error_);
  if (windows_.count(spec.label)) return error("a window with label `" + spec.label + "` already exists");
  auto w = std::make_shared<FakeWindow>(spec.label);
  // A created window starts visible, and its spec is kept for created_windows.
  w->set_visible(true);
  windows_[spec.label] = w;
  created_.push_back(spec);
  return std::shared_ptr<AppWindow>(w);
}

void FakeHost::run_on_main_thread(std::function<void()> fn) {
  {
    std::lock_guard<std::mutex> g(mu_);
    // Dropping is checked before holding, so with both set the work is discarded; otherwise fn
    // runs on the caller's thread after the lock is released, so it may call back into the host
    // without deadlocking on the mutex.
    if (drop_) return;
    if (hold_) {
      posted_.push_back(std::move(fn));
      return;
    }
  }
  fn();
}

void FakeHost::exit(int code) {
  std::lock_guard<std::mutex> g(mu_);
  // Only records the code; nothing stops.
  exit_code_ = code;
}

Status FakeHost::add_global_shortcuts(ShortcutHandler handler) {
  std::lock_guard<std::mutex> g(mu_);
  // Only one handler may be added: a second add fails and the first stays in place.
  if (fail_adding_) return error("the global-shortcut service cannot start");
  if (shortcut_handler_) return error("the global-shortcut service is already added");
  shortcut_handler_ = std::move(handler);
  return {};
}

Status FakeHost::unregister_all_shortcuts() {
  std::lock_guard<std::mutex> g(mu_);
  if (unregister_error_) return error(*unregister_error_);
  registered_.clear();
  return {};
}

Status FakeHost::register_shortcut(const std::string& accelerator) {
  std::lock_guard<std::mutex> g(mu_);
  // An accelerator marked by hold_elsewhere fails as a key grabbed by another client; otherwise it
  // is appended, so duplicates are kept and the last one registered is the one press_shortcut
  // fires.
  if (held_elsewhere_.count(accelerator)) return error("BadAccess: the key is grabbed by another client");
  registered_.push_back(accelerator);
  return {};
}

Result<bool> FakeHost::login_item_enabled() {
  std::lock_guard<std::mutex> g(mu_);
  // A login state set to nothing stands for one that cannot be read, and is returned as an error.
  if (!login_item_) return error("the autostart folder cannot be read");
  return *login_item_;
}

Status FakeHost::enable_login_item() {
  std::lock_guard<std::mutex> g(mu_);
  // An error set by fail_login_switch leaves the stored state unchanged.
  if (login_switch_error_) return error(*login_switch_error_);
  login_item_ = true;
  return {};
}

Status FakeHost::disable_login_item() {
  std::lock_guard<std::mutex> g(mu_);
  if (login_switch_error_) return error(*login_switch_error_);
  login_item_ = false;
  return {};
}

Status FakeHost::build_tray(TraySpec spec) {
  std::lock_guard<std::mutex> g(mu_);
  if (fail_tray_) return error("the tray icon cannot be created");
  tray_ = std::move(spec);
  return {};
}

Result<updater::Updater> FakeHost::updater() { return error("no updater in tests"); }

void FakeHost::restart() {
  std::lock_guard<std::mutex> g(mu_);
  ++restarts_;
}

// Replaces any window with the same label, unlike create_window, and is not recorded in
// created_windows.
std::shared_ptr<FakeWindow> FakeHost::add_window(const std::string& label) {
  std::lock_guard<std::mutex> g(mu_);
  auto w = std::make_shared<FakeWindow>(label);
  windows_[label] = w;
  return w;
}

void FakeHost::remove_window(const std::string& label) {
  std::lock_guard<std::mutex> g(mu_);
  windows_.erase(label);
}

std::shared_ptr<FakeWindow> FakeHost::fake_window(const std::string& label) {
  std::lock_guard<std::mutex> g(mu_);
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second;
}

std::vector<NewWindow> FakeHost::created_windows() {
  std::lock_guard<std::mutex> g(mu_);
  return created_;
}

void FakeHost::fail_window_creation(std::optional<std::string> error) {
  std::lock_guard<std::mutex> g(mu_);
  creation_error_ = std::move(error);
}

void FakeHost::hold_main_thread(bool hold) {
  std::lock_guard<std::mutex> g(mu_);
  hold_ = hold;
}

void FakeHost::drop_posts(bool drop) {
  std::lock_guard<std::mutex> g(mu_);
  drop_ = drop;
}

// The queue is swapped out under the lock and run outside it, so work posted during the drain
// waits for the next drain; the count is what ran this time.
std::size_t FakeHost::drain() {
  std::deque<std::function<void()>> work;
  {
    std::lock_guard<std::mutex> g(mu_);
    work.swap(posted_);
  }
  for (auto& fn : work) fn();
  return work.size();
}

std::optional<int> FakeHost::exit_code() {
  std::lock_guard<std::mutex> g(mu_);
  return exit_code_;
}

void FakeHost::hold_elsewhere(const std::string& accelerator) {
  std::lock_guard<std::mutex> g(mu_);
  held_elsewhere_.insert(accelerator);
}

void FakeHost::fail_adding_shortcuts(bool fail) {
  std::lock_guard<std::mutex> g(mu_);
  fail_adding_ = fail;
}

void FakeHost::fail_unregistering(std::optional<std::string> error) {
  std::lock_guard<std::mutex> g(mu_);
  unregister_error_ = std::move(error);
}

void FakeHost::without_shortcuts(const std::function<void()>& fn) {
  {
    std::lock_guard<std::mutex> g(mu_);
    // let_go_ is true only while fn runs, so fn can observe it through shortcuts_let_go.
    let_go_ = true;
  }
  fn();
  std::lock_guard<std::mutex> g(mu_);
  let_go_ = false;
}

bool FakeHost::shortcuts_let_go() {
  std::lock_guard<std::mutex> g(mu_);
  return let_go_;
}

bool FakeHost::shortcuts_added() {
  std::lock_guard<std::mutex> g(mu_);
  return shortcut_handler_.has_value();
}

std::vector<std::string> FakeHost::registered_shortcuts() {
  std::lock_guard<std::mutex> g(mu_);
  return registered_;
}

void FakeHost::press_shortcut(ShortcutState state) {
  ShortcutHandler handler;
  std::string shortcut;
  {
    std::lock_guard<std::mutex> g(mu_);
    // Does nothing when no handler was added or nothing is registered; the handler is copied so it
    // runs outside the lock.
    if (!shortcut_handler_ || registered_.empty()) return;
    handler = *shortcut_handler_;
    shortcut = registered_.back();
  }
  handler(shortcut, state);
}

void FakeHost::set_login_item(std::optional<bool> enabled) {
  std::lock_guard<std::mutex> g(mu_);
  login_item_ = enabled;
}

void FakeHost::fail_login_switch(std::optional<std::string> error) {
  std::lock_guard<std::mutex> g(mu_);
  login_switch_error_ = std::move(error);
}

std::optional<bool> FakeHost::login_item() {
  std::lock_guard<std::mutex> g(mu_);
  return login_item_;
}

void FakeHost::fail_tray(bool fail) {
  std::lock_guard<std::mutex> g(mu_);
  fail_tray_ = fail;
}

std::optional<TraySpec> FakeHost::tray() {
  std::lock_guard<std::mutex> g(mu_);
  return tray_;
}

void FakeHost::click_tray_item(const std::string& id) {
  std::function<void(const std::string&)> on_menu;
  {
    std::lock_guard<std::mutex> g(mu_);
    // Does nothing before build_tray has succeeded, and a tray without an on_menu callback ignores
    // the click.
    if (!tray_) return;
    on_menu = tray_->on_menu;
  }
  if (on_menu) on_menu(id);
}

int FakeHost::restarts() {
  std::lock_guard<std::mutex> g(mu_);
  return restarts_;
}

}  // namespace tessary
